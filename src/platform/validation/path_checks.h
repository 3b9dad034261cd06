#pragma once

#include "platform/validation/validator.h"

// The checks of one candidate path, which lists the anchor first.
namespace zel {

struct Finding {
    ValidationStatus status = ValidationStatus::Ok;
    size_t index = 0;  ///< Of the certificate at fault.

    bool failed() const { return status != ValidationStatus::Ok; }
};

/// Works downwards, so that no key is used before the anchor has vouched for it.
Finding checkSignatures(const CertificateChain& path);

/// What can be seen in each certificate alone, given its place: form, dates, the right to issue, criticality and
/// extended key usage.
Finding checkCertificates(const CertificateChain& path, const ValidationOptions& options, bool peerIsClient);

/// What libcrypto's verifier finds: path lengths, name constraints, policies and, when nothing else, unknown critical
/// extensions.
Finding checkConstraints(const CertificateChain& path, const ValidationOptions& options);

/// Holds to the DNS name constraints those names of the last certificate that can match a host, and that
/// `checkConstraints` lets by.
Finding checkHostNames(const CertificateChain& path);

}  // namespace zel
