#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/validation/trust_store.h"
#include "platform/validation/validation_status.h"

namespace zel {

class ZELOCSPManager;
class ZELVALManager;

struct ValidationOptions {
    /// Also demand that basic constraints, name constraints and inhibitAnyPolicy are critical in the CA
    /// certificates below the anchor, unless allowed otherwise here.
    bool pkixMode = false;
    bool allowNoncriticalBasicConstraints = false;
    bool allowNoncriticalInhibitAnyPolicy = false;
    bool allowNoncriticalNameConstraints = false;

    /// An anchor too must be marked as a CA, and only a CA may state a path length.
    bool strictBasicConstraints = false;
    /// Names chain only when their encodings are equal.
    bool binaryNameMatching = false;

    /// When not empty, the path must be valid for one of these policies (see `decodeCertificatePolicies`).
    std::vector<std::string> initialPolicies = {};
    /// Tolerate malformed or contradictory policy extensions in CA certificates.
    bool ignoreCaPolicyErrors = false;
    /// No policy processing at all.
    bool ignorePolicies = false;

    /// An extended key usage in the peer's certificate must allow the peer's role.
    bool checkExtendedKeyUsage = false;
    /// The same, but only for one that is marked critical.
    bool checkCriticalExtendedKeyUsage = false;

    /// How many candidate paths are tried; 0 leaves only the built-in bound on the work.
    unsigned maxChainAttempts = 10;
};

/// What a socket's last validation left behind.
struct ValidationRecord {
    /// Records of the form "[Error=]name[Info=]text[Subject=]text[End]", one to a line, in which name is a
    /// `validationStatusName`.
    std::string log;
    /// The subject of the certificate that failed.
    std::string failedSubject;
    bool revocationUnknown = false;
    std::string revocationUnknownSubject;
    /// A subject whose revocation status is unknown because it names no OCSP responder.
    std::string revocationUnknownNoAiaSubject;

    /// Appends a record to the log. `Ok` with some `info` is a warning.
    void add(ValidationStatus status, std::string_view info, const Certificate& certificate);
};

/// Asked about each certificate below the anchor, from the top down, once the path is otherwise valid. One checker
/// serves all sockets at once.
class RevocationChecker {
public:
    virtual ~RevocationChecker() = default;

    /// Anything but `Ok` fails the path. Warnings go to `manager.record()`.
    virtual ValidationStatus check(const Certificate& certificate, const Certificate& issuer,
                                   ZELVALManager& manager) const = 0;
};

/// An environment's rules for certification paths (RFC 5280). Weak hashes and small keys are not its concern.
struct ZELValidator {
    TrustStore trustStore;
    ValidationOptions options;
    std::shared_ptr<const RevocationChecker> revocation;  ///< Null for no revocation checks.
    std::shared_ptr<const ZELOCSPManager> ocsp = {};      ///< Null unless OCSP is switched on or has a URL.
};

/// What the OCSP responses that a peer stapled have shown.
class StapledStatus {
public:
    /// Spares `certificate` the revocation check, in paths where its issuer has the key of this `issuer`.
    void markGood(CertificatePtr certificate, CertificatePtr issuer);
    bool isGood(const Certificate& certificate, const Certificate& issuer) const;
    /// Call it before each new peer chain.
    void clear() { good_.clear(); }

private:
    std::vector<std::pair<CertificatePtr, CertificatePtr>> good_;
};

struct CertificationPath {
    ValidationStatus status = ValidationStatus::NoChainBuilt;
    /// The anchor first and the certificate in question last. Set whenever every signature on a path holds, even
    /// if that path breaks another rule.
    CertificateChain certificates;
};

/// One socket's use of the shared validator. Making or copying one costs a reference count.
class ZELVALManager {
public:
    explicit ZELVALManager(std::shared_ptr<const ZELValidator> validator) : validator_(std::move(validator)) {}

    /// Whether this side is the server, and so judges client certificates.
    void setServer(bool isServer) { isServer_ = isServer; }
    bool isServer() const { return isServer_; }

    /// Looks for a valid path from `certificate` to an anchor, and replaces the record. The `helpers` come from the
    /// peer, in any order, and are not trusted. An unknown critical extension is reported only when nothing else is
    /// wrong, because applications may overrule it.
    CertificationPath validate(const CertificatePtr& certificate, std::span<const CertificatePtr> helpers = {});

    /// Looks for a path whose names and signatures fit, and checks nothing else. Leaves the record alone.
    CertificationPath buildChain(const CertificatePtr& certificate, std::span<const CertificatePtr> helpers = {}) const;

    const ZELValidator& validator() const { return *validator_; }
    const ValidationRecord& record() const { return record_; }
    ValidationRecord& record() { return record_; }
    const StapledStatus& stapled() const { return stapled_; }
    StapledStatus& stapled() { return stapled_; }

private:
    std::shared_ptr<const ZELValidator> validator_;
    bool isServer_ = false;
    ValidationRecord record_;
    StapledStatus stapled_;
};

}  // namespace zel
