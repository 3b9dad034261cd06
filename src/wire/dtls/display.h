#pragma once

// How the formats of DTLS read in the trace: `display(format, level)` gives the text.

#include "wire/display.h"
#include "wire/dtls/hello.h"

namespace zel::zelsslProtocolDissector {

/// As `handshakeTypeName`, which does not know HelloVerifyRequest.
std::string_view getTypeName(HandshakeType type);
/// The upper 16 and the lower 32 bits, with a colon between them.
std::string sequenceNumberText(DTLSSequenceNumber number);

/// Never shows application data.
void show(Display& out, const DTLSV10Record& record);
void show(Display& out, const DTLSV10Handshake& message);
void show(Display& out, const DTLSV10ClientHello& hello);
void show(Display& out, const DTLSV10HelloVerifyRequest& request);

}  // namespace zel::zelsslProtocolDissector
