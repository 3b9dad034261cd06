#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/base/bytes.h"
#include "platform/crypto/algorithm_factory.h"

namespace zel {

/// The second byte of an RSAES-PKCS1-v1_5 encryption block, after a zero: 00 02, padding, 00, the message (RFC 8017,
/// section 7.2.2). `PrivateKey::rsaDecryptRaw` gives the whole block.
inline constexpr uint8_t kRsaEncryptionBlockType = 2;

class PublicKey;
class PrivateKey;
using PublicKeyPtr = std::shared_ptr<const PublicKey>;
using PrivateKeyPtr = std::shared_ptr<const PrivateKey>;

/// Big-endian, without leading zeros.
struct RsaPublicNumbers {
    Bytes modulus;
    Bytes exponent;
};

/// A public key. Keys are immutable, and any number of threads may use one at once.
///
/// Signatures have their TLS form: DSA and ECDSA values are DER. The `rsa` operations throw for other key types.
class PublicKey {
public:
    /// Throws for a key that is malformed or of an unknown algorithm.
    static PublicKeyPtr fromSubjectPublicKeyInfo(const ZELKRYCompositeAlgorithmFactory& factory, ByteView der);
    static PublicKeyPtr fromRsaNumbers(const ZELKRYCompositeAlgorithmFactory& factory, ByteView modulus,
                                       ByteView exponent);

    virtual ~PublicKey() = default;

    virtual KeyType type() const = 0;
    /// The size of the modulus, the prime or the curve; 512 for P-521. For ML-DSA, that of the encoded key.
    virtual unsigned bits() const = 0;
    /// The curve of an EC key, when it is one of `Curve`.
    virtual std::optional<Curve> curve() const { return std::nullopt; }

    /// Hashes `data` and checks the signature. False also when the method does not fit the key.
    [[nodiscard]] virtual bool verify(SignatureMethod method, ByteView data, ByteView signature) const = 0;
    /// The same for data already hashed with `method.hash`.
    [[nodiscard]] virtual bool verifyDigest(SignatureMethod method, ByteView digest, ByteView signature) const;

    virtual RsaPublicNumbers rsaNumbers() const;
    /// RSAES-PKCS1-v1_5.
    virtual Bytes rsaEncrypt(ByteView plaintext) const;
    /// What a PKCS #1 v1.5 signature holds inside its padding. Throws when the padding is wrong.
    virtual Bytes rsaRecover(ByteView signature) const;
    /// The bare public operation; the result is as long as the modulus.
    virtual Bytes rsaPublicRaw(ByteView input) const;
};

/// A private key, in memory or wherever a subclass keeps it. Any number of threads may use one at once.
class PrivateKey {
public:
    /// From an unencrypted PKCS #8 PrivateKeyInfo.
    static PrivateKeyPtr fromPrivateKeyInfo(const ZELKRYCompositeAlgorithmFactory& factory, ByteView der);

    virtual ~PrivateKey() = default;

    virtual KeyType type() const = 0;
    /// As `PublicKey::bits`.
    virtual unsigned bits() const = 0;
    /// Whether the two form a pair.
    virtual bool matches(const PublicKey& publicKey) const = 0;

    /// Hashes `data` and signs. Throws when the method does not fit the key.
    virtual Bytes sign(SignatureMethod method, ByteView data) const = 0;
    /// The same for data already hashed with `method.hash`. {RsaPkcs1, Md5Sha1} is the "private-key encryption"
    /// of 36 bytes that SSL 3.0 to TLS 1.1 use.
    virtual Bytes signDigest(SignatureMethod method, ByteView digest) const;

    /// RSAES-PKCS1-v1_5. Throws when the padding is wrong, which a peer must never be able to observe: use
    /// `rsaDecryptRaw` for a premaster secret.
    virtual SecretBytes rsaDecrypt(ByteView ciphertext) const;
    /// The bare private operation; the result is as long as the modulus. Throws only for what anyone can see: an
    /// input that is not below the modulus.
    virtual SecretBytes rsaDecryptRaw(ByteView ciphertext) const;
};

struct KeyPair {
    PublicKeyPtr publicKey;
    PrivateKeyPtr privateKey;
};

KeyPair generateRsaKeyPair(const ZELKRYCompositeAlgorithmFactory& factory, unsigned bits);

/// The identifier that names the curve in an EC key (RFC 5480); empty for X25519 and X448, which are not such keys.
std::string_view curveId(Curve curve);

}  // namespace zel
