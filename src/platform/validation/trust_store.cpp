/*
 * Indexes certificates by canonical subject and answers who may have issued a certificate and
 * whether one is an anchor. Each entry keeps its anchors as a prefix of one list with their count,
 * so both questions use the same data.
 */
#include "platform/validation/trust_store.h"

#include <algorithm>
#include <span>

namespace zel {
namespace {

bool holds(std::span<const CertificatePtr> certificates, const Certificate& wanted) {
    return std::ranges::any_of(certificates, [&wanted](const CertificatePtr& held) { return *held == wanted; });
}

}  // namespace

TrustStore::TrustStore(const CertificateChain& anchors, const CertificateChain& intermediates) {
    const auto add = [this](const CertificatePtr& certificate, bool isAnchor) {
        // A subject's first certificate supplies the key and goes into the still empty entry, so
        // the text behind the key is held there.
        Entry& entry = bySubject_[certificate->subject().canonical()];
        if (holds(entry.certificates, *certificate)) return;
        entry.certificates.push_back(certificate);
        if (isAnchor) ++entry.anchorCount;
    };
    // Anchors must be added first, or the prefix would cover intermediates. A certificate in both
    // lists stays an anchor, its second copy being dropped.
    for (const CertificatePtr& certificate : anchors) add(certificate, true);
    for (const CertificatePtr& certificate : intermediates) add(certificate, false);
}

bool TrustStore::isAnchor(const Certificate& certificate) const {
    const auto found = bySubject_.find(certificate.subject().canonical());
    if (found == bySubject_.end()) return false;
    const auto& [certificates, anchorCount] = found->second;
    return holds(std::span(certificates).first(anchorCount), certificate);
}

const CertificateChain& TrustStore::withSubject(const DistinguishedName& subject) const {
    // Static because the result is returned by reference.
    static const CertificateChain kNone;
    const auto found = bySubject_.find(subject.canonical());
    return found == bySubject_.end() ? kNone : found->second.certificates;
}

}  // namespace zel
