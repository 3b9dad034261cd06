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

/// An expanded private key made ready to sign: everything in a signature that depends on the key alone is worked out
/// here, once. It checks that the parts of the key belong together. Immutable, so any number of threads may sign with
/// one at once. It holds some 80 KiB, most of it the public matrix.
class SigningKey {
public:
    explicit SigningKey(ByteView privateKey);
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;
    ~SigningKey();

    const Bytes& publicKey() const;
    /// A digest of the whole private key: two keys sign alike exactly when theirs are the same.
    ByteView identity() const;

    /// Defined beside the arithmetic.
    struct Parts;

private:
    std::unique_ptr<const Parts> parts_;
    friend Bytes sign(const SigningKey& key, ByteView message, ByteView entropy);
};

/// The expanded private key that a seed stands for.
SecretBytes expandSeed(ByteView seed);
/// Also checks that the parts of the private key belong together.
Bytes publicKeyOf(ByteView privateKey);

Bytes sign(const SigningKey& key, ByteView message, ByteView entropy);
/// Prepares the key for this one signature; a key that signs again is better kept as a `SigningKey`.
Bytes sign(ByteView privateKey, ByteView message, ByteView entropy);
bool verify(ByteView publicKey, ByteView message, ByteView signature);

}  // namespace zel::mldsa
