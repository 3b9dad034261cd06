#pragma once

#include "zelssl.h"

namespace zel {

/// The four-number version that `zel_version_info` gives as "FileVersion:".
const char* fileVersion();

}  // namespace zel
