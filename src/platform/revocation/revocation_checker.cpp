/*
 * Settles whether a certificate is revoked, by OCSP if possible and otherwise by CRLs, and decides
 * what happens when neither is conclusive. CrlSearch serves one certificate and one run: it goes
 * through the places where lists may be, and each list that arrives adds to a shared tally of
 * revocation, reasons ruled out and faults. Once the tally is settled, the remaining places are
 * passed over without a fetch. An open result is written to the validation record before check
 * returns, whether the certificate then passes or not.
 */
#include "platform/revocation/revocation_checker.h"

#include "platform/revocation/ocsp_manager.h"
#include "platform/revocation/source_error.h"
#include "platform/revocation/url.h"

namespace zel {
namespace {

/// Bounds the time that one certificate can make us wait.
constexpr size_t kMaxPointsTried = 8;

// A stale answer does not count, not even one that says revoked, so the search goes on after it.
bool isSettled(ValidationStatus status) {
    return status == ValidationStatus::Ok || status == ValidationStatus::RevokedCert;
}

}  // namespace

/// Looks for CRLs about one certificate: at its distribution points, and then in its issuer's directory entry.
class OcspAndCrlChecker::CrlSearch {
public:
    /// What goes wrong on the way is added to `problems`.
    CrlSearch(const OcspAndCrlChecker& checker, const Certificate& certificate, const Certificate& issuer,
              std::string& problems)
        : checker_(checker), certificate_(certificate), issuer_(issuer), problems_(problems) {}

    ValidationStatus run() {
        if (!checker_.sources_.directory && !checker_.sources_.http)
            return ValidationStatus::RevocationStatusUndetermined;
        try {
            if (const CertificateExtension* extension = certificate_.findExtension(oid::kCrlDistributionPoints)) {
                // Must be filled before the first question, because weigh hands all points to the
                // check of each list.
                points_ = decodeCrlDistributionPoints(extension->value);
            }
            for (const GeneralName& point : points_) {
                // Only points that a configured source can serve are counted. Unsupported ones
                // neither use up the eight tries nor lead to NoCrlsForCrlDistPoints below.
                if (pointsTried_ < kMaxPointsTried && askPoint(point)) ++pointsTried_;
            }
            askEntry(certificate_.issuer().toString());
        } catch (const ZELException&) {
            return ValidationStatus::UnrecognizedDistributionPoint;
        }

        // The order matters: a settled result outweighs faults met on the way, and a list that was
        // rejected says more than a server that was down or a point without lists.
        if (settled()) return revoked_ ? ValidationStatus::RevokedCert : ValidationStatus::Ok;
        if (fault_) return *fault_;
        if (directoryDown_) return ValidationStatus::NoAvailableCrlDataSource;
        return pointsTried_ != 0 ? ValidationStatus::NoCrlsForCrlDistPoints
                                 : ValidationStatus::RevocationStatusUndetermined;
    }

private:
    // One revocation is enough, but a clean result needs every reason covered. Lists for some
    // reasons only can add up to that, as weigh joins their masks.
    bool settled() const { return revoked_ || reasons_ == kAllRevocationReasons; }

    /// These three are false when the environment has no source for such a place.
    bool askPoint(const GeneralName& point) {
        if (point.kind == GeneralName::Kind::Directory) return askEntry(point.text());
        if (point.kind != GeneralName::Kind::Uri || !checker_.followUris_) return false;
        const CrlQuery query{CrlQuery::Kind::Location, std::string(asText(point.value))};
        // A URL that is not HTTP goes to the directory, provided that it parses as an LDAP URL.
        if (isHttpUrl(query.target)) return ask(checker_.sources_.http.get(), query);
        return LdapUrl::parse(query.target) && ask(checker_.sources_.directory.get(), query);
    }

    bool askEntry(const std::string& name) {
        ZELDataSource* directory = checker_.sources_.directory.get();
        // Lists about CA certificates may be kept apart from the others, so a CA is looked up in
        // both. The first result can be dropped, as both calls use the same source.
        if (certificate_.basicConstraints().value_or(BasicConstraints()).isCa) {
            ask(directory, {CrlQuery::Kind::Arls, name});
        }
        return ask(directory, {CrlQuery::Kind::Crls, name});
    }

    bool ask(ZELDataSource* source, const CrlQuery& query) {
        if (!source) return false;
        // True means that a source exists, not that it delivered. After the directory has run out
        // of servers it is not asked again in this search, while HTTP points still are.
        if (settled() || (directoryDown_ && source == checker_.sources_.directory.get())) return true;
        try {
            if (!weigh(source->getCRLs(query))) source->forget(query);
        } catch (const ZELException& failure) {
            // Only OutOfServers rules the directory out; other failures concern this query alone
            // and are just noted.
            directoryDown_ |= hasCode(failure, SourceError::OutOfServers);
            problems_ += concat("; ", escapeNuls(query.target), ": ", failure.what());
        }
        return true;
    }

    /// False if there are lists, and none is to be believed.
    bool weigh(const CrlList& lists) {
        // Finding no list is no reason to make the source forget the query, so it counts as
        // believed.
        bool believed = lists.empty();
        for (const auto& list : lists) {
            const auto [status, reasons] = list->check(checker_.factory_, certificate_, issuer_, points_);
            revoked_ |= status == ValidationStatus::RevokedCert;
            reasons_ |= reasons;
            believed |= isSettled(status);
            // When several lists are rejected, the status of the last one is reported.
            if (!isSettled(status)) fault_ = status;
        }
        return believed;
    }

    const OcspAndCrlChecker& checker_;
    const Certificate& certificate_;
    const Certificate& issuer_;
    std::string& problems_;

    std::vector<GeneralName> points_;
    size_t pointsTried_ = 0;
    bool revoked_ = false;
    /// The reasons for revocation that have been ruled out.
    unsigned reasons_ = 0;
    std::optional<ValidationStatus> fault_;
    bool directoryDown_ = false;
};

ValidationStatus OcspAndCrlChecker::check(const Certificate& certificate, const Certificate& issuer,
                                          ZELVALManager& manager) const {
    const ZELOCSPManager* ocsp = manager.validator().ocsp.get();
    // Without a manager the default answer is undetermined and noResponder stays false, so the
    // search for CRLs decides.
    ZELOCSPManager::Answer answer = ocsp ? ocsp->query(certificate, issuer) : ZELOCSPManager::Answer();
    if (isSettled(answer.status)) return answer.status;
    // The search appends to the problems from OCSP, so the record below shows both in one text.
    const ValidationStatus listed = CrlSearch(*this, certificate, issuer, answer.problems).run();
    // CRLs can settle the matter even after a bad OCSP answer: OcspOldButGood followed by a
    // complete, clean set of lists gives Ok.
    if (isSettled(listed)) return listed;

    ValidationRecord& record = manager.record();
    const std::string subject = certificate.subject().toString();
    record.revocationUnknown = true;
    record.revocationUnknownSubject += subject;
    if (answer.noResponder) record.revocationUnknownNoAiaSubject += subject;
    // Recorded with Ok because this entry is a warning; the status that decides is the one
    // returned below.
    record.add(ValidationStatus::Ok, "undetermined revocation status" + answer.problems, certificate);

    // A specific OCSP failure outranks whatever the CRL search found. If OCSP is undetermined,
    // NoCrlsForCrlDistPoints refuses the certificate, while undetermined on both sides passes.
    if (answer.status != ValidationStatus::RevocationStatusUndetermined) return answer.status;
    return listed == ValidationStatus::RevocationStatusUndetermined ? ValidationStatus::Ok : listed;
}

}  // namespace zel
