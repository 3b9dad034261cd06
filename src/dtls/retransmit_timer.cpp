#include "dtls/retransmit_timer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "common/trace.h"

namespace zel {
namespace {

/// A linear congruential generator for the whole process. It only keeps connections from retransmitting in step.
uint32_t nextJitter() {
    constexpr uint32_t kMultiplier = 1'664'525;
    constexpr uint32_t kIncrement = 1'013'904'223;
    static std::atomic<uint32_t> state = 0;
    uint32_t old = state.load();
    while (!state.compare_exchange_weak(old, old * kMultiplier + kIncrement)) continue;
    return old * kMultiplier + kIncrement;
}

}  // namespace

int newBackoffAmount(int current) {
    ZEL_TRACE_FUNCTION("DTLSRecord::newBackoffAmount");
    if (current == 0) {
        ZEL_TRACE_INFO("0 == currentbackoff ?? unexpected call");
        return 0;
    }
    // Every factor would truncate back to 1.
    if (current == 1) return 2;
    constexpr int kMostShifts = 5;
    double fraction = std::ldexp(nextJitter() / UINT16_MAX + 1, -32);
    for (int shift = 0; shift < kMostShifts && fraction < 0.1; ++shift) fraction *= 10;
    return static_cast<int>((0.75 * fraction + 1.25) * current);
}

bool RetransmitTimer::backOff(int64_t now) {
    if (timeout_ >= kMaxTimeout) return false;
    timeout_ = std::min(newBackoffAmount(timeout_), kMaxTimeout);
    ZEL_TRACE_INFO("New timeout: ", timeout_);
    if (deadline_) *deadline_ += timeout_;
    // An application that was away for long must not use up all its attempts in one burst.
    if (hasExpired(now)) arm(now);
    return true;
}

}  // namespace zel
