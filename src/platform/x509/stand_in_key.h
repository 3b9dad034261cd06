#pragma once

#include <openssl/x509.h>

#include "platform/base/bytes.h"
#include "platform/crypto/algorithm_factory.h"
#include "platform/crypto/libcrypto.h"

// libcrypto's form of a certificate for its path checks, made without its key decoders. Those build a context
// of every key manager and decoder of the library for each key, which costs ten times the rest of the certificate.
namespace zel {

using OwnedCertificate = Owned<X509, X509_free>;

/// The certificate as libcrypto decodes it in `library`; null when libcrypto refuses it.
OwnedCertificate decodeInLibrary(OSSL_LIB_CTX* library, ByteView der);

/// The certificate in a library context that has no key decoders, with a key of the same type in place of its own.
/// Without a security level or strict mode, the path checks ask of a key only its type and whether it lacks domain
/// parameters, which neither an RSA nor an EC key does. Everything else, the subjectPublicKeyInfo included, is as
/// encoded, and the certificate encodes to the same bytes, so its fingerprint is the same too. Only for an RSA or an
/// EC key that is known to decode; null when the encoding would not come back the same, or libcrypto refuses it.
OwnedCertificate decodeWithStandInKey(ByteView der, KeyType type);

}  // namespace zel
