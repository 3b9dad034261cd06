#pragma once

#include "common/trace.h"

namespace zel {

/// Runs `call`, which calls into the application, and lets nothing unwind into the library. If it throws, the trace
/// says "Caught exception from <name> callback" and the result is false.
template <class Call>
bool guardedCall(const char* name, Call&& call) noexcept {
    try {
        call();
        return true;
    } catch (...) {
        ZEL_TRACE_INFO("Caught exception from ", name, " callback");
        return false;
    }
}

}  // namespace zel
