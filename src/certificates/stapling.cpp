/*
 * Fetches OCSP responses for the own certificate chain and judges the ones a peer staples to its
 * handshake. To fetch, each certificate is paired with its successor in the chain and the pair is
 * put to the validator's OCSP client. To judge, both verify functions build a `StapleVerifier`
 * over the peer's certificate entries and run its `check` on a response and the index it belongs
 * to, which gives either nothing or the alert and text to end with. Good answers are marked in the
 * validation manager's stapled store, which the socket owns, so they remain after the verifier is
 * gone.
 */
#include "certificates/stapling.h"

#include "certificates/certificate_list.h"
#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "environment/context.h"
#include "platform/revocation/ocsp_manager.h"

namespace zel {
namespace {

constexpr const char* kUndetermined = "ZELVAL_ERR_REVOCATIONSTATUS_UNDETERMINED";

// Stands both for a response that cannot be parsed and for a chain in which no certificate is
// followed by an issuer.
constexpr StapleRefusal kInvalid{Alert::BadCertificateStatusResponse, "RcvCertificateStatus invalid"};
constexpr StapleRefusal kTooMany{Alert::BadCertificateStatusResponse, "RcvCertificateStatus too many entries"};
// Covers a subject that the next certificate did not sign, and each validation status other than
// good, undetermined and revoked.
constexpr StapleRefusal kNotBelieved{Alert::BadCertificateStatusResponse, "ocspResponse.validateNotRevoked failed"};

/// Null, which is traced, unless the environment asks OCSP responders. Judging a peer's staple needs none.
const ZELOCSPManager* ocspClientOf(const SSLHandle& connection) {
    const ZELOCSPManager* client = connection.socket.d_valManagerPtr->validator().ocsp.get();
    // The exception is built only to be traced and is not thrown; the caller learns of it from the
    // null.
    if (!client) cms_traceException({static_cast<int>(ValidationStatus::OcspNoClient), "Unable to start client"});
    return client;
}

/// Holds stapled responses against a peer's chain, which has not been validated yet.
class StapleVerifier {
public:
    StapleVerifier(SSLHandle& connection, ByteView entries, ByteView requestExtensions)
        : factory_(connection.context.factory()),
          manager_(*connection.socket.d_valManagerPtr),
          chain_(factory_, entries),
          requestExtensions_(requestExtensions) {}

    /// The number of certificates that are followed by their supposed issuer.
    size_t subjectCount() const { return std::max<size_t>(chain_.certificateCount(), 1) - 1; }

    // `index` must be below `subjectCount()`, because the issuer is read from `index + 1`. No
    // refusal means good or undetermined; only a good answer leaves a mark.
    std::optional<StapleRefusal> check(size_t index, ByteView der, const char* textIfRevoked) {
        const auto response = ZELASNOcspResponse::read(der);
        if (!response) return kInvalid;
        const CertificatePtr& subject = chain_.certificates().at(index);
        const CertificatePtr& issuer = chain_.certificates().at(index + 1);
        // Or else the peer could send an issuer of its own making, and let that vouch for anything.
        if (!subject->isSignedBy(*issuer)) return kNotBelieved;

        // OCSP identifies a certificate by its serial number and hashes of its issuer's name and
        // key, so both certificates are part of the question.
        const OcspQuestion question{.certificate = *subject,
                                    .issuer = *issuer,
                                    .requestExtensions = requestExtensions_,
                                    .trustedResponders = &manager_.validator().trustStore};
        switch (response->validateNotRevoked(factory_, question).status) {
            // The mark is for the pair, not for the subject alone; `isGood` is asked with the same
            // pair.
            case ValidationStatus::Ok: manager_.stapled().markGood(subject, issuer); return std::nullopt;
            // Not a refusal, but no mark either, so the pair does not count as good.
            case ValidationStatus::RevocationStatusUndetermined: ZEL_TRACE_ERROR(kUndetermined); return std::nullopt;
            // Here the response was accepted and the certificate is at fault, hence an alert about
            // the certificate and not about its status response.
            case ValidationStatus::RevokedCert: return StapleRefusal{Alert::BadCertificate, textIfRevoked};
            default: return kNotBelieved;
        }
    }

    /// A line for each certificate, from the last one sent down to the peer's own.
    std::string describeKnownResponses() const {
        const CertificateChain& chain = chain_.certificates();
        std::string text = "KnownOCSPRevocationResponses";
        for (size_t position = 0; position < chain.size(); ++position) {
            const size_t index = chain.size() - 1 - position;
            // The test of `position` must come first, since the last certificate has no successor
            // to read. In a chain of three, position 0 is index 2 and gets 0, position 1 asks
            // about indexes 1 and 2, and position 2 about 0 and 1.
            const bool good = position > 0 && manager_.stapled().isGood(*chain[index], *chain[index + 1]);
            text += concat('\n', position, good ? ": 1" : ": 0");
        }
        return text;
    }

private:
    // Must stay declared before `chain_`, whose initialiser uses it.
    const ZELKRYCompositeAlgorithmFactory& factory_;
    ZELVALManager& manager_;
    const SSLCertificateList chain_;
    const ByteView requestExtensions_;
};

}  // namespace

Bytes makeStatusRequestExtensions(const SSLHandle& connection) {
    const ZELSSLEnvHandle& environment = connection.environment();
    if (!environment.d_ocspNonceGenerationEnable) return {};
    return generateRequestExtensions(connection.context.factory(), environment.d_ocspNonceSize);
}

std::vector<Bytes> generateOCSPResponses(const SSLHandle& connection, ByteView requestExtensions, size_t most) {
    const CertificateChain& chain = connection.keyRecord->chain();
    // Also keeps `chain.size() - 1` below from wrapping around on an empty chain.
    if (chain.size() < 2) {
        ZEL_TRACE_ERROR("no issuer?");
        return {};
    }
    const ZELOCSPManager* client = ocspClientOf(connection);
    if (!client) return {};

    std::vector<Bytes> responses;
    // The last certificate has no issuer here and is left out: a chain of three with `most` at 10
    // asks about indexes 0 and 1, with `most` at 1 only about index 0.
    for (size_t i = 0; i < std::min(most, chain.size() - 1); ++i) {
        Bytes response;
        const auto status = client->validateNotRevoked(*chain[i], *chain[i + 1], response, requestExtensions);
        if (status != ValidationStatus::Ok) {
            const bool undetermined = status == ValidationStatus::RevocationStatusUndetermined;
            ZEL_TRACE_ERROR(undetermined ? kUndetermined : "failed ocsp request");
            // A response's place in the list tells which certificate it is about, so leaving one
            // out and going on would shift the later ones to the wrong certificates.
            break;
        }
        responses.push_back(std::move(response));
    }
    return responses;
}

std::optional<StapleRefusal> verifyOCSPResponse(SSLHandle& connection, ByteView entries, ByteView response,
                                                ByteView requestExtensions) {
    ZEL_TRACE_FUNCTION("TLSExtnMethod::CSR::verifyOCSPResponse");
    StapleVerifier verifier(connection, entries, requestExtensions);
    // `check` would otherwise look for an issuer at index 1 of a chain that has none.
    if (verifier.subjectCount() == 0) return kInvalid;
    return verifier.check(0, response, "ocspResponse.validateNotRevoked == revoked");
}

std::optional<StapleRefusal> verifyOCSPResponseList(SSLHandle& connection, ByteView entries,
                                                    std::span<const ByteView> responses, ByteView requestExtensions) {
    ZEL_TRACE_FUNCTION("TLSExtnMethod::MCSR::verifyOCSPResponse");
    StapleVerifier verifier(connection, entries, requestExtensions);
    if (verifier.subjectCount() == 0) return kInvalid;
    // Three certificates allow two responses: a third is refused, while a single one is only
    // traced as incomplete.
    if (responses.size() > verifier.subjectCount()) return kTooMany;
    if (responses.size() < verifier.subjectCount()) ZEL_TRACE_ERROR("Warning: responselist is not complete");

    // Goes from the response farthest from the peer's own certificate down to its own, with two
    // responses 1 and then 0. The first refusal ends the loop, but marks already made stay.
    for (size_t i = responses.size(); i-- > 0;) {
        if (const auto refusal = verifier.check(i, responses[i], "ocspResponse.validateNotRevoked == revoked!")) {
            return refusal;
        }
    }
    ZEL_TRACE_INFO(verifier.describeKnownResponses());
    return std::nullopt;
}

}  // namespace zel
