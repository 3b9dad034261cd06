/*
 * Gives the version as exported text and through a function, both from `ZELSSL_VERSION`, so that
 * they agree.
 */
#include "api/version.h"

extern "C" {
const char zel_legal_notice[] = "zelssl. Copyright the zelssl authors. Provided as is, without warranty of any kind.";
const char zel_version_info[] =
    "ProductName:     zelssl\n"
    "FileDescription: SSL, TLS and DTLS library\n"
    "FileVersion:     " ZELSSL_VERSION "\n";
}

namespace zel {

const char* fileVersion() {
    return ZELSSL_VERSION;
}

}  // namespace zel
