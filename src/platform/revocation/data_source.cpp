/*
 * Gets CRLs over HTTP and puts a cache in front of any source. A lookup goes to the cache first
 * and to the wrapped source on a miss, and the answer is kept until an expiry worked out from its
 * lists.
 */
#include "platform/revocation/data_source.h"

namespace zel {
namespace {

std::string keyOf(const CrlQuery& query) {
    return concat(query.kind, ':', query.target);
}

}  // namespace

CrlList ZELHttpDataSource::getCRLs(const CrlQuery& query) {
    return {std::make_shared<Crl>(client_.fetch({query.target}))};
}

ZELCRLCacheManager::ZELCRLCacheManager(std::unique_ptr<ZELDataSource> source, uint64_t entryLifetime, uint64_t size)
    : source_(std::move(source)),
      entryLifetime_(static_cast<int64_t>(entryLifetime)),
      cache_(size == 0 ? defaultCacheSize : size) {}

CrlList ZELCRLCacheManager::getCRLs(const CrlQuery& query) {
    const std::string key = keyOf(query);
    if (auto kept = cache_.find(key)) return std::move(*kept);
    // No lock is held while fetching, so two threads may fetch the same key, and the later insert
    // replaces the earlier. An exception leaves nothing cached.
    CrlList lists = source_->getCRLs(query);
    cache_.insert(key, lists, expiryOf(lists));
    return lists;
}

void ZELCRLCacheManager::forget(const CrlQuery& query) {
    cache_.erase(keyOf(query));
}

int64_t ZELCRLCacheManager::expiryOf(const CrlList& lists) const {
    const int64_t now = currentTime();
    const int64_t undated = now + (entryLifetime_ != 0 ? entryLifetime_ : kUndatedLifetimeSeconds);
    // With no configured lifetime at time 1000, lists due at 5000 and undated give 1060; a
    // lifetime of 600 caps a list due at 5000 at 1600.
    int64_t expiry = entryLifetime_ != 0 || lists.empty() ? undated : INT64_MAX;
    for (const auto& list : lists) expiry = std::min(expiry, list->nextUpdate().value_or(undated));
    return expiry;
}

}  // namespace zel
