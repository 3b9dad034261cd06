#pragma once

// The messages that negotiate, field by field and with their code points named, as a transcript shows them.
// Each function throws zelsslDissectorException for a body, or a known extension in it, that does not decode.

#include "wire/display.h"

namespace zel::zelsslTLS13 {

/// Tells whether a random or a cookie carries the mark of the post-quantum mode. Null: none does.
using MarkTest = bool (*)(ByteView value);

inline constexpr std::string_view kDecryptedRemark = " [DecryptedHandshake]";

void showClientHelloInFull(Display& out, ByteView body, MarkTest isMarked);
/// Also a HelloRetryRequest. `typeName` heads any other.
void showServerHelloInFull(Display& out, ByteView body, std::string_view typeName, MarkTest isMarked);
void showEncryptedExtensionsInFull(Display& out, ByteView body);

}  // namespace zel::zelsslTLS13
