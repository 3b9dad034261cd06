#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {

enum class HashAlgorithm : uint8_t {
    Md5,
    Sha1,
    Sha224,
    Sha256,
    Sha384,
    Sha512,
    Md5Sha1,  ///< MD5 followed by SHA-1: what RSA signs, without a DigestInfo, before TLS 1.2.
};

inline constexpr size_t kMaxDigestSize = 64;
inline constexpr size_t kMaxHashBlockSize = 128;

constexpr size_t digestSize(HashAlgorithm hash) {
    constexpr size_t kSizes[] = {16, 20, 28, 32, 48, 64, 36};
    return kSizes[static_cast<size_t>(hash)];
}

constexpr size_t hashBlockSize(HashAlgorithm hash) {
    return hash == HashAlgorithm::Sha384 || hash == HashAlgorithm::Sha512 ? 128 : 64;
}

/// The length of the key picks AES-128 or AES-256. RC2 uses all bits of its key.
enum class CipherAlgorithm : uint8_t { Rc4, Rc2Cbc, DesCbc, TripleDesCbc, AesCbc };

/// `AesCcm8` has an 8-byte tag, the others a 16-byte one.
enum class AeadAlgorithm : uint8_t { AesGcm, AesCcm, AesCcm8, ChaCha20Poly1305 };

enum class CipherDirection : uint8_t { Encrypt, Decrypt };

enum class Curve : uint8_t { Secp256r1, Secp384r1, Secp521r1, X25519, X448 };

/// The size of a coordinate and of a shared secret; X25519 and X448 send one such number as a public value.
constexpr size_t curveFieldSize(Curve curve) {
    constexpr size_t kSizes[] = {32, 48, 66, 32, 56};
    return kSizes[static_cast<size_t>(curve)];
}

/// The size in bits that a key on `curve` reports: that of its field, but 512 for P-521's.
constexpr unsigned nominalBits(Curve curve) {
    return curve == Curve::Secp521r1 ? 512 : static_cast<unsigned>(curveFieldSize(curve) * 8);
}

/// The first byte of an uncompressed point (SEC 1), which x and y follow: the one form of an ephemeral EC public value
/// that the library takes and gives.
inline constexpr uint8_t kUncompressedPoint = 0x04;

constexpr size_t uncompressedPointSize(size_t fieldSize) {
    return 1 + 2 * fieldSize;
}

/// `RsaPss` is an RSA key that its certificate restricts to RSASSA-PSS.
enum class KeyType : uint8_t { Rsa, RsaPss, Dsa, Ec, MlDsa, Other };

enum class SignatureKind : uint8_t {
    RsaPkcs1,
    RsaPss,  ///< MGF1 with the same hash, and a salt as long as the digest.
    Dsa,
    Ecdsa,
    MlDsa,  ///< Signs the data itself, so the hash of the method does not count.
};

struct SignatureMethod {
    SignatureKind kind;
    HashAlgorithm hash;

    bool operator==(const SignatureMethod&) const = default;
};

inline constexpr SignatureMethod kMlDsaSignature{SignatureKind::MlDsa, HashAlgorithm::Sha256};

}  // namespace zel
