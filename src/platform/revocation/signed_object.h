#pragma once

#include "platform/x509/certificate.h"

// What CRLs and OCSP responses have in common. The readers throw the ASN.1 error, and their results are views.
namespace zel {

/// How far the clock of an issuer or responder may be ahead of ours.
inline constexpr int64_t kClockSkewSeconds = 300;

struct SignedObject {
    ByteView signedPart;
    ByteView algorithm;
    ByteView signature;

    /// Takes the three fields from the front of `fields`.
    static SignedObject read(der::Reader& fields);
    /// False also when the algorithm or the key is unusable.
    bool isSignedBy(const ZELKRYCompositeAlgorithmFactory& factory, const Certificate& signer) const;
};

using Extensions = std::vector<CertificateExtension>;

Extensions decodeExtensions(ByteView der);
/// Takes an optional field "[n] EXPLICIT Extensions" that has this tag.
Extensions readExtensions(der::Reader& fields, der::Tag tag);
/// The value of the first extension with that identifier.
std::optional<ByteView> findExtension(const Extensions& extensions, std::string_view id);
bool hasUnknownCritical(const Extensions& extensions, std::initializer_list<std::string_view> known);

}  // namespace zel
