#pragma once

#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/base/clock.h"
#include "platform/base/text.h"

namespace zel {

/// For how long an answer is kept that does not say when the next one is due.
inline constexpr int64_t kUndatedLifetimeSeconds = 60;

/// Keeps each value until its own expiry; when full, drops the one used least recently. Locks itself.
template <class Value>
class ExpiringCache {
public:
    /// `capacity` is at least 1.
    explicit ExpiringCache(uint64_t capacity) : capacity_(capacity) {}

    std::optional<Value> find(const std::string& key) {
        const std::lock_guard lock(mutex_);
        const auto found = index_.find(key);
        if (found == index_.end() || found->second->expiry <= currentTime()) {
            remove(key);
            ++misses_;
            return std::nullopt;
        }
        ++hits_;
        entries_.splice(entries_.begin(), entries_, found->second);
        return entries_.front().value;
    }

    /// Counts as no use of the value.
    std::optional<int64_t> expiryOf(const std::string& key) const {
        const std::lock_guard lock(mutex_);
        const auto found = index_.find(key);
        return found == index_.end() ? std::nullopt : std::optional(found->second->expiry);
    }

    void insert(const std::string& key, Value value, int64_t expiry) {
        const std::lock_guard lock(mutex_);
        remove(key);
        if (entries_.size() >= capacity_) remove(entries_.back().key);
        entries_.push_front({key, std::move(value), expiry});
        index_.emplace(entries_.front().key, entries_.begin());
    }

    void erase(const std::string& key) {
        const std::lock_guard lock(mutex_);
        remove(key);
    }

    std::string statistics() const {
        const std::lock_guard lock(mutex_);
        return concat("size=", capacity_, ", entries=", entries_.size(), ", hits=", hits_, ", misses=", misses_, '\n');
    }

private:
    struct Entry {
        std::string key;
        Value value;
        int64_t expiry;
    };

    void remove(std::string_view key) {
        if (const auto node = index_.extract(key)) entries_.erase(node.mapped());
    }

    const uint64_t capacity_;
    mutable std::mutex mutex_;
    /// The one used last comes first.
    std::list<Entry> entries_;
    /// The keys are views into the entries.
    std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index_;
    uint64_t hits_ = 0;
    uint64_t misses_ = 0;
};

}  // namespace zel
