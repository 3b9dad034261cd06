#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "session/cache.h"
#include "session/session.h"

namespace zel {

using SessionCache = ZELCache<ZelSSLSession>;

/// Stores, finds and removes an environment's resumable sessions, in the cache of their generation (`majorVersion`,
/// which must be set in a session that is looked up, too) or in the application's. Safe on any thread.
class ZELSIDCacheManager {
public:
    struct Limits {
        /// Seconds. With a time-out or a size of 0 nothing is cached.
        uint32_t v2Timeout;
        uint32_t v3Timeout;
        uint64_t v2Size;
        uint64_t v3Size;
        /// 0 leaves the cache of generation 3 undivided.
        uint32_t buckets;
    };

    /// A `callbackCache` takes the place of both built-in ones.
    ZELSIDCacheManager(const Limits& limits, std::unique_ptr<SessionCache> callbackCache,
                       const ZELKRYCompositeAlgorithmFactory& factory);

    /// Looks up the key of `session`, and overwrites it on a hit; `isNew` is then the caller's to clear. A miss gives
    /// a server's session a new id, unless it had none. Handshakes pass `touch`, which counts the hit.
    bool Find(ZelSSLSession& session, bool touch = true);
    /// Stores a copy unless a session with its key is there, or it has neither an id nor a ticket. A new session is
    /// given its expiry first, unless a ticket has set it.
    bool Insert(ZelSSLSession& session);
    /// The same, but overwrites the session that is there.
    bool Replace(ZelSSLSession& session, bool touch = true);
    void Delete(const ZelSSLSession& session);

    /// The statistics of the built-in cache of generation 3; empty without one.
    std::string GetStats() const;

    /// Held from `Find` to `Replace` by whoever changes the tickets or secrets of a cached TLS 1.3 session.
    [[nodiscard]] std::unique_lock<std::mutex> lockTicketStore() { return std::unique_lock(ticketStoreMutex_); }

private:
    SessionCache* cacheFor(const ZelSSLSession& session) const;
    void stampExpiry(ZelSSLSession& session) const;

    const Limits limits_;
    const ZELKRYCompositeAlgorithmFactory factory_;
    std::unique_ptr<SessionCache> v2Cache_;
    std::unique_ptr<SessionCache> v3Cache_;
    std::unique_ptr<SessionCache> callbackCache_;
    std::mutex ticketStoreMutex_;
};

}  // namespace zel
