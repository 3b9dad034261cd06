#pragma once

#include "platform/revocation/expiring_cache.h"
#include "platform/revocation/http_client.h"
#include "platform/revocation/ocsp.h"

namespace zel {

struct OcspOptions {
    /// The configured responder; empty for none.
    std::string url;
    /// Also ask the responders that a certificate names, and whether before the configured one.
    bool useAia = false;
    bool aiaFirst = false;

    bool generateNonce = false;
    bool checkNonce = false;
    size_t nonceSize = 0;
    /// Send requests that are short enough by GET, and whether with a Via header.
    bool viaGet = false;
    bool viaHeader = false;
    std::optional<OcspRequestSigner> signer;

    /// 0 for no cache.
    uint64_t cacheSize = 0;
};

/// Asks OCSP responders, for all sockets of an environment at once. Failures are returned, not thrown.
class ZELOCSPManager {
public:
    struct Answer {
        /// As in `OcspVerdict`; also `RevocationStatusUndetermined` when no responder was reached.
        ValidationStatus status = ValidationStatus::RevocationStatusUndetermined;
        /// The DER of a response that was believed.
        Bytes response;
        /// There was no responder to ask.
        bool noResponder = false;
        /// What went wrong with each responder, for the validation log.
        std::string problems;
    };

    ZELOCSPManager(const ZELKRYCompositeAlgorithmFactory& factory, TrustStore trustStore, ZELHttpClient client,
                   OcspOptions options);

    /// Asks one responder after the other, until one says "good" or "revoked".
    Answer query(const Certificate& certificate, const Certificate& issuer) const;

    /// Obtains a response to staple, and waits for it. The peer's `extensions` (an Extensions list, or empty) go to the
    /// responder as they are. `response` is set only with `Ok`, which means that it was checked and says "good".
    ValidationStatus validateNotRevoked(const Certificate& certificate, const Certificate& issuer, Bytes& response,
                                        ByteView extensions) const;

    /// The time at which the cached answer about `certificate` is due; nothing if none is cached.
    std::optional<int64_t> getResponseMaxAge(const Certificate& certificate, const Certificate& issuer) const;

    /// Empty without a cache.
    std::string cacheStatistics() const { return cache_ ? cache_->statistics() : std::string(); }

private:
    enum class Nonce { None, Own, Peers };

    Answer ask(OcspQuestion question, Nonce nonce) const;
    std::vector<std::string> respondersOf(const Certificate& certificate) const;
    Bytes fetch(const std::string& url, Bytes request) const;

    const ZELKRYCompositeAlgorithmFactory factory_;
    const TrustStore trustStore_;
    const ZELHttpClient client_;
    const OcspOptions options_;
    const std::unique_ptr<ExpiringCache<Answer>> cache_;
};

}  // namespace zel
