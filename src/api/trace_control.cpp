/*
 * Starts and stops the trace of the whole process. `traceStarted`, read and changed under
 * `controlMutex`, lets a start through only while it is clear and a stop only while it is set. A
 * start that fails leaves it clear, so another can be tried.
 */
#include "api/trace_control.h"

#include <mutex>

#include "api/call_frame.h"

namespace zel {
namespace {

std::mutex controlMutex;
bool traceStarted = false;

}  // namespace

void traceTurnOnEnv() {
    const std::lock_guard lock(controlMutex);
    if (!traceStarted) traceStarted = ZELTrace::turnOnEnv("ZEL_TRACE_FILE");
}

}  // namespace zel

using namespace zel;

int zel_start_trace(const char* file, unsigned components, unsigned levels) {
    return zel_start_trace_ext(file, 0, components, levels, ZELTrace::kDefaultFileSize, ZELTrace::kDefaultFileCount);
}

int zel_start_trace_ext(const char* file, unsigned options, unsigned components, unsigned levels, uint64_t fileSize,
                        uint64_t fileCount) {
    return catchToStatus([&] {
        // Without a file this only replaces the filter, whether or not the trace is running, and
        // reports `ZEL_OK` instead of a trace status.
        if (!file) {
            ZELTrace::setFilter(components, levels);
            return ZEL_OK;
        }
        const std::lock_guard lock(controlMutex);
        if (traceStarted) return ZEL_TRACE_ALREADY_STARTED;
        traceStarted = ZELTrace::turnOn(options, components, levels, file, fileSize, fileCount);
        return traceStarted ? ZEL_TRACE_STARTED : ZEL_TRACE_OPEN_FAILED;
    });
}

int zel_stop_trace() {
    return catchToStatus([] {
        const std::lock_guard lock(controlMutex);
        if (!traceStarted) return ZEL_TRACE_NOT_STARTED;
        ZELTrace::turnOff();
        traceStarted = false;
        return ZEL_TRACE_STOPPED;
    });
}
