#pragma once

#include <map>
#include <optional>

#include "platform/base/bytes.h"

namespace zel {

/// Tells which of the latest 64 sequence numbers have been seen (RFC 6347, 4.1.2.6).
class zelsslSlidingWindow {
public:
    static constexpr uint64_t kSize = 64;

    /// Marks the number, and moves the window if it is the highest yet. False for a repeated or an outdated one.
    bool update(uint64_t sequence);
    bool hasPassed(uint64_t sequence) const { return sequence <= top_ && top_ - sequence >= kSize; }

private:
    uint64_t top_ = 0;
    /// Bit n stands for `top_ - n`.
    uint64_t seen_ = 0;
};

/// The replay window of one epoch. It also keeps the records that cannot be used yet, for as long as it covers them.
class zelDTLSSlidingWindow {
public:
    struct Kept {
        Bytes bytes;
        /// The handshake message that it was last searched for.
        std::optional<uint16_t> searchedFor = {};
    };
    using Records = std::map<uint64_t, Kept>;

    bool update(uint64_t sequence);
    /// For a number that `update` has just accepted.
    void putRecord(uint64_t sequence, ByteView bytes) { records_.emplace(sequence, Kept{toBytes(bytes)}); }
    Records& records() { return records_; }

private:
    zelsslSlidingWindow window_;
    Records records_;
};

}  // namespace zel
