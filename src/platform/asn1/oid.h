/*
 * Names the algorithms, curves, name attributes and extensions of public key certificates as
 * dotted text, and converts between that text and the content octets of an OBJECT IDENTIFIER.
 * Input travels through `decode`, whose result can be compared directly with these constants,
 * since it writes every arc in decimal without leading zeros. Output travels through `encode`,
 * which gives the content alone; tag and length are left to the DER writer.
 */
#pragma once

#include <string>
#include <string_view>

#include "platform/base/bytes.h"

/// Object identifiers are passed around in dotted form.
namespace zel::oid {

/// To and from the content octets. Both throw the ASN.1 error.
Bytes encode(std::string_view dotted);
// Refuses empty content, an arc padded with a leading 80 octet, and content that ends inside an
// arc. The first number holds two arcs: 2A is 42, or 1 * 40 + 2, and gives "1.2", while 88 37 is
// 1079 and gives "2.999", because the root stops at 2.
std::string decode(ByteView content);

// Public keys and curves
inline constexpr std::string_view kRsaEncryption = "1.2.840.113549.1.1.1";
// Does not fix a digest, unlike the RSA signature identifiers further down: digest, mask function
// and salt length stand in the parameters beside it.
inline constexpr std::string_view kRsaPss = "1.2.840.113549.1.1.10";
inline constexpr std::string_view kDsa = "1.2.840.10040.4.1";
// A second identifier for DSA keys, from another registry. A lookup has to know both, since they
// compare as different texts.
inline constexpr std::string_view kDsaOiw = "1.3.14.3.2.12";
// Says only that the key is a point on some curve; the parameters beside it name the curve, for
// instance with one of the next three identifiers.
inline constexpr std::string_view kEcPublicKey = "1.2.840.10045.2.1";
inline constexpr std::string_view kSecp256r1 = "1.2.840.10045.3.1.7";
inline constexpr std::string_view kSecp384r1 = "1.3.132.0.34";
inline constexpr std::string_view kSecp521r1 = "1.3.132.0.35";
/// Names the signature as well.
inline constexpr std::string_view kMlDsa87 = "2.16.840.1.101.3.4.3.19";

// Digests
inline constexpr std::string_view kMd5 = "1.2.840.113549.2.5";
inline constexpr std::string_view kSha1 = "1.3.14.3.2.26";
// Ends in 4 although it is the shortest of its family: the last arcs do not follow the digest
// sizes, so they cannot be computed from them.
inline constexpr std::string_view kSha224 = "2.16.840.1.101.3.4.2.4";
inline constexpr std::string_view kSha256 = "2.16.840.1.101.3.4.2.1";
inline constexpr std::string_view kSha384 = "2.16.840.1.101.3.4.2.2";
inline constexpr std::string_view kSha512 = "2.16.840.1.101.3.4.2.3";
// A mask generation function rather than a digest; its own parameter names the digest it runs on.
inline constexpr std::string_view kMgf1 = "1.2.840.113549.1.1.8";

// Signatures
inline constexpr std::string_view kMd5WithRsa = "1.2.840.113549.1.1.4";
inline constexpr std::string_view kSha1WithRsa = "1.2.840.113549.1.1.5";
// Means the same signature as the line above, under the registry that also holds `kSha1`.
inline constexpr std::string_view kSha1WithRsaOiw = "1.3.14.3.2.29";
inline constexpr std::string_view kSha224WithRsa = "1.2.840.113549.1.1.14";
inline constexpr std::string_view kSha256WithRsa = "1.2.840.113549.1.1.11";
inline constexpr std::string_view kSha384WithRsa = "1.2.840.113549.1.1.12";
inline constexpr std::string_view kSha512WithRsa = "1.2.840.113549.1.1.13";
// The SHA-3 variants are not under the RSA arc 1.2.840.113549.1.1, but share the arc
// 2.16.840.1.101.3.4.3 with the DSA, ECDSA and ML-DSA entries, so a prefix does not tell the key
// type.
inline constexpr std::string_view kSha3_256WithRsa = "2.16.840.1.101.3.4.3.14";
inline constexpr std::string_view kSha3_384WithRsa = "2.16.840.1.101.3.4.3.15";
inline constexpr std::string_view kSha3_512WithRsa = "2.16.840.1.101.3.4.3.16";
inline constexpr std::string_view kDsaWithSha1 = "1.2.840.10040.4.3";
inline constexpr std::string_view kDsaWithSha1Oiw = "1.3.14.3.2.27";
inline constexpr std::string_view kDsaWithSha224 = "2.16.840.1.101.3.4.3.1";
inline constexpr std::string_view kDsaWithSha256 = "2.16.840.1.101.3.4.3.2";
inline constexpr std::string_view kDsaWithSha384 = "2.16.840.1.101.3.4.3.3";
inline constexpr std::string_view kDsaWithSha512 = "2.16.840.1.101.3.4.3.4";
inline constexpr std::string_view kDsaWithSha3_224 = "2.16.840.1.101.3.4.3.5";
inline constexpr std::string_view kDsaWithSha3_256 = "2.16.840.1.101.3.4.3.6";
// Arc 7 belongs to SHA3-384, hence the step from 6 to 8.
inline constexpr std::string_view kDsaWithSha3_512 = "2.16.840.1.101.3.4.3.8";
// One arc shorter than its SHA-2 siblings, which sit a level deeper under 4.3.
inline constexpr std::string_view kEcdsaWithSha1 = "1.2.840.10045.4.1";
inline constexpr std::string_view kEcdsaWithSha224 = "1.2.840.10045.4.3.1";
inline constexpr std::string_view kEcdsaWithSha256 = "1.2.840.10045.4.3.2";
inline constexpr std::string_view kEcdsaWithSha384 = "1.2.840.10045.4.3.3";
inline constexpr std::string_view kEcdsaWithSha512 = "1.2.840.10045.4.3.4";
inline constexpr std::string_view kEcdsaWithSha3_256 = "2.16.840.1.101.3.4.3.10";
inline constexpr std::string_view kEcdsaWithSha3_384 = "2.16.840.1.101.3.4.3.11";
inline constexpr std::string_view kEcdsaWithSha3_512 = "2.16.840.1.101.3.4.3.12";

// Name attributes
inline constexpr std::string_view kCommonName = "2.5.4.3";
inline constexpr std::string_view kEmailAddress = "1.2.840.113549.1.9.1";

// Certificate extensions
inline constexpr std::string_view kSubjectKeyId = "2.5.29.14";
// The extensions under 2.5.29 encode to three octets: 2 * 40 + 5 is 55, 29 is 1D and 15 is 0F, all
// in hexadecimal.
inline constexpr std::string_view kKeyUsage = "2.5.29.15";
inline constexpr std::string_view kSubjectAltName = "2.5.29.17";
inline constexpr std::string_view kBasicConstraints = "2.5.29.19";
inline constexpr std::string_view kNameConstraints = "2.5.29.30";
inline constexpr std::string_view kCrlDistributionPoints = "2.5.29.31";
inline constexpr std::string_view kCertificatePolicies = "2.5.29.32";
inline constexpr std::string_view kAuthorityKeyId = "2.5.29.35";
inline constexpr std::string_view kExtendedKeyUsage = "2.5.29.37";
inline constexpr std::string_view kInhibitAnyPolicy = "2.5.29.54";
inline constexpr std::string_view kAuthorityInfoAccess = "1.3.6.1.5.5.7.1.1";
inline constexpr std::string_view kTlsFeature = "1.3.6.1.5.5.7.1.24";

// Values inside extensions
inline constexpr std::string_view kAnyPolicy = "2.5.29.32.0";
// Like `kAnyPolicy`, this appends arc 0 to the identifier of the extension it appears in. It
// stands for every purpose, so a plain comparison with a wanted purpose does not find it.
inline constexpr std::string_view kAnyExtendedKeyUsage = "2.5.29.37.0";
inline constexpr std::string_view kServerAuth = "1.3.6.1.5.5.7.3.1";
inline constexpr std::string_view kClientAuth = "1.3.6.1.5.5.7.3.2";
inline constexpr std::string_view kStepUpApproval = "2.16.840.1.113730.4.1";
// An access method within `kAuthorityInfoAccess`, which marks the location beside it as that of an
// OCSP responder.
inline constexpr std::string_view kAccessOcsp = "1.3.6.1.5.5.7.48.1";
// The type of an otherName inside `kSubjectAltName`, not a key purpose like the entries above.
inline constexpr std::string_view kDnsSrvName = "1.3.6.1.5.5.7.8.7";

}  // namespace zel::oid
