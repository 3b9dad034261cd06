/*
 * Splits an encoded chain into views of its entries, checks their form, and parses them on demand.
 * The views point into the caller's bytes, which must outlive the list.
 */
#include "certificates/certificate_list.h"

#include "platform/asn1/der.h"

namespace zel {

SSLCertificateList::SSLCertificateList(const ZELKRYCompositeAlgorithmFactory& factory, ByteView entries)
    : factory_(factory), entries_(entries), encodings_(splitChainEntries(entries)) {
    for (const ByteView encoding : encodings_) {
        // An entry must be exactly one DER element, with nothing after it.
        der::Reader entry(encoding);
        entry.read();
        entry.expectEnd();
    }
}

ByteView SSLCertificateList::encode(bool includeRoot, bool includeChain) const {
    if (!includeChain || certificateCount() <= 1) return truncated();
    // The last entry is taken as the root: of three, the first two remain.
    return includeRoot ? entries_ : leadingEntries(certificateCount() - 1);
}

const CertificateChain& SSLCertificateList::certificates() const {
    certificates_.reserve(encodings_.size());
    // Goes on after those already parsed, so repeated calls parse nothing twice.
    while (certificates_.size() < encodings_.size()) {
        certificates_.push_back(Certificate::parse(factory_, encodings_[certificates_.size()]));
    }
    return certificates_;
}

ByteView SSLCertificateList::leadingEntries(size_t count) const {
    if (count >= certificateCount()) return entries_;
    // `count` must be at least 1 here.
    const ByteView last = encodings_[count - 1];
    return {entries_.data(), last.data() + last.size()};
}

}  // namespace zel
