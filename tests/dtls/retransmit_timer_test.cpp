// How long a flight that is never answered is sent again, as the user's guide tells it.

#include <gtest/gtest.h>

#include "dtls/retransmit_timer.h"

namespace zel {
namespace {

TEST(RetransmitTimer, EachWaitGrowsByAFactorOfOneAndAQuarterToTwo) {
    for (int draw = 0; draw < 100'000; ++draw) {
        const int wait = newBackoffAmount(10'000);
        ASSERT_GE(wait, 12'500) << draw;
        ASSERT_LT(wait, 20'000) << draw;
    }
}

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

// With waits of 1 s, then 1.25 to 2 times the last, up to 60 s, and a last wait of 60 s: the shortest run reaches the
// longest wait soonest (1, 1.876, 3.751, 7.501, 15.001, 30.001, 60 s: 119.13 s, 6 resends), the longest is held just
// below it longest (19 resends, about 355.6 s). The guide says 119 to 356 s.
TEST(RetransmitTimer, GivesUpWithinTheTimeThatTheGuideGives) {
    for (int run = 0; run < 2000; ++run) {
        const GivingUp end = giveUp();
        ASSERT_GE(end.after, 119'100) << run;
        ASSERT_LE(end.after, 355'700) << run;
        ASSERT_GE(end.resends, 6) << run;
        ASSERT_LE(end.resends, 19) << run;
    }
}

}  // namespace
}  // namespace zel
