/*
 * Compares ML-KEM and ML-DSA with known answers and checks that they refuse damaged input. Seeds
 * and entropy come from counting, so each run gives the same octets; the results of 24 rounds go
 * into running SHA-256 digests that are compared once at the end. The digests depend on the
 * inputs, the number of rounds and the order of the updates, so changing one of these invalidates
 * the constants.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/post_quantum/ml_dsa.h"
#include "platform/crypto/post_quantum/ml_kem.h"

// The known answers were made with @noble/post-quantum 0.8.0. Each is the SHA-256 digest of what all cases give.

namespace zel {
namespace {

constexpr size_t kCases = 24;

// Both the start and the count wrap at 256: counting(4, 254) gives FE FF 00 01.
Bytes counting(size_t size, size_t first) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(first));
    return bytes;
}

// Gathers the results of a whole loop in one digest. hex finishes it, so it comes after the last
// update.
struct Answers : Digest {
    Answers() : Digest(defaultAlgorithmFactory(), HashAlgorithm::Sha256) {}
    std::string hex() { return toHex(finish()); }
};

TEST(MlKem, AgreesWithAnIndependentImplementation) {
    Answers keys, encapsulations, rejections;
    for (size_t i = 0; i < kCases; ++i) {
        const mlkem::KeyPair pair = mlkem::generateKeyPair(counting(mlkem::kSeedSize, i));
        keys.update(pair.publicKey).update(pair.privateKey);
        auto [ciphertext, secret] = mlkem::encapsulate(pair.publicKey, counting(mlkem::kEntropySize, 100 + i));
        encapsulations.update(ciphertext).update(secret);
        EXPECT_EQ(mlkem::decapsulate(pair.privateKey, ciphertext), secret);
        // The changed octet moves through the ciphertext, from index 0 up to 1380 in the last
        // round. ML-KEM does not report such a change; decapsulation returns a different secret
        // that depends on the private key and the ciphertext, which is why it can go into a
        // digest.
        ciphertext[60 * i] ^= 1;
        rejections.update(mlkem::decapsulate(pair.privateKey, ciphertext));
    }
    EXPECT_EQ(keys.hex(), "A908B594E536A0BDA00A1FBABAB1B5FEF2FD62DB174210514E86D574672B0DB5");
    EXPECT_EQ(encapsulations.hex(), "728152DD838F13539D4021DE29228CA8B069F69A035226A690B988C103AE8568");
    EXPECT_EQ(rejections.hex(), "55547CCCD459327F83CAFA4A37EBEC2B29D094B6C838F47FAD72B3B743DF7BD2");
}

TEST(MlKem, RefusesWrongLengthsAndKeysOutOfRange) {
    mlkem::KeyPair pair = mlkem::generateKeyPair(counting(mlkem::kSeedSize, 0));
    const Bytes entropy(mlkem::kEntropySize);
    const Bytes ciphertext = mlkem::encapsulate(pair.publicKey, entropy).ciphertext;
    EXPECT_THROW(mlkem::encapsulate(ByteView(pair.publicKey).subspan(1), entropy), ZELException);
    EXPECT_THROW(mlkem::decapsulate(pair.privateKey, ByteView(ciphertext).subspan(1)), ZELException);

    // The first coefficient becomes 3329, the modulus itself.
    pair.publicKey[0] = 0x01;
    pair.publicKey[1] = 0x0D;
    EXPECT_THROW(mlkem::encapsulate(pair.publicKey, entropy), ZELException);
    // The private key contains the public key and its hash. This octet lies in the public key
    // part, so the hash no longer fits.
    pair.privateKey[2000] ^= 1;
    EXPECT_THROW(mlkem::decapsulate(pair.privateKey, ciphertext), ZELException);
}

TEST(MlDsa, AgreesWithAnIndependentImplementation) {
    Answers keys, signatures;
    for (size_t i = 0; i < kCases; ++i) {
        const SecretBytes privateKey = mldsa::expandSeed(counting(mldsa::kSeedSize, i));
        const Bytes publicKey = mldsa::publicKeyOf(privateKey);
        keys.update(publicKey).update(privateKey);
        // The messages are 0, 7, 14 and up to 161 octets long, so the empty message is among them.
        const Bytes message = counting(7 * i, 1);
        const Bytes signature = mldsa::sign(privateKey, message, counting(mldsa::kEntropySize, 100 + i));
        signatures.update(signature);
        EXPECT_TRUE(mldsa::verify(publicKey, message, signature));
    }
    EXPECT_EQ(keys.hex(), "484F39258EC5AD5E2B1D5190FCC0D0EAA561FD8112A176AD5E54041C106B024D");
    EXPECT_EQ(signatures.hex(), "2B8350ED7DB6509BBF4E9BD9D63E60C07842AFA0483BE95019D5128FA343E7E5");
}

TEST(MlDsa, RefusesChangedSignaturesAndBadKeys) {
    const SecretBytes privateKey = mldsa::expandSeed(counting(mldsa::kSeedSize, 0));
    const Bytes publicKey = mldsa::publicKeyOf(privateKey);
    const Bytes message = counting(10, 0);
    const Bytes signature = mldsa::sign(privateKey, message, Bytes(mldsa::kEntropySize));

    EXPECT_FALSE(mldsa::verify(publicKey, counting(10, 1), signature));
    // A signature of the wrong length is merely invalid, while a public key of the wrong length on
    // the next line is an error.
    EXPECT_FALSE(mldsa::verify(publicKey, message, ByteView(signature).first(mldsa::kSignatureSize - 1)));
    EXPECT_THROW(mldsa::verify(ByteView(publicKey).subspan(1), message, signature), ZELException);
    // The commitment, the response, the first hint, the hints' padding and their count.
    for (const size_t position : {0, 1000, 4544, 4618, 4626}) {
        Bytes changed = signature;
        changed[position] ^= 0x80;
        EXPECT_FALSE(mldsa::verify(publicKey, message, changed)) << position;
    }
    // The public key's hash, a secret coefficient out of range, and the low bits of t.
    for (const size_t position : {64, 128, 4000}) {
        SecretBytes changed = privateKey;
        changed[position] = 0xFF;
        EXPECT_THROW(mldsa::publicKeyOf(changed), ZELException) << position;
    }
}

TEST(MlDsa, AKeyMadeReadyOnceSignsAsAFreshOneEveryTime) {
    const SecretBytes privateKey = mldsa::expandSeed(counting(mldsa::kSeedSize, 3));
    const mldsa::SigningKey key(privateKey);
    EXPECT_EQ(key.publicKey(), mldsa::publicKeyOf(privateKey));
    // Several signatures from the same object show that signing leaves the prepared key as it was.
    for (size_t i = 0; i < 3; ++i) {
        const Bytes message = counting(5 * i, 2);
        const Bytes entropy = counting(mldsa::kEntropySize, 50 + i);
        EXPECT_EQ(mldsa::sign(key, message, entropy), mldsa::sign(privateKey, message, entropy)) << i;
    }

    // Nothing else ties the private seed K to the rest, so only the identity tells this key from the first.
    SecretBytes changed = privateKey;
    // The first 32 octets are the public seed, so index 32 is the first octet of K.
    changed[32] ^= 1;
    const mldsa::SigningKey other(changed);
    const Bytes entropy(mldsa::kEntropySize);
    EXPECT_TRUE(sameBytes(mldsa::SigningKey(privateKey).identity(), key.identity()));
    EXPECT_FALSE(sameBytes(other.identity(), key.identity()));
    // K enters the derivation of the signature's nonce, so the signatures differ although message
    // and entropy are the same.
    EXPECT_NE(mldsa::sign(other, privateKey, entropy), mldsa::sign(key, privateKey, entropy));
}

}  // namespace
}  // namespace zel
