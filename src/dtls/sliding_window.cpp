/*
 * Detects repeated and outdated record numbers with a bitmap, and drops kept records once the
 * window has moved past them.
 */
#include "dtls/sliding_window.h"

#include "common/trace.h"

namespace zel {

bool zelsslSlidingWindow::update(uint64_t sequence) {
    if (sequence > top_) {
        // Going from 10 to 13 shifts by 3; a jump of 64 or more clears all bits, as such a shift
        // is undefined.
        seen_ = sequence - top_ < kSize ? seen_ << (sequence - top_) : 0;
        top_ = sequence;
    }
    if (hasPassed(sequence)) return false;
    const uint64_t flag = uint64_t{1} << (top_ - sequence);
    const bool isNew = (seen_ & flag) == 0;
    seen_ |= flag;
    return isNew;
}

bool zelDTLSSlidingWindow::update(uint64_t sequence) {
    if (!window_.update(sequence)) {
        ZEL_TRACE_ERROR("zelDTLSSlidingWindow:update miss?");
        return false;
    }
    while (!records_.empty() && window_.hasPassed(records_.begin()->first)) records_.erase(records_.begin());
    return true;
}

}  // namespace zel
