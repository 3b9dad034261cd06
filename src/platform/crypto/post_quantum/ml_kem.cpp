/*
 * Builds a key encapsulation that withstands chosen ciphertexts out of a plain encryption scheme
 * over the ring. Key generation derives everything from one seed, and encapsulate() hashes its
 * entropy with the public key's hash into a shared secret and the coins for encrypt(). Since
 * encrypt() is deterministic in those coins, decapsulate() can recover the message, encrypt it
 * again and compare. Vectors and matrix elements stay in the NTT domain for products, and noise
 * and compression apply to ordinary coefficients.
 */
#include "platform/crypto/post_quantum/ml_kem.h"

#include "platform/crypto/libcrypto.h"
#include "platform/crypto/post_quantum/ring.h"
#include "platform/crypto/post_quantum/sha3.h"

// The single-letter names are those of FIPS 203.
namespace zel::mlkem {
namespace {

constexpr uint32_t kQ = 3329;
constexpr uint8_t kK = 4;
constexpr unsigned kKeyBits = 12;
constexpr unsigned kUBits = 11;
constexpr unsigned kVBits = 5;
/// The size of every seed, hash and message.
constexpr size_t kSymbol = 32;

using R = Ring<kQ, 17, 7>;
using Polynomial = R::Polynomial;
using Vector = std::array<Polynomial, kK>;

SecretBytes hashH(ByteView input) {
    return sha3(Sha3::Hash256, kSymbol, {input});
}

// The first half of the digest becomes the matrix seed or the shared secret, the second half the
// seed for noise.
std::pair<SecretBytes, SecretBytes> hashG(ByteView a, ByteView b) {
    const SecretBytes digest = sha3(Sha3::Hash512, 2 * kSymbol, {a, b});
    return {toSecret(ByteView(digest).first(kSymbol)), toSecret(ByteView(digest).last(kSymbol))};
}

/// An element of the public matrix, in the NTT domain.
Polynomial sampleMatrix(ByteView rho, uint8_t row, uint8_t column) {
    // The column is hashed before the row, the reverse of the parameter order.
    const uint8_t position[] = {column, row};
    ShakeStream stream(Sha3::Shake128, 504, {rho, position});
    Polynomial result;
    for (size_t filled = 0; filled < R::kDegree;) {
        const auto pair = static_cast<uint32_t>(stream.next(3));
        // Three bytes give two 12-bit candidates, and those not below kQ are dropped to keep the
        // result uniform: 0xD01D00 yields 3328, which is kept, and 3329, which is not. The second
        // test of `filled` discards a spare candidate once the polynomial is full. The loop's
        // length depends only on the public rho.
        for (const uint32_t candidate : {pair & 0xFFF, pair >> kKeyBits}) {
            if (candidate < kQ && filled < R::kDegree) result[filled++] = candidate;
        }
    }
    return result;
}

/// The centred binomial distribution with eta = 2.
Polynomial sampleNoise(ByteView seed, unsigned nonce) {
    const uint8_t suffix[] = {static_cast<uint8_t>(nonce)};
    const SecretBytes random = sha3(Sha3::Shake256, R::packedSize(4), {seed, suffix});
    ByteView in = random;
    // Each coefficient takes four bits, the sum of the low two less the sum of the high two:
    // 0b0011 gives 2, and 0b1100 gives -2, held as 3327.
    return R::map(R::unpack(in, 4), [](uint32_t bits) {
        return R::subtract((bits & 1) + (bits >> 1 & 1), (bits >> 2 & 1) + (bits >> 3));
    });
}

/// In the NTT domain a polynomial is 128 of degree one, each modulo its own X^2 - gamma.
Polynomial multiply(const Polynomial& a, const Polynomial& b) {
    Polynomial product;
    for (size_t i = 0; i < R::kDegree; i += 2) {
        // The last 64 zetas serve two neighbouring pairs each, the first with zeta and the second
        // with its negative.
        const uint32_t zeta = R::kZetas[R::kZetas.size() / 2 + i / 4];
        const uint32_t gamma = i % 4 == 0 ? zeta : kQ - zeta;
        product[i] = R::add(R::multiply(a[i], b[i]), R::multiply(R::multiply(a[i + 1], b[i + 1]), gamma));
        product[i + 1] = R::add(R::multiply(a[i], b[i + 1]), R::multiply(a[i + 1], b[i]));
    }
    return product;
}

// Calls `other` exactly once per index, in rising order; decrypt() relies on this to read its key
// piece by piece.
template <class Element>
Polynomial innerProduct(const Vector& vector, Element other) {
    Polynomial sum;
    for (uint8_t i = 0; i < kK; ++i) sum = sum + multiply(vector[i], other(i));
    return sum;
}

// Uses nonces 0 to kK - 1, so further noise from the same seed must start at kK.
Vector sampleSecret(ByteView seed) {
    Vector secret;
    for (uint8_t i = 0; i < kK; ++i) secret[i] = R::ntt(sampleNoise(seed, i));
    return secret;
}

template <class Buffer>
void packCompressed(Buffer& out, const Polynomial& polynomial, unsigned bits) {
    const auto compress = [bits](uint32_t value) {
        // Rounds value * 2^bits / kQ to the nearest integer, and the mask wraps the top back to 0.
        // With one bit, 833 to 2496 become 1 and the rest 0. R::divide avoids a division whose
        // time could depend on a secret.
        return R::divide<kQ>((value << bits) + kQ / 2) & ((1U << bits) - 1);
    };
    R::pack(out, R::map(polynomial, compress), bits);
}

// Moves `in` past what it reads. The results stay below kQ, as ring arithmetic needs: a single bit
// becomes 0 or 1665.
Polynomial unpackCompressed(ByteView& in, unsigned bits) {
    return R::map(R::unpack(in, bits), [bits](uint32_t value) { return (value * kQ + (1U << (bits - 1))) >> bits; });
}

Bytes encrypt(ByteView publicKey, ByteView message, ByteView coins) {
    Vector t;
    for (Polynomial& element : t) {
        element = R::unpack(publicKey, kKeyBits);
        // Twelve bits can hold up to 4095, but R::add and R::subtract expect reduced inputs.
        require(std::ranges::max(element) < kQ, "the range check of an ML-KEM key");
    }
    // The loop has consumed the four packed polynomials, so just the 32-byte matrix seed is left.
    const ByteView rho = publicKey;
    const Vector y = sampleSecret(coins);

    Bytes ciphertext;
    ciphertext.reserve(kCiphertextSize);
    for (uint8_t i = 0; i < kK; ++i) {
        // Row and column are swapped compared with generateKeyPair(), because encryption
        // multiplies by the transposed matrix.
        const Polynomial u = R::inverseNtt(innerProduct(y, [&](uint8_t j) { return sampleMatrix(rho, j, i); }));
        packCompressed(ciphertext, u + sampleNoise(coins, kK + i), kUBits);
    }
    const Polynomial v = R::inverseNtt(innerProduct(y, [&](uint8_t j) { return t[j]; }));
    packCompressed(ciphertext, v + sampleNoise(coins, 2 * kK) + unpackCompressed(message, 1), kVBits);
    return ciphertext;
}

SecretBytes decrypt(ByteView secretKey, ByteView ciphertext) {
    Vector u;
    for (Polynomial& element : u) element = R::ntt(unpackCompressed(ciphertext, kUBits));
    const Polynomial mask =
        innerProduct(u, [&](uint8_t) { return R::map(R::unpack(secretKey, kKeyBits), R::reduceOnce); });
    SecretBytes message;
    // What remains is the message plus small noise, so rounding to one bit restores it: near 0
    // gives 0, near 1665 gives 1.
    packCompressed(message, unpackCompressed(ciphertext, kVBits) - R::inverseNtt(mask), 1);
    return message;
}

}  // namespace

KeyPair generateKeyPair(ByteView seed) {
    require(seed.size() == kSeedSize, "the length check of an ML-KEM seed");
    const uint8_t rank[] = {kK};
    const auto keys = hashG(seed.first(kSymbol), rank);
    const ByteView rho = keys.first;
    const ByteView sigma = keys.second;
    const Vector s = sampleSecret(sigma);

    KeyPair pair;
    for (uint8_t i = 0; i < kK; ++i) {
        const Polynomial t = innerProduct(s, [&](uint8_t j) { return sampleMatrix(rho, i, j); });
        R::pack(pair.publicKey, t + R::ntt(sampleNoise(sigma, kK + i)), kKeyBits);
        R::pack(pair.privateKey, s[i], kKeyBits);
    }
    // The seed rho must complete the public key before that key is copied and hashed into the
    // private one. The layout is 1536 bytes of s, 1568 of public key, 32 of hash and 32 of
    // rejection seed.
    append(pair.publicKey, rho);
    append(pair.privateKey, pair.publicKey);
    append(pair.privateKey, hashH(pair.publicKey));
    append(pair.privateKey, seed.last(kSymbol));
    return pair;
}

Encapsulation encapsulate(ByteView publicKey, ByteView entropy) {
    require(publicKey.size() == kPublicKeySize && entropy.size() == kEntropySize, "the length check of an ML-KEM key");
    auto [secret, coins] = hashG(entropy, hashH(publicKey));
    return {encrypt(publicKey, entropy, coins), std::move(secret)};
}

SecretBytes decapsulate(ByteView privateKey, ByteView ciphertext) {
    require(privateKey.size() == kPrivateKeySize && ciphertext.size() == kCiphertextSize,
            "the length check of an ML-KEM ciphertext");
    // Each take() shortens `privateKey`, so by the rejection hash below it holds only the final
    // 32-byte seed.
    const ByteView secretKey = R::take(privateKey, kK * R::packedSize(kKeyBits));
    const ByteView publicKey = R::take(privateKey, kPublicKeySize);
    const ByteView publicKeyHash = R::take(privateKey, kSymbol);
    require(sameBytes(hashH(publicKey), publicKeyHash), "the hash check of an ML-KEM key");

    const SecretBytes message = decrypt(secretKey, ciphertext);
    auto [secret, coins] = hashG(message, publicKeyHash);
    Bytes expected = encrypt(publicKey, message, coins);
    uint32_t difference = 0;
    // Differences are gathered over the full length, with no early exit to reveal where a mismatch
    // lies.
    for (size_t i = 0; i < kCiphertextSize; ++i) difference |= expected[i] ^ ciphertext[i];
    wipe(expected);

    // Computed for matching ciphertexts too, so that the work done does not tell the two cases
    // apart.
    const SecretBytes rejection = sha3(Sha3::Shake256, kSharedSecretSize, {privateKey, ciphertext});
    const uint32_t forged = R::maskIfLess(0, difference);
    // With `forged` all ones the XOR turns each byte into that of `rejection`; with zero it leaves
    // the secret as it was.
    for (size_t i = 0; i < kSharedSecretSize; ++i) secret[i] ^= forged & (secret[i] ^ rejection[i]);
    return secret;
}

}  // namespace zel::mlkem
