#pragma once

// One processor for each extension and message. The blocks put them in order.

#include "tls13/extensions/extension_processor.h"

namespace zel {

/// Only offers: the server's choice comes before everything else, in `decodeSupportedVersions`.
extern const tls13ExtnProcessor tls13ClientHelloSupportedVersions;
extern const tls13ExtnProcessor tls13ServerHelloSupportedVersions;

/// The server's side leaves `serverKeyShare` without a group when it needs a HelloRetryRequest.
extern const tls13ExtnProcessor tls13ClientHelloKeyShare;
extern const tls13ExtnProcessor tls13HelloRetryRequestKeyShare;
extern const tls13ExtnProcessor tls13ClientHelloRetryKeyShare;
extern const tls13ExtnProcessor tls13ServerHelloKeyShare;

/// The Kyber public key and ciphertext of the post-quantum mode.
extern const tls13ExtnProcessor tls13ClientHelloPQCKeyShare;
extern const tls13ExtnProcessor tls13HelloRetryPQCKeyShare;

extern const tls13ExtnProcessor tls13ClientHelloSupportedGroups;
extern const tls13ExtnProcessor tls13EncryptedExtensionsSupportedGroups;

/// These two serve the CertificateRequest as well.
extern const tls13ExtnProcessor tls13ClientHelloSignatureSchemes;
extern const tls13ExtnProcessor tls13ClientHelloSignatureSchemesCert;
/// Ends a walk that may have met the two: the first is required, and stands in for the second.
void settlePeerSignatureSchemes(tls13ProtocolProcessor& protocol, const tls13HandshakeExtnProcessor& walk);

/// Present only when one of the names is the server's.
extern const tls13ExtnProcessor tls13ClientHelloServerNameIndicator;
extern const tls13ExtnProcessor tls13ClientHelloRetryServerNameIndicator;
extern const tls13ExtnProcessor tls13EncryptedExtensionsServerNameIndicator;

extern const tls13ExtnProcessor tls13ClientHelloALPN;
extern const tls13ExtnProcessor tls13EncryptedExtensionsALPN;

extern const tls13ExtnProcessor tls13ClientHelloPSKKeyExchangeMode;
extern const tls13ExtnProcessor tls13ClientHelloPreSharedKey;
extern const tls13ExtnProcessor tls13ServerHelloPreSharedKey;
bool offersPskDheKe(const zelsslTLS13::TLSV13ExtensionList& clientHello);

extern const tls13ExtnProcessor tls13ClientHelloStatusRequest;
extern const tls13ExtnProcessor tls13CertificateRequestStatusRequest;
/// The staple of a Certificate message, which it holds against the peer's own certificate.
extern const tls13ExtnProcessor tls13CertificateEntryStatusRequest;

extern const tls13ExtnProcessor tls13ClientHelloPostHandshakeAuth;
extern const tls13ExtnProcessor tls13Cookie;
/// Measures the hello, so it runs last.
extern const tls13ExtnProcessor tls13Padding;
extern const tls13ExtnProcessor tls13CertificateRequestCertificateAuthorities;

}  // namespace zel
