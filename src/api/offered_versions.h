#pragma once

#include "settings/soc_handle.h"

namespace zel {

/// The configured versions that the socket's suites and options leave usable. Also switches the socket's SSL 2.0-format
/// hello off where that could not carry what is to be offered.
ProtocolMask settleOfferedVersions(ZELSSLSocHandle& socket);

}  // namespace zel
