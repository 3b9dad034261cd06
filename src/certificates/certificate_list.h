#pragma once

#include <vector>

#include "environment/chain_entries.h"
#include "platform/x509/certificate.h"

namespace zel {

/// The entries of a Certificate message, split and parsed once for everything that judges the chain. The bytes must
/// outlive the list.
class SSLCertificateList {
public:
    /// Throws for an entry that runs past the end or is not one DER object.
    SSLCertificateList(const ZELKRYCompositeAlgorithmFactory& factory, ByteView entries);

    size_t certificateCount() const { return encodings_.size(); }
    ByteView entries() const { return entries_; }
    /// The first entry alone, with its length: the chain cut down to the sender's own certificate.
    ByteView truncated() const { return leadingEntries(1); }
    /// The entries to send. A single certificate always goes.
    ByteView encode(bool includeRoot, bool includeChain) const;

    /// The DER of one entry; 0 is the sender's own.
    ByteView encoding(size_t index) const { return encodings_.at(index); }
    /// Parsed on first use. Throws the ASN.1 error if an entry is not a certificate.
    const CertificateChain& certificates() const;
    const Certificate& getCertificate(size_t index) const { return *certificates().at(index); }

private:
    ByteView leadingEntries(size_t count) const;

    const ZELKRYCompositeAlgorithmFactory& factory_;
    ByteView entries_;
    std::vector<ByteView> encodings_;
    mutable CertificateChain certificates_;
};

}  // namespace zel
