/*
 * Keeps one table of signature schemes and answers every question about them from it: which scheme
 * a key can sign a handshake with, whether a certificate bears an accepted signature, and how to
 * sign or verify. Two lookups serve the callers. findScheme sees all rows, which certificates
 * need, while findHandshakeScheme hides the rows that may not sign a handshake. Code points come
 * in as plain numbers, so callers must handle a null row.
 */
#include "tls13/crypto/signature_schemes.h"

#include "common/exception.h"
#include "common/trace.h"
#include "environment/key_record.h"

namespace zel {
namespace {

struct Scheme {
    uint16_t code;
    SignatureMethod method;
    KeyType keyType;
    /// The sizes of key that can sign a handshake; none for a scheme that is for certificates only.
    unsigned minBits;
    unsigned maxBits;
    /// How a certificate names this signature.
    std::string_view algorithm;
    std::string_view sha3Algorithm = {};

    // Zero as the upper bound is the mark of a certificate-only row, so a new handshake row needs
    // a nonzero maxBits.
    bool signsHandshakes() const { return maxBits != 0; }
    // Both bounds are inclusive. The ECDSA rows set them equal, so a 384-bit key fits the P-384
    // row and no other.
    bool fitsSize(const PublicKey& key) const { return key.bits() >= minBits && key.bits() <= maxBits; }
};

using namespace signature_scheme;
using enum HashAlgorithm;
using enum SignatureKind;
constexpr unsigned kAnySize = ~0U;

// The rsae and pss rows differ in key type, not in method. With a salt as long as the digest, PSS
// with SHA-512 needs 64 + 64 + 2 = 130 bytes, more than the 128 of a 1024-bit key, hence the
// minimum size on those rows.
constexpr Scheme kSchemes[] = {
    {kEcdsaSecp256r1Sha256, {Ecdsa, Sha256}, KeyType::Ec, 256, 256, oid::kEcdsaWithSha256},
    {kEcdsaSecp384r1Sha384, {Ecdsa, Sha384}, KeyType::Ec, 384, 384, oid::kEcdsaWithSha384},
    {kEcdsaSecp521r1Sha512, {Ecdsa, Sha512}, KeyType::Ec, 512, 512, oid::kEcdsaWithSha512},  // P-521 reports 512 bits
    {kRsaPssRsaeSha256, {RsaPss, Sha256}, KeyType::Rsa, 0, kAnySize, oid::kRsaPss},
    {kRsaPssRsaeSha384, {RsaPss, Sha384}, KeyType::Rsa, 0, kAnySize, oid::kRsaPss},
    {kRsaPssRsaeSha512, {RsaPss, Sha512}, KeyType::Rsa, 2048, kAnySize, oid::kRsaPss},
    {kRsaPssPssSha256, {RsaPss, Sha256}, KeyType::RsaPss, 0, kAnySize, oid::kRsaPss},
    {kRsaPssPssSha384, {RsaPss, Sha384}, KeyType::RsaPss, 0, kAnySize, oid::kRsaPss},
    {kRsaPssPssSha512, {RsaPss, Sha512}, KeyType::RsaPss, 2048, kAnySize, oid::kRsaPss},
    {kRsaPkcs1Sha256, {RsaPkcs1, Sha256}, KeyType::Rsa, 0, 0, oid::kSha256WithRsa, oid::kSha3_256WithRsa},
    {kRsaPkcs1Sha384, {RsaPkcs1, Sha384}, KeyType::Rsa, 0, 0, oid::kSha384WithRsa, oid::kSha3_384WithRsa},
    {kRsaPkcs1Sha512, {RsaPkcs1, Sha512}, KeyType::Rsa, 0, 0, oid::kSha512WithRsa, oid::kSha3_512WithRsa},
    {kRsaPkcs1Sha1, {RsaPkcs1, Sha1}, KeyType::Rsa, 0, 0, oid::kSha1WithRsa},
    {kEcdsaSha1, {Ecdsa, Sha1}, KeyType::Ec, 0, 0, oid::kEcdsaWithSha1},
};

// These have no row in kSchemes, so isKnownScheme accepts them while signing, verifying and
// certificate matching find nothing.
constexpr uint16_t kUnusedSchemes[] = {kDsaSha1, kDsaSha256, kDsaSha384, kDsaSha512, kEd25519, kEd448};

const Scheme* findScheme(uint16_t code) {
    const Scheme* scheme = std::ranges::find(kSchemes, code, &Scheme::code);
    return scheme == std::end(kSchemes) ? nullptr : scheme;
}

const Scheme* findHandshakeScheme(uint16_t code) {
    const Scheme* scheme = findScheme(code);
    return scheme && scheme->signsHandshakes() ? scheme : nullptr;
}

// All PSS signatures share one algorithm identifier, so the hash has to be read from the
// parameters. For SHA-256 both hashes must be SHA-256 and the salt at least 32 bytes; a salt of 20
// fails. Parameters that cannot be decoded count as a mismatch and do not end the handshake here.
bool hasPssParameters(const Certificate& certificate, HashAlgorithm hash) {
    try {
        const auto parameters = PssParameters::decode(certificate.signatureAlgorithm().parameters);
        return parameters.hash == hash && parameters.maskHash == hash &&
               parameters.saltLength >= static_cast<int64_t>(digestSize(hash));
    } catch (const ZELException&) {
        ZEL_TRACE_INFO("Unknown PSS signature patameters");
        return false;
    }
}

bool isSignedWith(const Certificate& certificate, const Scheme& scheme, bool allowSha3) {
    const std::string& algorithm = certificate.signatureAlgorithm().id;
    // A different identifier can still pass as the SHA-3 twin, if the caller allows that.
    if (algorithm != scheme.algorithm) return allowSha3 && algorithm == scheme.sha3Algorithm;
    return scheme.method.kind != RsaPss ||
           (certificate.keyType() == scheme.keyType && hasPssParameters(certificate, scheme.method.hash));
}

}  // namespace

// Lays out 64 spaces, the context string, a zero byte and the hash. With a 32-byte hash that is 64
// + 33 + 1 + 32 = 130 bytes. The role in the context keeps a server's signature from passing as a
// client's.
Bytes certificateVerifyContent(bool signerIsServer, ByteView transcriptHash) {
    constexpr size_t kLeadingSpaces = 64;
    const ByteView context =
        asBytes(signerIsServer ? "TLS 1.3, server CertificateVerify" : "TLS 1.3, client CertificateVerify");
    Bytes content;
    content.reserve(kLeadingSpaces + context.size() + 1 + transcriptHash.size());
    content.resize(kLeadingSpaces, ' ');
    append(content, context);
    content.push_back(0);
    append(content, transcriptHash);
    return content;
}

// The peer's order decides, not the table's. For an RSA key and an offer of 0x0401, 0x0804, the
// first is skipped as certificate-only and 0x0804 is returned. The result is empty when nothing
// fits.
std::optional<uint16_t> chooseSignatureScheme(std::span<const uint16_t> offered, const PublicKey& key) {
    for (const uint16_t code : offered) {
        const Scheme* scheme = findHandshakeScheme(code);
        if (scheme && scheme->keyType == key.type() && scheme->fitsSize(key)) return code;
    }
    return std::nullopt;
}

bool isKnownScheme(uint16_t code) {
    return findScheme(code) || std::ranges::find(kUnusedSchemes, code) != std::end(kUnusedSchemes);
}

bool signsWithKindOfKey(uint16_t code, KeyType key) {
    const Scheme* scheme = findHandshakeScheme(code);
    if (!scheme) return false;
    return scheme->keyType == KeyType::Ec ? key == KeyType::Ec : key == KeyType::Rsa || key == KeyType::RsaPss;
}

// A code without a handshake row also gives true, so this settles the size and nothing else;
// verifySignature is what refuses such a code.
bool keySizeFitsScheme(uint16_t code, const PublicKey& key) {
    const Scheme* scheme = findHandshakeScheme(code);
    return !scheme || scheme->method.kind != Ecdsa || scheme->fitsSize(key);
}

Bytes signData(const ZELKeyRecord& key, uint16_t code, ByteView content) {
    ZEL_TRACE_FUNCTION("tls13CryptoProcessor::signData");
    ZEL_TRACE_INFO("tls13CryptoProcessor::signData signatureScheme: ", code, '\n');
    constexpr int kAttempts = 2;
    const Scheme* scheme = findHandshakeScheme(code);
    // An unusable scheme skips the loop and reaches the throw. A PSS signature that fails its
    // check is dropped and made once more before giving up.
    for (int attempt = 0; scheme && attempt < kAttempts; ++attempt) {
        Bytes signature = key.GetPrivateKey().sign(scheme->method, content);
        // A miscomputed RSA signature can give the key away, so it is checked before it leaves.
        if (scheme->method.kind != RsaPss || key.GetPublicKey().verify(scheme->method, content, signature)) {
            return signature;
        }
    }
    throw ZELSSLException(Error::Crypto, "signature generation failed");
}

// A wrong signature is reported by the result, and a scheme that may not sign handshakes by an
// exception, so callers must deal with both.
bool verifySignature(const PublicKey& key, uint16_t code, ByteView signature, ByteView content) {
    ZEL_TRACE_FUNCTION("tls13CryptoProcessor::verifySignature");
    ZEL_TRACE_INFO("tls13CryptoProcessor::verifySignature signatureScheme: ", code, '\n');
    const Scheme* scheme = findHandshakeScheme(code);
    if (!scheme) throw ZELSSLException(Error::Crypto, "verify signature generation failed");
    return key.verify(scheme->method, content, signature);
}

bool isSignedWithOneOf(const Certificate& certificate, std::span<const uint16_t> schemes, bool allowSha3) {
    return std::ranges::any_of(schemes, [&](uint16_t code) {
        // Uses the full table, since PKCS #1 and SHA-1 rows are valid for certificates. Codes
        // without a row are passed over, and an empty list gives false.
        const Scheme* scheme = findScheme(code);
        return scheme && isSignedWith(certificate, *scheme, allowSha3);
    });
}

}  // namespace zel
