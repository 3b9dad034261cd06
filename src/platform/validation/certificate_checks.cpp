#include "platform/base/clock.h"
#include "platform/base/exception.h"
#include "platform/validation/path_checks.h"

namespace zel {
namespace {

using Status = ValidationStatus;

struct CriticalityRule {
    std::string_view extension;
    bool ValidationOptions::*waiver;
    Status status;
};

constexpr CriticalityRule kCriticalityRules[] = {
    {oid::kBasicConstraints, &ValidationOptions::allowNoncriticalBasicConstraints,
     Status::CaMissingCriticalBasicConstraint},
    {oid::kNameConstraints, &ValidationOptions::allowNoncriticalNameConstraints, Status::NameConstraintsNotCritical},
    {oid::kInhibitAnyPolicy, &ValidationOptions::allowNoncriticalInhibitAnyPolicy, Status::InhibitAnyPolicyNotCritical},
};

/// One certificate in its place on a path.
struct Link {
    const Certificate& certificate;
    bool isAnchor;
    bool isIssuer;
    const ValidationOptions& options;
    bool peerIsClient;
    int64_t now;
};

Status checkForm(const Link& link) {
    const Certificate& certificate = link.certificate;
    if (certificate.version() > x509_version::kV3) return Status::UnknownVersion;
    if (certificate.version() < x509_version::kV3 && !certificate.extensions().empty()) {
        return Status::VersionExcludesExtensions;
    }
    if (certificate.version() < x509_version::kV2 && (certificate.issuerUniqueId() || certificate.subjectUniqueId())) {
        return Status::VersionExcludesUniqueIds;
    }
    for (const CertificateExtension& extension : certificate.extensions()) {
        if (certificate.findExtension(extension.id) != &extension) return Status::DuplicateExtensions;
    }
    return Status::Ok;
}

Status checkDates(const Link& link) {
    if (link.certificate.notAfter() < link.certificate.notBefore()) return Status::BadValidityRange;
    if (link.now < link.certificate.notBefore()) return Status::CertNotYetValid;
    if (link.now > link.certificate.notAfter()) return Status::CertExpired;
    return Status::Ok;
}

Status checkAuthority(const Link& link) {
    const auto constraints = link.certificate.basicConstraints();
    const bool strict = link.options.strictBasicConstraints;
    if (strict && constraints && !constraints->isCa && constraints->pathLength) return Status::PathLengthWithNonCa;
    if (!link.isIssuer) return Status::Ok;

    if (link.certificate.subject().empty()) return Status::NullCaSubject;
    if (constraints && !constraints->isCa) return Status::BasicConstraintsNotCa;
    if (!constraints && (strict || !link.isAnchor)) return Status::NonCaSigned;
    const auto usage = link.certificate.keyUsage();
    return usage && !(*usage & key_usage::kKeyCertSign) ? Status::NoSignAuth : Status::Ok;
}

Status checkCriticality(const Link& link) {
    if (!link.options.pkixMode || !link.isIssuer || link.isAnchor) return Status::Ok;
    for (const CriticalityRule& rule : kCriticalityRules) {
        const CertificateExtension* extension = link.certificate.findExtension(rule.extension);
        if (extension && !extension->critical && !(link.options.*rule.waiver)) return rule.status;
    }
    return Status::Ok;
}

Status checkPurpose(const Link& link) {
    const CertificateExtension* extension = link.certificate.findExtension(oid::kExtendedKeyUsage);
    if (link.isIssuer || !extension) return Status::Ok;
    if (!link.options.checkExtendedKeyUsage && !(link.options.checkCriticalExtendedKeyUsage && extension->critical)) {
        return Status::Ok;
    }
    const std::string_view wanted = link.peerIsClient ? oid::kClientAuth : oid::kServerAuth;
    for (const std::string& purpose : decodeExtendedKeyUsage(extension->value)) {
        if (purpose == wanted || purpose == oid::kAnyExtendedKeyUsage) return Status::Ok;
    }
    return Status::ExtKeyUsageBadAuth;
}

Status checkLink(const Link& link) {
    try {
        for (const auto check : {checkForm, checkDates, checkAuthority, checkCriticality, checkPurpose}) {
            if (const Status status = check(link); status != Status::Ok) return status;
        }
        return Status::Ok;
    } catch (const ZELException&) {
        return Status::AsnError;
    }
}

}  // namespace

Finding checkSignatures(const CertificateChain& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (!path[i]->signatureAlgorithmsAgree()) return {Status::SigAlgMismatch, i};
        if (!path[i]->isSignedBy(*path[i - 1])) return {Status::SignatureMismatch, i};
    }
    return {};
}

Finding checkCertificates(const CertificateChain& path, const ValidationOptions& options, bool peerIsClient) {
    const int64_t now = currentTime();
    for (size_t i = 0; i < path.size(); ++i) {
        const Status status = checkLink({*path[i], i == 0, i + 1 < path.size(), options, peerIsClient, now});
        if (status != Status::Ok) return {status, i};
    }
    return {};
}

}  // namespace zel
