#pragma once

#include <optional>
#include <span>

#include "platform/x509/certificate.h"

// The signature schemes of RFC 8446 section 4.2.3, by their code points.

namespace zel {

namespace signature_scheme {
inline constexpr uint16_t kRsaPkcs1Sha1 = 0x0201;
inline constexpr uint16_t kEcdsaSha1 = 0x0203;
inline constexpr uint16_t kRsaPkcs1Sha256 = 0x0401;
inline constexpr uint16_t kEcdsaSecp256r1Sha256 = 0x0403;
inline constexpr uint16_t kRsaPkcs1Sha384 = 0x0501;
inline constexpr uint16_t kEcdsaSecp384r1Sha384 = 0x0503;
inline constexpr uint16_t kRsaPkcs1Sha512 = 0x0601;
inline constexpr uint16_t kEcdsaSecp521r1Sha512 = 0x0603;
inline constexpr uint16_t kRsaPssRsaeSha256 = 0x0804;
inline constexpr uint16_t kRsaPssRsaeSha384 = 0x0805;
inline constexpr uint16_t kRsaPssRsaeSha512 = 0x0806;
inline constexpr uint16_t kRsaPssPssSha256 = 0x0809;
inline constexpr uint16_t kRsaPssPssSha384 = 0x080A;
inline constexpr uint16_t kRsaPssPssSha512 = 0x080B;
// Assigned, and never used here
inline constexpr uint16_t kDsaSha1 = 0x0202;
inline constexpr uint16_t kDsaSha256 = 0x0402;
inline constexpr uint16_t kDsaSha384 = 0x0502;
inline constexpr uint16_t kDsaSha512 = 0x0602;
inline constexpr uint16_t kEd25519 = 0x0807;
inline constexpr uint16_t kEd448 = 0x0808;
}  // namespace signature_scheme

class ZELKeyRecord;

/// What a CertificateVerify signs (RFC 8446 section 4.4.3).
Bytes certificateVerifyContent(bool signerIsServer, ByteView transcriptHash);

/// The first of the peer's schemes with which the key can sign a handshake.
std::optional<uint16_t> chooseSignatureScheme(std::span<const uint16_t> offered, const PublicKey& key);
/// Whether the scheme signs handshakes with RSA keys of either sort, or with EC keys, as `key` is one. Sizes aside.
bool signsWithKindOfKey(uint16_t scheme, KeyType key);
/// An ECDSA scheme names its curve, and the key must be of that size. True for every other scheme.
bool keySizeFitsScheme(uint16_t scheme, const PublicKey& key);

/// Whether the code point is one of the schemes above, which we sign with or refuse.
bool isKnownScheme(uint16_t scheme);

/// These two throw `Error::Crypto` for a scheme that may not sign a handshake.
Bytes signData(const ZELKeyRecord& key, uint16_t scheme, ByteView content);
bool verifySignature(const PublicKey& key, uint16_t scheme, ByteView signature, ByteView content);

/// Whether the certificate was signed with one of the schemes. `allowSha3` lets RSA with SHA-3 pass for its SHA-2 twin.
bool isSignedWithOneOf(const Certificate& certificate, std::span<const uint16_t> schemes, bool allowSha3);

}  // namespace zel
