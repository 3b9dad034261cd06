/*
 * Judges the certificates of one path, first by the signatures that link them and separately by
 * what each one says, given its place. The place is worked out from the index and packed into a
 * small record, which a fixed series of checks then reads. The first check that objects decides
 * the status, and the index of that certificate goes back with it. A decoding exception within the
 * series becomes a status too, so callers see a finding instead.
 */
#include "platform/base/clock.h"
#include "platform/base/exception.h"
#include "platform/validation/path_checks.h"

namespace zel {
namespace {

struct CriticalityRule {
    std::string_view extension;
    // A pointer to the option that excuses this extension from being critical, read from whichever
    // options the link carries.
    bool ValidationOptions::*waiver;
    ValidationStatus status;
};

constexpr CriticalityRule kCriticalityRules[] = {
    {oid::kBasicConstraints, &ValidationOptions::allowNoncriticalBasicConstraints,
     ValidationStatus::CaMissingCriticalBasicConstraint},
    {oid::kNameConstraints, &ValidationOptions::allowNoncriticalNameConstraints,
     ValidationStatus::NameConstraintsNotCritical},
    {oid::kInhibitAnyPolicy, &ValidationOptions::allowNoncriticalInhibitAnyPolicy,
     ValidationStatus::InhibitAnyPolicyNotCritical},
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

ValidationStatus checkForm(const Link& link) {
    const Certificate& certificate = link.certificate;
    if (certificate.version() > x509_version::kV3) return ValidationStatus::UnknownVersion;
    if (certificate.version() < x509_version::kV3 && !certificate.extensions().empty()) {
        return ValidationStatus::VersionExcludesExtensions;
    }
    if (certificate.version() < x509_version::kV2 && (certificate.issuerUniqueId() || certificate.subjectUniqueId())) {
        return ValidationStatus::VersionExcludesUniqueIds;
    }
    for (const CertificateExtension& extension : certificate.extensions()) {
        // The lookup yields one entry per id, so of two extensions with the same id at least one
        // is not the entry found.
        if (certificate.findExtension(extension.id) != &extension) return ValidationStatus::DuplicateExtensions;
    }
    return ValidationStatus::Ok;
}

ValidationStatus checkDates(const Link& link) {
    if (link.certificate.notAfter() < link.certificate.notBefore()) return ValidationStatus::BadValidityRange;
    if (link.now < link.certificate.notBefore()) return ValidationStatus::CertNotYetValid;
    // Both ends count as valid: a certificate is still accepted in the very second of its
    // notAfter.
    if (link.now > link.certificate.notAfter()) return ValidationStatus::CertExpired;
    return ValidationStatus::Ok;
}

ValidationStatus checkAuthority(const Link& link) {
    const auto constraints = link.certificate.basicConstraints();
    const bool strict = link.options.strictBasicConstraints;
    // Comes before the return for non-issuers, so that strict mode applies it to the end
    // certificate as well.
    if (strict && constraints && !constraints->isCa && constraints->pathLength)
        return ValidationStatus::PathLengthWithNonCa;
    if (!link.isIssuer) return ValidationStatus::Ok;

    if (link.certificate.subject().empty()) return ValidationStatus::NullCaSubject;
    if (constraints && !constraints->isCa) return ValidationStatus::BasicConstraintsNotCa;
    // Outside strict mode an anchor may issue without basic constraints. This lets in version 1
    // roots, which `checkForm` forbids to have extensions.
    if (!constraints && (strict || !link.isAnchor)) return ValidationStatus::NonCaSigned;
    const auto usage = link.certificate.keyUsage();
    // An absent key usage extension restricts nothing; only one that is present without the
    // signing bit fails.
    return usage && !(*usage & key_usage::kKeyCertSign) ? ValidationStatus::NoSignAuth : ValidationStatus::Ok;
}

ValidationStatus checkCriticality(const Link& link) {
    // Anchors are exempt, and so is the end certificate, since these rules concern intermediate
    // issuers.
    if (!link.options.pkixMode || !link.isIssuer || link.isAnchor) return ValidationStatus::Ok;
    for (const CriticalityRule& rule : kCriticalityRules) {
        const CertificateExtension* extension = link.certificate.findExtension(rule.extension);
        if (extension && !extension->critical && !(link.options.*rule.waiver)) return rule.status;
    }
    return ValidationStatus::Ok;
}

ValidationStatus checkPurpose(const Link& link) {
    const CertificateExtension* extension = link.certificate.findExtension(oid::kExtendedKeyUsage);
    if (link.isIssuer || !extension) return ValidationStatus::Ok;
    // One option enforces the extension wherever it is present, the other only where it is
    // critical. With neither in force it is ignored.
    if (!link.options.checkExtendedKeyUsage && !(link.options.checkCriticalExtendedKeyUsage && extension->critical)) {
        return ValidationStatus::Ok;
    }
    const std::string_view wanted = link.peerIsClient ? oid::kClientAuth : oid::kServerAuth;
    for (const std::string& purpose : decodeExtendedKeyUsage(extension->value)) {
        if (purpose == wanted || purpose == oid::kAnyExtendedKeyUsage) return ValidationStatus::Ok;
    }
    // Also reached when the extension lists no purposes at all.
    return ValidationStatus::ExtKeyUsageBadAuth;
}

ValidationStatus checkLink(const Link& link) {
    try {
        // The form check goes first, so the later lookups by id work on extensions without
        // duplicates.
        for (const auto check : {checkForm, checkDates, checkAuthority, checkCriticality, checkPurpose}) {
            if (const ValidationStatus status = check(link); status != ValidationStatus::Ok) return status;
        }
        return ValidationStatus::Ok;
    } catch (const ZELException&) {
        return ValidationStatus::AsnError;
    }
}

}  // namespace

Finding checkSignatures(const CertificateChain& path) {
    // Starts at 1 because the anchor is trusted by being in the store, not by its signature. A
    // path of one certificate passes.
    for (size_t i = 1; i < path.size(); ++i) {
        if (!path[i]->signatureAlgorithmsAgree()) return {ValidationStatus::SigAlgMismatch, i};
        if (!path[i]->isSignedBy(*path[i - 1])) return {ValidationStatus::SignatureMismatch, i};
    }
    return {};
}

Finding checkCertificates(const CertificateChain& path, const ValidationOptions& options, bool peerIsClient) {
    // Read once, so that the whole path is judged at the same moment.
    const int64_t now = currentTime();
    for (size_t i = 0; i < path.size(); ++i) {
        // In a path of three, index 0 is anchor and issuer, 1 is issuer only, and 2 is neither. A
        // lone certificate is an anchor but no issuer.
        const ValidationStatus status = checkLink({*path[i], i == 0, i + 1 < path.size(), options, peerIsClient, now});
        if (status != ValidationStatus::Ok) return {status, i};
    }
    return {};
}

}  // namespace zel
