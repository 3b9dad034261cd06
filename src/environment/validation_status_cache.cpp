/*
 * Keeps verdicts on certificate chains, so that a chain seen again need not be validated again.
 * Both lookup and insertion build their key in keyOf, a SHA-256 digest over a random per-cache
 * key, the rule flags and the chain. Expiry is stored as an absolute time and tested by Valid().
 */
#include "environment/validation_status_cache.h"

#include "common/trace.h"
#include "platform/base/clock.h"
#include "platform/crypto/digest.h"

namespace zel {

ZELValStatusCache::ZELValStatusCache(uint64_t size, const ZELKRYCompositeAlgorithmFactory& factory)
    : factory_(factory), hashingKey_(factory.randomBytes(digestSize(HashAlgorithm::Sha256))), entries_(size) {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValStatusCache::ctor()");
}

std::optional<Result> ZELValStatusCache::getValidationStatus(const ChainRules& rules, ByteView entries) {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValStatusCache::getValidationStatus()");
    if (rules.passThrough) return std::nullopt;

    Entry entry = keyOf(rules, entries);
    const bool found = entries_.Find(entry, true);
    ZEL_TRACE_VALIDATION(found ? "Cache entry found for requested item" : "Entry not cached.");
    return found ? std::optional(entry.result) : std::nullopt;
}

void ZELValStatusCache::cacheValidationStatus(const ChainRules& rules, ByteView entries, const ChainVerdict& verdict) {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValStatusCache::cacheValidationStatus()");
    if (rules.passThrough) return;

    Entry entry = keyOf(rules, entries);
    if (entries_.Find(entry, false)) return;
    ZEL_TRACE_VALIDATION("Caching single entry with age ", verdict.lifetime);
    entry.result = verdict.result;
    // A lifetime of 300 stored at time 1000 gives expiry 1300: the entry is valid at 1299 and no
    // longer at 1300.
    if (verdict.lifetime != 0) entry.expiry = currentTime() + verdict.lifetime;
    entries_.Insert(entry);
}

std::string ZELValStatusCache::GetStats() const {
    ZEL_TRACE_VALIDATION_FUNCTION("ZELValStatusCache::GetStats(void)");
    return entries_.GetStats();
}

ZELValStatusCache::Entry ZELValStatusCache::keyOf(const ChainRules& rules, ByteView entries) const {
    // Any rule that can change a verdict has to be part of this input, or a result would answer
    // for connections judged differently.
    const uint8_t flags[] = {rules.isServer, rules.postQuantum};
    Entry entry;
    copyBytes(Digest(factory_, HashAlgorithm::Sha256).compute({hashingKey_, flags, entries}), entry.digest.begin());
    return entry;
}

// The leading eight digest bytes suffice to spread entries; Compare still checks the whole digest.
uint64_t ZELValStatusCache::Entry::Hash() const {
    return readBigEndian(ByteView(digest).first(sizeof(uint64_t)));
}

bool ZELValStatusCache::Entry::Valid() const {
    if (!expiry) return false;
    ZEL_TRACE_VALIDATION("Checking cache entry validity via max-age");
    return currentTime() < *expiry;
}

}  // namespace zel
