#pragma once

#include "platform/base/bytes.h"

/// ML-DSA-87 (FIPS 204), pure and with an empty context. Keys and signatures are in the standard's encodings, and the
/// caller supplies all randomness. A key or seed that has the wrong length or is out of range throws a crypto failure.
namespace zel::mldsa {

constexpr size_t kSeedSize = 32;
constexpr size_t kEntropySize = 32;
constexpr size_t kPublicKeySize = 2592;
constexpr size_t kPrivateKeySize = 4896;
constexpr size_t kSignatureSize = 4627;

/// The expanded private key that a seed stands for.
SecretBytes expandSeed(ByteView seed);
/// Also checks that the parts of the private key belong together.
Bytes publicKeyOf(ByteView privateKey);

Bytes sign(ByteView privateKey, ByteView message, ByteView entropy);
bool verify(ByteView publicKey, ByteView message, ByteView signature);

}  // namespace zel::mldsa
