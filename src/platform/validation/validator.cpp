/*
 * Judges candidate paths from a certificate to an anchor and keeps the verdict of the one that got
 * furthest. For each path the signatures come first, then `checkRules` adds the certificate,
 * constraint, host name and revocation checks, and `progress` ranks the result. Warnings gather in
 * the manager's record, which is emptied for each path and finally set to that of the chosen one.
 * Stapled marks must be in place before `validate` runs, as they replace revocation checks.
 */
#include "platform/validation/validator.h"

#include "platform/base/text.h"
#include "platform/validation/path_builder.h"
#include "platform/validation/path_checks.h"

namespace zel {
namespace {

/// A peer chooses its names, and must not be able to write tags into the log with them.
std::string withoutTags(std::string_view text) {
    // Escaping the opening bracket is enough: "[End]" in a name comes out as "\5BEnd]", which no
    // longer starts a tag.
    std::string safe;
    for (const char c : text) c == '[' ? safe += "\\5B" : safe += c;
    return safe;
}

/// Of several paths, the one that got furthest gives the verdict.
int progress(ValidationStatus status) {
    // An expired path (2) displaces one with a bad signature (1), but not one that only lacks a
    // CRL (3).
    switch (status) {
        case ValidationStatus::NoChainBuilt: return 0;
        case ValidationStatus::SigAlgMismatch:
        case ValidationStatus::SignatureMismatch: return 1;
        default: return 2;
        case ValidationStatus::NoCrlsForCrlDistPoints:
        case ValidationStatus::UnknownCriticalExtensions: return 3;
        case ValidationStatus::Ok:
        case ValidationStatus::RevokedCert: return 4;
    }
}

Finding checkRules(const CertificateChain& path, ZELVALManager& manager) {
    const ZELValidator& validator = manager.validator();
    if (const Finding finding = checkCertificates(path, validator.options, manager.isServer()); finding.failed()) {
        return finding;
    }
    const Finding constraints = checkConstraints(path, validator.options);
    // An unknown extension is carried along, so a revoked certificate found further on is still
    // the one reported.
    if (constraints.failed() && constraints.status != ValidationStatus::UnknownCriticalExtensions) return constraints;
    if (const Finding finding = checkHostNames(path); finding.failed()) return finding;

    // Applications may overrule a missing CRL as they may an unknown extension, so neither must hide anything else.
    Finding missingCrl;
    // The anchor at index 0 has no issuer in the path, so checks start at 1, with the certificate
    // before as issuer.
    for (size_t i = 1; validator.revocation && i < path.size(); ++i) {
        if (manager.stapled().isGood(*path[i], *path[i - 1])) continue;
        const Finding finding{validator.revocation->check(*path[i], *path[i - 1], manager), i};
        if (finding.status == ValidationStatus::NoCrlsForCrlDistPoints) {
            missingCrl = finding;
        } else if (finding.failed()) {
            return finding;
        }
    }
    if (!missingCrl.failed()) return constraints;
    // Both overrulable findings together become a status of their own, so overruling one cannot
    // silently pass the other.
    return constraints.failed() ? Finding{ValidationStatus::RevocationStatusUndetermined, missingCrl.index}
                                : missingCrl;
}

}  // namespace

void ValidationRecord::add(ValidationStatus status, std::string_view info, const Certificate& certificate) {
    log += concat("[Error=]", validationStatusName(status), "[Info=]", withoutTags(info), "[Subject=]",
                  withoutTags(certificate.subject().toString()), "[End]\n");
}

void StapledStatus::markGood(CertificatePtr certificate, CertificatePtr issuer) {
    good_.emplace_back(std::move(certificate), std::move(issuer));
}

bool StapledStatus::isGood(const Certificate& certificate, const Certificate& issuer) const {
    // The issuer is matched by key alone, so a mark also counts on a path through another
    // certificate for that key.
    return std::ranges::any_of(good_, [&](const auto& mark) {
        return *mark.first == certificate &&
               sameBytes(mark.second->subjectPublicKeyInfo(), issuer.subjectPublicKeyInfo());
    });
}

CertificationPath ZELVALManager::validate(const CertificatePtr& certificate, std::span<const CertificatePtr> helpers) {
    CertificationPath best;
    CertificatePtr culprit = certificate;
    ValidationRecord bestRecord;
    forEachCandidatePath(*validator_, certificate, helpers, [&](const CertificateChain& path) {
        record_ = {};
        const Finding signatures = checkSignatures(path);
        const Finding finding = signatures.failed() ? signatures : checkRules(path, *this);
        // The first path always replaces the initial value; after that a tie keeps the earlier
        // path.
        if (best.status == ValidationStatus::NoChainBuilt || progress(finding.status) > progress(best.status)) {
            best = {finding.status, signatures.failed() ? CertificateChain() : path};
            culprit = path[finding.index];
            bestRecord = std::move(record_);
        }
        return progress(best.status) == progress(ValidationStatus::Ok);
    });

    // Put back before the verdict is added, so its line follows the warnings of the chosen path.
    record_ = std::move(bestRecord);
    if (best.status != ValidationStatus::Ok) {
        const bool lacksIssuer = best.status == ValidationStatus::NoChainBuilt;
        record_.failedSubject = culprit->subject().toString();
        record_.add(best.status, lacksIssuer ? "no trusted path to " + culprit->issuer().toString() : "", *culprit);
    } else {
        record_.add(ValidationStatus::Ok, {}, *certificate);
    }
    return best;
}

CertificationPath ZELVALManager::buildChain(const CertificatePtr& certificate,
                                            std::span<const CertificatePtr> helpers) const {
    CertificationPath result;
    forEachCandidatePath(*validator_, certificate, helpers, [&result](const CertificateChain& path) {
        // After a failed search this is the status of the last path tried, and `certificates`
        // stays empty.
        result.status = checkSignatures(path).status;
        if (result.status == ValidationStatus::Ok) result.certificates = path;
        return result.status == ValidationStatus::Ok;
    });
    return result;
}

}  // namespace zel
