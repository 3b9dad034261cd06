#pragma once

#include "platform/base/bytes.h"

/// ML-KEM-1024 (FIPS 203). Keys and ciphertexts are in the standard's encodings, and the caller supplies all
/// randomness. Whatever has the wrong length or is out of range throws a crypto failure.
namespace zel::mlkem {

constexpr size_t kSeedSize = 64;
constexpr size_t kEntropySize = 32;
constexpr size_t kPublicKeySize = 1568;
constexpr size_t kPrivateKeySize = 3168;
constexpr size_t kCiphertextSize = 1568;
constexpr size_t kSharedSecretSize = 32;

struct KeyPair {
    Bytes publicKey;
    SecretBytes privateKey;
};

struct Encapsulation {
    Bytes ciphertext;
    SecretBytes sharedSecret;
};

KeyPair generateKeyPair(ByteView seed);
Encapsulation encapsulate(ByteView publicKey, ByteView entropy);
/// A ciphertext that was not made for the key gives an unrelated secret, and no sign of it.
SecretBytes decapsulate(ByteView privateKey, ByteView ciphertext);

}  // namespace zel::mlkem
