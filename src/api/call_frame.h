#pragma once

#include <source_location>

#include "common/exception.h"
#include "common/status.h"
#include "common/trace.h"
#include "zelssl.h"

namespace zel {

/// Runs `body`, which returns a public status, and turns whatever it throws into one.
template <class Body>
int catchToStatus(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return old2newerr(currentExceptionToError(CatchFrame::Exported));
    }
}

/// The frame of an exported function: entry and exit records around `body`, and no exception out of it.
template <class Body>
int exportedCall(std::string_view name, Body&& body,
                 std::source_location where = std::source_location::current()) noexcept {
    return catchToStatus([&] {
        const ZELFunctionTrace trace(where.file_name(), where.line(), name);
        return static_cast<int>(body());
    });
}

inline void traceHandle(const void* handle) {
    ZEL_TRACE_INFO("Handle: ", HexValue(handle));
}

inline void traceInvalidHandle(const void* handle) {
    ZEL_TRACE_INFO("Invalid Handle: ", HexValue(handle));
}

inline void traceCallbackAddress(const void* address) {
    ZEL_TRACE_INFO("Callback func addr: ", HexValue(address));
}

}  // namespace zel
