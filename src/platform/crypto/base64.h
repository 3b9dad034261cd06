#pragma once

#include <string_view>

#include "platform/base/bytes.h"

namespace zel {

/// Skips white space. Throws for anything else that is not Base64 (RFC 4648).
Bytes decodeBase64(std::string_view text);

}  // namespace zel
