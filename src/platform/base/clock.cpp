/*
 * Offers a steady clock for measuring intervals, the system's wall clock for dates, and a sleep
 * that blocks the calling thread.
 */
#include "platform/base/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zel {

int64_t monotonicMilliseconds() {
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    // The cast drops fractions: 1.9 ms counts as 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

int64_t currentTime() {
    // Follows adjustments of the system clock, so it may step backwards.
    return std::time(nullptr);
}

void sleepMilliseconds(int64_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace zel
