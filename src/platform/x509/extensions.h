#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/x509/name.h"

namespace zel {

/// An extension of a certificate; `value` is a view into that certificate.
struct CertificateExtension {
    std::string id;
    bool critical = false;
    ByteView value;
};

struct GeneralName {
    /// Numbered by their tags.
    enum class Kind { Other, Email, Dns, X400Address, Directory, EdiParty, Uri, IpAddress, RegisteredId };

    Kind kind = Kind::Other;
    /// The characters or address octets; the encoded name for `Directory`; the encoded value for `Other`.
    ByteView value;
    /// The type of an `Other` name.
    std::string otherType;

    /// The text of an `Email`, `Dns`, `Uri`, `Directory` (RFC 2253) or string-valued `Other` name, with NULs
    /// escaped; empty for the rest. Throws the ASN.1 error for a malformed directory name.
    std::string text() const;
};

struct BasicConstraints {
    bool isCa = false;
    std::optional<int64_t> pathLength;
};

struct AccessDescription {
    std::string method;
    GeneralName location;
};

/// Bit n of the KeyUsage string is 1 << n.
namespace key_usage {
inline constexpr unsigned kDigitalSignature = 1U << 0;
inline constexpr unsigned kNonRepudiation = 1U << 1;
inline constexpr unsigned kKeyEncipherment = 1U << 2;
inline constexpr unsigned kDataEncipherment = 1U << 3;
inline constexpr unsigned kKeyAgreement = 1U << 4;
inline constexpr unsigned kKeyCertSign = 1U << 5;
inline constexpr unsigned kCrlSign = 1U << 6;
}  // namespace key_usage

// Decoders of extension values. They throw the ASN.1 error, and their results point into `value`.

unsigned decodeKeyUsage(ByteView value);
BasicConstraints decodeBasicConstraints(ByteView value);
std::vector<std::string> decodeExtendedKeyUsage(ByteView value);
/// The policy identifiers.
std::vector<std::string> decodeCertificatePolicies(ByteView value);
/// For subjectAltName.
std::vector<GeneralName> decodeGeneralNames(ByteView value);
/// The full names of all distribution points.
std::vector<GeneralName> decodeCrlDistributionPoints(ByteView value);
std::vector<AccessDescription> decodeAuthorityInfoAccess(ByteView value);
ByteView decodeSubjectKeyId(ByteView value);
/// The keyIdentifier; empty when there is none.
ByteView decodeAuthorityKeyId(ByteView value);
/// The TLS extension numbers of RFC 7633.
std::vector<int64_t> decodeTlsFeatures(ByteView value);

}  // namespace zel
