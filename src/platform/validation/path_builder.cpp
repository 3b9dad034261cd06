/*
 * Searches for paths by walking from a certificate up to its possible issuers until it meets an
 * anchor, then offers the path to the visitor. Two methods call each other in turn: one adds a
 * certificate and the other picks issuers that fit. They share the current path and two counters,
 * and a result of true unwinds the whole recursion at once.
 */
#include "platform/validation/path_builder.h"

#include <algorithm>

#include "platform/base/exception.h"

namespace zel {
namespace {

// Counts every certificate, the anchor included: a path of 32 is offered if its top is an anchor,
// but is not extended otherwise.
constexpr size_t kMaxPathLength = 32;
/// Helpers that all name one another make more paths than could ever be tried.
constexpr unsigned kMaxSteps = 256;

/// Empty when absent. A malformed one fails the path later.
ByteView keyId(const Certificate& certificate, std::string_view extensionId, ByteView (*decode)(ByteView)) {
    try {
        const CertificateExtension* extension = certificate.findExtension(extensionId);
        return extension ? decode(extension->value) : ByteView();
    } catch (const ZELException&) {
        return {};
    }
}

// Compares certificates by value, so a second copy of the same one is recognised.
bool holds(const CertificateChain& certificates, const Certificate& wanted) {
    return std::ranges::any_of(certificates, [&wanted](const CertificatePtr& held) { return *held == wanted; });
}

/// A depth-first search that tries the store's certificates before the helpers.
class PathSearch {
public:
    PathSearch(const ZELValidator& validator, std::span<const CertificatePtr> helpers, const PathVisitor& visit)
        : validator_(validator), helpers_(helpers), visit_(visit) {}

    /// True when the search is over.
    bool extend(const CertificatePtr& certificate) {
        // Steps are counted across all branches and are not given back on backtracking, which
        // bounds the total work.
        if (++steps_ > kMaxSteps) return true;
        path_.insert(path_.begin(), certificate);
        // The path ends at the first anchor met. Only paths the visitor declines count as
        // attempts: with a limit of 3, the third refusal ends the search.
        const bool over = validator_.trustStore.isAnchor(*certificate)
                              ? visit_(path_) || ++attempts_ == validator_.options.maxChainAttempts
                              : path_.size() < kMaxPathLength && tryIssuersOf(*certificate);
        // Undoes the insertion, so the caller's loop tries its next issuer with the path as it
        // was.
        path_.erase(path_.begin());
        return over;
    }

private:
    bool tryIssuersOf(const Certificate& certificate) {
        const CertificateChain& stored = validator_.trustStore.withSubject(certificate.issuer());
        for (const CertificatePtr& issuer : stored) {
            if (fits(certificate, *issuer) && extend(issuer)) return true;
        }
        for (const CertificatePtr& issuer : helpers_) {
            // A helper that the store holds too was tried in the loop above, and repeating it
            // would waste steps and attempts.
            if (fits(certificate, *issuer) && !holds(stored, *issuer) && extend(issuer)) return true;
        }
        return false;
    }

    bool fits(const Certificate& certificate, const Certificate& issuer) const {
        const bool namesChain = validator_.options.binaryNameMatching
                                    ? sameBytes(certificate.issuer().der(), issuer.subject().der())
                                    : certificate.issuer() == issuer.subject();
        // Refusing certificates already on the path stops loops, such as a self-issued one being
        // its own issuer or two that certify each other.
        if (!namesChain || holds(path_, issuer)) return false;
        const ByteView wanted = keyId(certificate, oid::kAuthorityKeyId, decodeAuthorityKeyId);
        const ByteView offered = keyId(issuer, oid::kSubjectKeyId, decodeSubjectKeyId);
        // Key identifiers can only rule an issuer out when both sides have one; a missing or
        // unreadable one leaves the decision to the names.
        return wanted.empty() || offered.empty() || sameBytes(wanted, offered);
    }

    const ZELValidator& validator_;
    std::span<const CertificatePtr> helpers_;
    const PathVisitor& visit_;
    CertificateChain path_;
    unsigned steps_ = 0;
    unsigned attempts_ = 0;
};

}  // namespace

void forEachCandidatePath(const ZELValidator& validator, const CertificatePtr& certificate,
                          std::span<const CertificatePtr> helpers, const PathVisitor& visit) {
    PathSearch(validator, helpers, visit).extend(certificate);
}

}  // namespace zel
