#pragma once

#include <string_view>
#include <unordered_map>

#include "platform/x509/certificate.h"

namespace zel {

/// The certificates that paths are built from, indexed by subject. Immutable, so all sockets share one.
class TrustStore {
public:
    /// A path must end at one of the `anchors`; the `intermediates` only help to get there.
    TrustStore(const CertificateChain& anchors, const CertificateChain& intermediates);

    bool isAnchor(const Certificate& certificate) const;
    /// Anchors first, each kind in the order given.
    const CertificateChain& withSubject(const DistinguishedName& subject) const;

private:
    struct Entry {
        CertificateChain certificates;
        size_t anchorCount = 0;
    };

    /// The keys are views into the certificates.
    std::unordered_map<std::string_view, Entry> bySubject_;
};

}  // namespace zel
