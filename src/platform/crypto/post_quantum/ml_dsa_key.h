#pragma once

#include "platform/crypto/keys.h"

// ML-DSA-87 keys as X.509 and PKCS #8 carry them (RFC 9881). For the platform layer only.
namespace zel {

/// From the content of a subjectPublicKey.
PublicKeyPtr makeMlDsaPublicKey(const ZELKRYCompositeAlgorithmFactory& factory, ByteView value);
/// From the content of a privateKey: the seed, the expanded key, or both.
PrivateKeyPtr makeMlDsaPrivateKey(const ZELKRYCompositeAlgorithmFactory& factory, ByteView choice);

}  // namespace zel
