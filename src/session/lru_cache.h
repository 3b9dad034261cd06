#pragma once

#include <algorithm>
#include <bit>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "session/cache.h"

namespace zel {

constexpr uint64_t kMinCacheSize = 32;
constexpr uint64_t kMaxCacheSize = 655360;

/// A bounded cache of two equal least-recently-used segments. A new element is on probation, and its second hit moves
/// it to the protected segment, so a flood of elements that nobody asks for again cannot push it out.
///
/// `T` has `Hash()`, `Compare(other)` and `Valid()`.
template <class T>
class ZELTLRUCache final : public ZELCache<T> {
public:
    /// The size is rounded down to a power of two.
    explicit ZELTLRUCache(uint64_t size)
        : segmentSize_(std::bit_floor(std::clamp(size, kMinCacheSize, kMaxCacheSize)) / 2) {}

    bool Find(T& item, bool touch) override {
        const std::lock_guard lock(mutex_);
        const auto node = lookUp(item, touch);
        if (node) item = (*node)->element;
        return node.has_value();
    }

    bool Replace(const T& item, bool touch) override {
        const std::lock_guard lock(mutex_);
        const auto node = lookUp(item, touch);
        if (!node) return insertIfAbsent(item);
        overwrite(*node, item);
        countWriteHit();
        return true;
    }

    bool Insert(const T& item) override {
        const std::lock_guard lock(mutex_);
        return insertIfAbsent(item);
    }

    void Delete(const T& item) override {
        const std::lock_guard lock(mutex_);
        if (const auto node = search(item)) remove(*node);
    }

    std::string GetStats() const override { return GetCounters().text(); }

    CacheCounters GetCounters() const {
        const std::lock_guard lock(mutex_);
        return counters_;
    }

private:
    /// Entering a segment counts as the first hit.
    static constexpr uint64_t kPromotionThreshold = 2;

    struct Node {
        T element;
        uint64_t hash;
        uint64_t hits = 1;
        bool isProtected = false;
    };
    /// The most recently used node comes first.
    using Segment = std::list<Node>;
    using Position = typename Segment::iterator;

    Segment& segmentOf(Position node) { return node->isProtected ? protected_ : probation_; }

    std::optional<Position> search(const T& item) const {
        const auto [first, last] = index_.equal_range(item.Hash());
        const auto entry = std::find_if(first, last, [&](const auto& e) { return item.Compare(e.second->element); });
        return entry == last ? std::nullopt : std::optional(entry->second);
    }

    /// An expired element is dropped, and counts as neither hit nor miss.
    std::optional<Position> lookUp(const T& item, bool touch) {
        const auto node = search(item);
        if (!node) {
            ++counters_.read_miss;
            return std::nullopt;
        }
        if (!(*node)->element.Valid()) {
            remove(*node);
            return std::nullopt;
        }
        if (touch) recordHit(*node);
        return node;
    }

    void recordHit(Position node) {
        ++counters_.read_hit;
        if (node->isProtected && node == protected_.begin()) ++counters_.promoted_hit;
        moveToFront(node, node->isProtected);
        if (++node->hits > kPromotionThreshold && !node->isProtected) promote(node);
    }

    void promote(Position node) {
        if (protected_.size() == segmentSize_) {
            const Position demoted = std::prev(protected_.end());
            makeRoomOnProbation();
            demoted->hits = 1;
            moveToFront(demoted, false);
        }
        moveToFront(node, true);
        ++counters_.promoted_event;
    }

    void moveToFront(Position node, bool isProtected) {
        Segment& source = segmentOf(node);
        node->isProtected = isProtected;
        Segment& target = segmentOf(node);
        target.splice(target.begin(), source, node);
    }

    /// Copies into the room that the element has, which mostly holds the new value already. An element that fails to
    /// take the copy is dropped rather than kept half overwritten.
    void overwrite(Position node, const T& item) {
        try {
            node->element = item;
        } catch (...) {
            remove(node);
            throw;
        }
    }

    bool insertIfAbsent(const T& item) {
        if (lookUp(item, false)) {
            countWriteHit();
            return false;
        }
        --counters_.read_miss;
        ++counters_.write_miss;
        makeRoomOnProbation();

        // Indexed before it is linked in, so that running out of memory leaves the two in step.
        Segment added;
        added.push_back({item, item.Hash()});
        index_.emplace(added.front().hash, added.begin());
        probation_.splice(probation_.begin(), added);
        return true;
    }

    void countWriteHit() {
        --counters_.read_hit;
        ++counters_.write_hit;
    }

    void makeRoomOnProbation() {
        if (probation_.size() < segmentSize_) return;
        const Position victim = std::prev(probation_.end());
        if (victim->element.Valid()) ++counters_.lost;
        remove(victim);
    }

    void remove(Position node) {
        auto entry = index_.equal_range(node->hash).first;
        while (&*entry->second != &*node) ++entry;
        index_.erase(entry);
        segmentOf(node).erase(node);
    }

    const size_t segmentSize_;
    mutable std::mutex mutex_;
    Segment probation_;
    Segment protected_;
    std::unordered_multimap<uint64_t, Position> index_;
    CacheCounters counters_;
};

/// Spreads its elements over several caches, each with a lock of its own.
template <class T>
class ZELBucketTLRUCache final : public ZELCache<T> {
public:
    ZELBucketTLRUCache(uint64_t size, uint64_t buckets) {
        constexpr uint64_t kMinBuckets = 2;
        constexpr uint64_t kMaxBuckets = 128;

        const uint64_t total = std::bit_floor(std::clamp(size, kMinBuckets * kMinCacheSize, kMaxCacheSize));
        buckets = std::clamp(buckets, kMinBuckets, kMaxBuckets);
        if (buckets > total) buckets = total / kMinCacheSize;

        uint64_t bucketSize = total / buckets;
        divisor_ = std::max<uint64_t>(bucketSize / kMinCacheSize, 1);
        while (buckets * bucketSize < total) bucketSize *= 2;
        while (buckets_.size() < std::bit_floor(buckets)) buckets_.emplace_back(bucketSize);
    }

    bool Find(T& item, bool touch) override { return bucketOf(item).Find(item, touch); }
    bool Replace(const T& item, bool touch) override { return bucketOf(item).Replace(item, touch); }
    bool Insert(const T& item) override { return bucketOf(item).Insert(item); }
    void Delete(const T& item) override { bucketOf(item).Delete(item); }

    std::string GetStats() const override {
        CacheCounters sum;
        for (const auto& bucket : buckets_) sum += bucket.GetCounters();
        return sum.text();
    }

private:
    ZELTLRUCache<T>& bucketOf(const T& item) { return buckets_[item.Hash() / divisor_ % buckets_.size()]; }

    std::deque<ZELTLRUCache<T>> buckets_;
    uint64_t divisor_;
};

}  // namespace zel
