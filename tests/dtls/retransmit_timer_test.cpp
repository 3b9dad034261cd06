// How long a flight that is never answered is sent again, as the user's guide tells it.

#include <gtest/gtest.h>

#include "dtls/retransmit_timer.h"

namespace zel {
namespace {

struct GivingUp {
    int64_t after;
    int resends;
};

/// Runs the timer as the handshake does for a flight that nobody answers, looking at it each time a read of the
/// guide's callbacks comes back empty, every 100 ms.
GivingUp giveUp() {
    constexpr int64_t kReadTimeout = 100;
    RetransmitTimer timer;
    timer.restart(0);
    GivingUp end{0, 0};
    for (;; end.after += kReadTimeout) {
        if (!timer.hasExpired(end.after)) continue;
        if (!timer.backOff(end.after)) return end;
        ++end.resends;
    }
}

// The growth is random, from 1.25 to 2 times each wait: always at the top, the handshake gives up after 6 resends
// and 122.9 s; always at the bottom, after 19 and 333.3 s. The guide says 123 to 334 s.
TEST(RetransmitTimer, GivesUpWithinTheTimeThatTheGuideGives) {
    for (int run = 0; run < 2000; ++run) {
        const GivingUp end = giveUp();
        ASSERT_GE(end.after, 122'900) << run;
        ASSERT_LE(end.after, 333'500) << run;
        ASSERT_GE(end.resends, 6) << run;
        ASSERT_LE(end.resends, 19) << run;
    }
}

}  // namespace
}  // namespace zel
