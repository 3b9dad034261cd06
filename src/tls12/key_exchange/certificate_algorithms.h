#pragma once

// TLS 1.2 wants a chain signed with algorithms that its receiver has named (RFC 5246, section 7.4.2). The first
// certificate is judged, or with `ZEL_STRICT_SIGALG` every one; in the Suite B modes its key is judged too.

#include "platform/x509/certificate.h"

namespace zel {

struct SSLHandle;

/// Against the peer's pairs. A server whose client named none takes any algorithm but MD5.
bool peerAcceptsChainAlgorithms(const SSLHandle& handle, const CertificateChain& ownChain);

/// Against the environment's pairs.
bool acceptsChainAlgorithms(const SSLHandle& handle, const CertificateChain& peerChain);

}  // namespace zel
