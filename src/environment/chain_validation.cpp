/*
 * Judges a peer's certificate entries and reports the outcome as a `ChainVerdict`.
 * `cms_validateCertChain` runs `validate`, which splits and parses the entries, has the manager
 * check the path, works out how long the result may be cached and, where permitted, lets the
 * application's callback decide. An exception on the way becomes the verdict's result, while the
 * verdict keeps what was filled in before it.
 */
#include "environment/chain_validation.h"

#include "common/exception.h"
#include "common/trace.h"
#include "environment/chain_entries.h"
#include "environment/context.h"
#include "platform/base/clock.h"
#include "platform/revocation/ocsp_manager.h"
#include "settings/env_handle.h"

namespace zel {
namespace {

/// Larger keys would let a peer keep this side busy for too long.
constexpr unsigned kMaxPeerKeyBits = 8192;

CertificatePtr parsePeerCertificate(const ZELKRYCompositeAlgorithmFactory& factory, const ChainRules& rules,
                                    ByteView der) {
    CertificatePtr certificate = Certificate::parse(factory, der);
    // Exactly 8192 bits still pass. In post-quantum mode the size isn't even asked for, as the
    // first operand settles the test.
    if (!rules.postQuantum && certificate->keyBits() > kMaxPeerKeyBits) {
        throw ZELSSLException(Error::InvalidKeySize, certificate->subject().toString());
    }
    return certificate;
}

/// No verdict outlives the certificate or a cached OCSP answer that it rests on, and no acceptance outlives a
/// certificate of its path.
int64_t cms_getCertAge(int64_t lifetime, const Certificate& certificate, const CertificationPath& path,
                       const ZELOCSPManager* ocsp) {
    ZEL_TRACE_FUNCTION("cms_getCertAge");
    int64_t end = certificate.notAfter();
    if (path.status == ValidationStatus::Ok) {
        for (const CertificatePtr& member : path.certificates) end = std::min(end, member->notAfter());
    }
    // The path ends with the peer's certificate, so each one is looked up together with its
    // predecessor, and the first has none. Without a cached answer `value_or` leaves `end` as it
    // was. This also runs for a path that failed.
    for (size_t i = 1; ocsp && i < path.certificates.size(); ++i) {
        end = std::min(end, ocsp->getResponseMaxAge(*path.certificates[i], *path.certificates[i - 1]).value_or(end));
    }
    // With a lifetime of 86400 and an end 600 seconds ahead the result is 600. An end that has
    // already passed gives a negative lifetime.
    return std::min(lifetime, end - currentTime());
}

// For any other failure the callback isn't asked and the validator's answer stands.
bool mayBeOverruled(ValidationStatus status) {
    return status == ValidationStatus::UnknownCriticalExtensions || status == ValidationStatus::NoCrlsForCrlDistPoints;
}

/// Shows the callback the certificates that it asked for.
Result consultApplication(const ZELSSLEnvHandle& environment, ByteView entries, const Certificate& certificate,
                          const CertificationPath& path) {
    const int status = static_cast<int>(path.status);
    Bytes shown;
    switch (environment.d_certValidationCallback.certificates) {
        case ZEL_CERTIFICATES_AS_RECEIVED: return askValidationCallback(environment, entries, status);
        case ZEL_CERTIFICATES_PEER_ONLY: appendChainEntry(shown, certificate.der()); break;
        case ZEL_CERTIFICATES_AS_BUILT:
            // Entries start with the peer's certificate, but the path ends with it, so this counts
            // down. The comparison sees `i` before the decrement: three certificates are taken as
            // 2, 1, 0, and an empty path adds nothing.
            for (size_t i = path.certificates.size(); i-- > 0;) appendChainEntry(shown, path.certificates[i]->der());
            break;
        // Without a known selection the callback isn't called, and the validator's status alone
        // decides.
        default: return path.status == ValidationStatus::Ok ? Result() : Error::CoreNoCertificate;
    }
    return askValidationCallback(environment, shown, status);
}

Result validate(const ZELSSLEnvHandle& environment, ZELVALManager& manager, const ChainRules& rules, ByteView entries,
                ChainVerdict& verdict) {
    const ZELKRYCompositeAlgorithmFactory& factory = environment.d_context->factory();
    const std::vector<ByteView> encodings = splitChainEntries(entries);
    if (encodings.empty()) return Error::CoreNoCertificate;

    CertificateChain helpers;
    // The helpers are parsed before the peer's own certificate, so if both are bad, the error is
    // about a helper.
    for (const ByteView der : std::span(encodings).subspan(1))
        helpers.push_back(parsePeerCertificate(factory, rules, der));
    const CertificatePtr certificate = parsePeerCertificate(factory, rules, encodings.front());
    // Only a client asks this, about the server's certificate. It is stored before the path is
    // checked and so remains in the verdict if validation fails later.
    verdict.stepUpApproved = !rules.isServer && approveSSLStepUp(*certificate);
    ZEL_TRACE_INFO(helpers.empty() ? "Helper Certs !Present" : "Helper Certs Present");

    manager.setServer(rules.isServer);
    const CertificationPath path = manager.validate(certificate, helpers);
    // Status and lifetime are set before the callback or the exception below can settle the
    // result, so the caller has them for a refused chain too.
    verdict.status = path.status;
    verdict.lifetime = cms_getCertAge(verdict.lifetime, *certificate, path, manager.validator().ocsp.get());

    const bool valid = path.status == ValidationStatus::Ok;
    if (environment.d_certValidationCallback.validate && (valid || mayBeOverruled(path.status))) {
        return consultApplication(environment, entries, *certificate, path);
    }
    if (!valid) throw ZELException(static_cast<int>(path.status), certificate->subject().toString());
    return {};
}

}  // namespace

ChainVerdict cms_validateCertChain(const ZELSSLEnvHandle& environment, ZELVALManager& manager, const ChainRules& rules,
                                   ByteView entries) {
    ZEL_TRACE_FUNCTION("cms_validateCertChain");
    ChainVerdict verdict;
    if (rules.passThrough) return verdict;
    // Set before `validate`, which can only lower it. If the entries can't be split or parsed, the
    // configured lifetime stays in the verdict.
    verdict.lifetime = static_cast<int64_t>(environment.d_validationStatusCacheEntryLifetime);
    verdict.result = catchToResult([&] { return validate(environment, manager, rules, entries, verdict); });
    return verdict;
}

Result askValidationCallback(const ZELSSLEnvHandle& environment, ByteView entries, int status) {
    Bytes list;
    // The callback receives a pointer without a size, so the total length has to stand in front of
    // the entries for it to find their end.
    appendWithLength(list, entries, kCertificateLengthSize);
    return environment.d_certValidationCallback.validate(list.data(), status) == 0 ? Result()
                                                                                   : Error::CoreNoCertificate;
}

bool approveSSLStepUp(const Certificate& certificate) {
    ZEL_TRACE_FUNCTION("approveSSLStepUp");
    bool approved = false;
    // The loop doesn't stop at the first approval, so a malformed extension further on still
    // throws.
    for (const CertificateExtension& extension : certificate.extensions()) {
        if (extension.id != oid::kExtendedKeyUsage) continue;
        approved |= std::ranges::count(decodeExtendedKeyUsage(extension.value), oid::kStepUpApproval) != 0;
    }
    return approved;
}

}  // namespace zel
