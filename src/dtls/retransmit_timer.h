#pragma once

#include <cstdint>
#include <optional>

namespace zel {

/// The next time-out: the current one times a pseudo-random factor from 1.25 to 2.
int newBackoffAmount(int current);

/// Says when an unanswered flight is to be sent again. Times are in milliseconds, on the monotonic clock.
class RetransmitTimer {
public:
    static constexpr int kInitialTimeout = 1000;
    static constexpr int kMaxTimeout = 60'000;

    /// For a new flight.
    void restart(int64_t now) {
        timeout_ = kInitialTimeout;
        arm(now);
    }
    void arm(int64_t now) { deadline_ = now + timeout_; }
    bool hasExpired(int64_t now) const { return deadline_ && now > *deadline_; }
    /// Allows a longer wait after an expiry. False if that was the longest.
    bool backOff(int64_t now);

private:
    int timeout_ = kInitialTimeout;
    std::optional<int64_t> deadline_;
};

}  // namespace zel
