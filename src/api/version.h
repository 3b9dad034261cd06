#pragma once

extern "C" {
extern const char zel_legal_notice[];
extern const char zel_version_info[];
}

namespace zel {

/// The four-number version that `zel_version_info` gives as "FileVersion:".
const char* fileVersion();

}  // namespace zel
