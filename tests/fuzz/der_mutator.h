#pragma once

#include <optional>

#include "platform/base/bytes.h"

namespace zel::fuzz {

/// Changes, drops or repeats one element of the SEQUENCE with which `input` ends, and keeps all lengths right.
/// Nothing if no such SEQUENCE starts within its first few bytes.
std::optional<Bytes> mutateDer(ByteView input, unsigned seed);

}  // namespace zel::fuzz
