#pragma once

#include "platform/x509/certificate.h"

// Tests of an own or a peer's chain, for every protocol version. A chain starts with the end-entity certificate, and
// an empty one passes. True means pass; the caller decides what a failure costs. A malformed certificate field throws.

namespace zel {

struct SSLHandle;
struct ZELSSLEnvHandle;
class ZelSSLSession;

/// The first certificate has no key usage, or one that shares a bit with `keyUsageMask` (see `key_usage`).
bool SSLCertificateKeyUsageTester(const CertificateChain& chain, unsigned keyUsageMask);

/// No RSA key is below the socket's minimum size. A failure is traced, and becomes the last validation error.
bool SSLCertificateMinRSAKeySizeTester(SSLHandle& handle, const CertificateChain& chain);

/// If the socket has TLS 1.3 enabled, the first certificate (with `ZEL_STRICT_SIGALG`, every one) is signed with an
/// algorithm that TLS 1.3 allows.
bool SSLCertificateTLS13CompliantTester(const SSLHandle& handle, const CertificateChain& chain);

/// Every EC key names its curve, unless the environment allows others. A failure is traced.
bool SSLCertificateValidECPublicKeyTester(const ZELSSLEnvHandle& environment, const CertificateChain& chain);

/// With `ZEL_CHECK_PEER_CERT_CHAIN`: each certificate signs the one before it, and at most the root is missing. A
/// failure is traced.
bool isPeerChainComplete(const SSLHandle& handle, const CertificateChain& chain);

/// True if the connection's own certificate is not the one that `session` was made with. The session then takes the
/// digest of the current one.
bool SSLLocalCertificateChangedTester(const SSLHandle& handle, ZelSSLSession& session);

/// True if the certificate demands a stapled OCSP response (RFC 7633). Throws `Error::BadCertificate` if its TLS
/// feature extension is malformed.
bool CheckCertificateTLSFeature(const Certificate& certificate);

}  // namespace zel
