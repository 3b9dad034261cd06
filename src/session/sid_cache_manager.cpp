/*
 * Routes session operations to the right cache and sets expiry times on the way in. A callback
 * cache, if given, serves both generations and the built-in ones are not created; otherwise
 * majorVersion selects the cache. A server's look-up that misses leaves a new id in the session,
 * under which Insert or Replace can store it later. None of these methods takes the ticket store's
 * mutex, so a caller that needs Find and Replace as one step has to hold it.
 */
#include "session/sid_cache_manager.h"

#include "common/trace.h"
#include "platform/base/clock.h"
#include "session/lru_cache.h"

namespace zel {
namespace {

class SSLNULLSidCache final : public SessionCache {
public:
    bool Find(ZelSSLSession&, bool) override { return ignore("SSLNULLSidCache<T>::Find"); }
    bool Replace(const ZelSSLSession&, bool) override { return ignore("SSLNULLSidCache<T>::Replace"); }
    bool Insert(const ZelSSLSession&) override { return ignore("SSLNULLSidCache<T>::Insert"); }
    void Delete(const ZelSSLSession&) override { ignore("SSLNULLSidCache<T>::Delete"); }

private:
    static bool ignore(const char* operation) {
        ZEL_TRACE_FUNCTION(operation);
        return false;
    }
};

// A disabled cache is an object that stores nothing, not a null pointer, so callers need not ask
// whether caching is on. That test comes first: a size of 0 with 8 buckets still gives the inert
// cache.
std::unique_ptr<SessionCache> makeCache(uint64_t size, uint32_t timeout, uint32_t buckets) {
    if (size == 0 || timeout == 0) return std::make_unique<SSLNULLSidCache>();
    if (buckets == 0) return std::make_unique<ZELTLRUCache<ZelSSLSession>>(size);
    return std::make_unique<ZELBucketTLRUCache<ZelSSLSession>>(size, buckets);
}

// A server's session is keyed by its id, and two with empty ids would compare equal. A client's is
// keyed by its peer id, so it may lack a session id.
bool lacksKey(const ZelSSLSession& session) {
    return session.isServer && session.sessionID.empty();
}

}  // namespace

ZELSIDCacheManager::ZELSIDCacheManager(const Limits& limits, std::unique_ptr<SessionCache> callbackCache,
                                       const ZELKRYCompositeAlgorithmFactory& factory)
    : limits_(limits), factory_(factory), callbackCache_(std::move(callbackCache)) {
    if (callbackCache_) return;
    v2Cache_ = makeCache(limits.v2Size, limits.v2Timeout, 0);
    v3Cache_ = makeCache(limits.v3Size, limits.v3Timeout, limits.buckets);
}

// Null if majorVersion is neither generation; with a callback cache the version is not looked at.
SessionCache* ZELSIDCacheManager::cacheFor(const ZelSSLSession& session) const {
    if (callbackCache_) return callbackCache_.get();
    if (session.majorVersion == kSsl2Generation) return v2Cache_.get();
    return session.majorVersion == kSsl3Generation ? v3Cache_.get() : nullptr;
}

// Writes to the caller's session, not just to the stored copy. With a v3Timeout of 300, a new
// session without a ticket that is stored at time 1000 expires at 1300.
void ZELSIDCacheManager::stampExpiry(ZelSSLSession& session) const {
    if (!session.isNew) return;
    if (session.majorVersion == kSsl2Generation) {
        session.expiry = currentTime() + limits_.v2Timeout;
    } else if (!session.sessionTicket) {
        session.expiry = currentTime() + limits_.v3Timeout;
    }
}

bool ZELSIDCacheManager::Find(ZelSSLSession& session, bool touch) {
    SessionCache* const cache = cacheFor(session);
    if (!cache || lacksKey(session)) return false;
    if (cache->Find(session, touch)) return true;
    // After a miss the session does not go on under the id that was looked up. A client's session
    // is left as it was.
    if (session.isServer) session.generateSessionID(factory_);
    return false;
}

bool ZELSIDCacheManager::Insert(ZelSSLSession& session) {
    if (session.sessionID.empty() && session.ticket.empty()) return false;
    // This also keeps the call through cacheFor below from meeting a null pointer.
    if (session.majorVersion != kSsl2Generation && session.majorVersion != kSsl3Generation) return false;
    stampExpiry(session);
    return cacheFor(session)->Insert(session);
}

bool ZELSIDCacheManager::Replace(ZelSSLSession& session, bool touch) {
    SessionCache* const cache = cacheFor(session);
    if (!cache || lacksKey(session)) return false;
    if (!callbackCache_) {
        stampExpiry(session);
        return cache->Replace(session, touch);
    }

    // A session that the application holds already goes back with the expiry that it has.
    if (ZelSSLSession stored = session.lookUpKey(); callbackCache_->Find(stored, touch)) {
        // Find overwrites its argument on a hit, so it is given a copy of the key and the session
        // to be stored stays intact. This Delete and the Insert below together do the overwriting.
        callbackCache_->Delete(stored);
    } else if (session.isNew && !session.sessionTicket) {
        session.expiry = currentTime() + limits_.v3Timeout;
    }
    callbackCache_->Insert(session);
    return true;
}

void ZELSIDCacheManager::Delete(const ZelSSLSession& session) {
    if (SessionCache* const cache = cacheFor(session)) cache->Delete(session);
}

std::string ZELSIDCacheManager::GetStats() const {
    return v3Cache_ ? v3Cache_->GetStats() : std::string();
}

}  // namespace zel
