#pragma once

#include <cstdint>
#include <string>

namespace zel {

/// A cache of values that carry their own key. Any number of threads may use one at once.
template <class T>
class ZELCache {
public:
    virtual ~ZELCache() = default;

    /// Overwrites `item` with the valid element that has its key, if there is one. With `touch` the hit is counted,
    /// and keeps the element in the cache for longer.
    virtual bool Find(T& item, bool touch) = 0;
    /// Stores a copy, in place of the element with the same key if there is one.
    virtual bool Replace(const T& item, bool touch) = 0;
    /// Stores a copy, unless there is a valid element with the same key.
    virtual bool Insert(const T& item) = 0;
    virtual void Delete(const T& item) = 0;
    virtual std::string GetStats() const { return {}; }
};

/// A look-up that turns out to be the first half of a write is taken off the read counts again, which can wrap them.
struct CacheCounters {
    uint64_t read_hit = 0;
    uint64_t read_miss = 0;
    uint64_t write_hit = 0;
    uint64_t write_miss = 0;
    /// Elements pushed out while they were still valid.
    uint64_t lost = 0;
    uint64_t promoted_hit = 0;
    uint64_t promoted_event = 0;

    CacheCounters& operator+=(const CacheCounters& other);
    /// The line that applications read as a cache's statistics.
    std::string text() const;
};

}  // namespace zel
