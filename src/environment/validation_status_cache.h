#pragma once

#include <array>
#include <optional>
#include <string>

#include "environment/chain_validation.h"
#include "session/lru_cache.h"

namespace zel {

/// Remembers how chains were judged, refusals included. A result answers only for the rules that it was reached under,
/// and pass-through connections, which judge nothing, neither read nor write it. Safe on any thread.
class ZELValStatusCache {
public:
    ZELValStatusCache(uint64_t size, const ZELKRYCompositeAlgorithmFactory& factory);

    std::optional<Result> getValidationStatus(const ChainRules& rules, ByteView entries);
    /// An entry that is there already keeps its result and its expiry.
    void cacheValidationStatus(const ChainRules& rules, ByteView entries, const ChainVerdict& verdict);
    std::string GetStats() const;

private:
    /// Holds a digest in place of the chain, so that peers have no say in how much memory the cache takes.
    struct Entry {
        uint64_t Hash() const;
        bool Compare(const Entry& other) const { return digest == other.digest; }
        bool Valid() const;

        std::array<uint8_t, digestSize(HashAlgorithm::Sha256)> digest{};
        Result result;
        /// Nothing for an entry cached with a lifetime of 0, which is never valid.
        std::optional<int64_t> expiry;
    };

    Entry keyOf(const ChainRules& rules, ByteView entries) const;

    const ZELKRYCompositeAlgorithmFactory factory_;
    /// Keeps peers from choosing chains that all fall into one slot.
    const Bytes hashingKey_;
    ZELTLRUCache<Entry> entries_;
};

}  // namespace zel
