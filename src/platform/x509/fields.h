#pragma once

#include "platform/x509/certificate.h"

// The fields that CRLs and OCSP messages share with certificates.
namespace zel {

/// The hash that an encoded AlgorithmIdentifier names. Throws the ASN.1 error.
std::optional<HashAlgorithm> hashNamedBy(ByteView algorithmIdentifier);
/// Nothing for an algorithm that is not made of a `SignatureKind` and a `HashAlgorithm`.
std::optional<SignatureMethod> signatureMethodOf(const AlgorithmIdentifier& algorithm);
/// The object identifier of a method that has one of its own; else empty.
std::string_view signatureAlgorithmId(SignatureMethod method);

/// Takes one Extension from a list. Throws the ASN.1 error.
CertificateExtension readExtension(der::Reader& list);
/// Reads the content of a GeneralNames. Throws the ASN.1 error.
std::vector<GeneralName> readGeneralNames(der::Reader list);

}  // namespace zel
