/*
 * Finds out from OCSP responders whether a certificate is revoked. The public calls differ in
 * whose nonce goes into the request and meet in one routine, which looks in the cache, builds the
 * request and asks the responders in turn until one gives a definite answer. Definite answers are
 * cached under the encoded CertID, unless the request carried a peer's extensions. Failures on the
 * way are collected as text and do not stop the search.
 */
#include "platform/revocation/ocsp_manager.h"

#include "platform/revocation/source_error.h"
#include "platform/revocation/url.h"

namespace zel {
namespace {

/// Bounds the time that one certificate can make us wait.
constexpr size_t kMaxNamedResponders = 4;

std::vector<std::string> respondersNamedBy(const Certificate& certificate) {
    std::vector<std::string> urls;
    const CertificateExtension* extension = certificate.findExtension(oid::kAuthorityInfoAccess);
    if (!extension) return urls;
    try {
        for (const auto& [method, location] : decodeAuthorityInfoAccess(extension->value)) {
            const bool usable = method == oid::kAccessOcsp && location.kind == GeneralName::Kind::Uri &&
                                isHttpUrl(asText(location.value));
            // Of six usable URLs the first four are kept, in the order of the extension.
            if (usable && urls.size() < kMaxNamedResponders) urls.emplace_back(asText(location.value));
        }
    } catch (const ZELException&) {  // Ignored: a malformed extension names no responder.
    }
    return urls;
}

}  // namespace

ZELOCSPManager::ZELOCSPManager(const ZELKRYCompositeAlgorithmFactory& factory, TrustStore trustStore,
                               ZELHttpClient client, OcspOptions options)
    : factory_(factory),
      trustStore_(std::move(trustStore)),
      client_(std::move(client)),
      options_(std::move(options)),
      cache_(options_.cacheSize == 0 ? nullptr : std::make_unique<ExpiringCache<Answer>>(options_.cacheSize)) {}

ZELOCSPManager::Answer ZELOCSPManager::query(const Certificate& certificate, const Certificate& issuer) const {
    return ask({certificate, issuer}, options_.generateNonce ? Nonce::Own : Nonce::None);
}

ValidationStatus ZELOCSPManager::validateNotRevoked(const Certificate& certificate, const Certificate& issuer,
                                                    Bytes& response, ByteView extensions) const {
    Answer answer = ask({certificate, issuer, extensions}, extensions.empty() ? Nonce::None : Nonce::Peers);
    // The caller's buffer is left as it was unless the certificate is good, so a revoked answer is
    // told by the status alone.
    if (answer.status == ValidationStatus::Ok) response = std::move(answer.response);
    return answer.status;
}

std::optional<int64_t> ZELOCSPManager::getResponseMaxAge(const Certificate& certificate,
                                                         const Certificate& issuer) const {
    if (!cache_) return std::nullopt;
    // The key must be built as in ask(). The result is the stored expiry, a point in time and not
    // a duration, and it may have passed already, since this lookup does not consult the clock.
    return cache_->expiryOf(std::string(asText(encodeCertId(factory_, certificate, issuer))));
}

ZELOCSPManager::Answer ZELOCSPManager::ask(OcspQuestion question, Nonce nonce) const {
    const Bytes certId = encodeCertId(factory_, question.certificate, question.issuer);
    const std::string key(asText(certId));
    // What a peer's extensions call for suits that peer alone.
    ExpiringCache<Answer>* cache = nonce == Nonce::Peers ? nullptr : cache_.get();
    if (auto kept = cache ? cache->find(key) : std::nullopt) return std::move(*kept);

    // Must live until the loop ends, because the question may only borrow these bytes.
    const Bytes extensions = nonce == Nonce::Own ? generateRequestExtensions(factory_, options_.nonceSize)
                                                 : toBytes(question.requestExtensions);
    // Without checkNonce the question carries no extensions, so a nonce of our own is sent but not
    // compared. A peer's extensions are already in the question: a differing nonce is refused, a
    // missing one accepted.
    if (nonce == Nonce::Own && options_.checkNonce) {
        question.requestExtensions = extensions;
        question.nonceRequired = true;
    }
    question.trustedResponders = &trustStore_;
    // Signing bytes of a peer's choice with MD5 or SHA-1 would let it forge signatures by collision.
    std::optional<OcspRequestSigner> signer = options_.signer;
    if (signer && nonce == Nonce::Peers) signer->hash = HashAlgorithm::Sha256;

    Answer answer;
    const std::vector<std::string> urls = respondersOf(question.certificate);
    answer.noResponder = urls.empty();
    for (const std::string& url : urls) {
        try {
            Bytes der = fetch(url, encodeOcspRequest(certId, extensions, signer));
            const auto response = ZELASNOcspResponse::read(der);
            if (!response) throw ZELDIRException(SourceError::QueryFailed, "not an OCSP response");

            const auto [status, nextUpdate] = response->validateNotRevoked(factory_, question);
            // Good and revoked are both final. After any other status the next responder is asked.
            if (status == ValidationStatus::Ok || status == ValidationStatus::RevokedCert) {
                // The response borrows from der, but status and nextUpdate are plain values by
                // now, so the bytes can be moved. Problems noted for earlier responders are
                // dropped.
                answer = {status, std::move(der), false, {}};
                // A nextUpdate of 0 means none was given, and the answer is then kept for 60
                // seconds: one stored at 1000 expires at 1060.
                if (cache)
                    cache->insert(key, answer, nextUpdate ? nextUpdate : currentTime() + kUndatedLifetimeSeconds);
                break;
            }
            // A responder that merely declines does not hide a more telling status from an earlier
            // one. If the first response is refused and the second is undetermined, the first
            // status stays, and problems names both.
            if (status != ValidationStatus::RevocationStatusUndetermined) answer.status = status;
            answer.problems += concat("; ", url, ": ", validationStatusName(status));
        } catch (const ZELException& failure) {
            answer.problems += concat("; ", url, ": ", failure.what());
        }
    }
    return answer;
}

std::vector<std::string> ZELOCSPManager::respondersOf(const Certificate& certificate) const {
    std::vector<std::string> urls = options_.useAia ? respondersNamedBy(certificate) : std::vector<std::string>();
    if (options_.url.empty()) return urls;
    // Keeps the configured responder from being asked twice. If the certificate names a and b and
    // b is configured, the order is a, b with aiaFirst and b, a without.
    std::erase(urls, options_.url);
    urls.insert(options_.aiaFirst ? urls.end() : urls.begin(), options_.url);
    return urls;
}

/// RFC 6960, appendix A.1.
Bytes ZELOCSPManager::fetch(const std::string& url, Bytes request) const {
    // Compared with the encoded request alone, without the URL. 189 bytes give 252 base64
    // characters and can go by GET if little needs escaping; 190 give 256 and are posted.
    constexpr size_t kMaxGetSize = 255;
    const std::string encoded = options_.viaGet ? percentEncode(toBase64(request)) : std::string();
    if (!options_.viaGet || encoded.size() >= kMaxGetSize) {
        return client_.fetch({.url = url, .contentType = "application/ocsp-request", .body = std::move(request)});
    }
    // Leaving contentType empty is what makes this a GET.
    return client_.fetch({.url = concat(url, url.ends_with('/') ? "" : "/", encoded),
                          .header = options_.viaHeader ? "Via: 1.1 zelssl" : ""});
}

}  // namespace zel
