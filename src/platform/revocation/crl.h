#pragma once

#include "platform/revocation/signed_object.h"
#include "platform/validation/validation_status.h"

namespace zel {

/// Bit n of the ReasonFlags string is 1 << n; bit 0 is unused.
inline constexpr unsigned kAllRevocationReasons = 0x1FE;

struct CrlVerdict {
    /// `Ok` if the list does not hold the certificate, `RevokedCert` if it does, or why it is not to be believed.
    ValidationStatus status;
    /// With `Ok`, the reasons for revocation that the list rules out: none if it is about other certificates.
    unsigned reasons = 0;
};

/// A certificate revocation list (RFC 5280, section 5): immutable, and shared between threads.
class Crl {
public:
    /// Throws the ASN.1 error unless `der` is exactly one CRL.
    explicit Crl(Bytes der);
    Crl(const Crl&) = delete;
    Crl& operator=(const Crl&) = delete;

    ByteView der() const { return der_; }
    std::optional<int64_t> nextUpdate() const { return nextUpdate_; }

    /// `points` are the names of the certificate's distribution points. Throws the ASN.1 error for a malformed
    /// extension of either certificate.
    CrlVerdict check(const ZELKRYCompositeAlgorithmFactory& factory, const Certificate& certificate,
                     const Certificate& issuer, std::span<const GeneralName> points) const;

private:
    /// The issuingDistributionPoint extension.
    struct Scope {
        /// Absent if the list serves all points; empty for a relative name, which matches none.
        std::optional<std::vector<GeneralName>> points;
        bool users = true;
        bool authorities = true;
        bool indirect = false;
        unsigned reasons = kAllRevocationReasons;
    };

    void readEntries(der::Reader list);
    void readScope(ByteView value);
    bool isSignedBy(const ZELKRYCompositeAlgorithmFactory& factory, const Certificate& issuer) const;
    bool servesAnyOf(std::span<const GeneralName> points) const;

    const Bytes der_;
    SignedObject signedObject_;
    DistinguishedName issuer_;
    int64_t thisUpdate_ = 0;
    std::optional<int64_t> nextUpdate_;
    /// Sorted.
    std::vector<std::string_view> serialNumbers_;
    Scope scope_;
    /// False for a delta CRL, or one with any other critical extension that is not known here.
    bool understood_ = true;

    /// The key that the signature is known to verify with, so that a cached list is hashed only once.
    mutable Bytes verifiedKey_;
    mutable std::mutex verifiedKeyMutex_;
};

using CrlList = std::vector<std::shared_ptr<const Crl>>;

}  // namespace zel
