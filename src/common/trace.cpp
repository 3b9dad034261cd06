/*
 * Writes the entry and exit records of traced functions. One path relies on its caller having
 * tested the level, the other tests each level itself.
 */
#include "common/trace.h"

namespace zel {

void ZELFunctionTrace::write(const char* file, unsigned line, uint32_t level, const char* name, uint32_t length,
                             uint32_t component) noexcept {
    const std::string_view text = length == kUnmeasured ? std::string_view(name) : std::string_view(name, length);
    ZELTrace::writeWanted(file, line, component, level, text);
}

void writeLeafFunctionTrace(const char* file, unsigned line, std::string_view name) noexcept {
    // The macro's test passes if either level is on, so each is tested again here.
    if (ZELTrace::wants(kTraceComponent, kTraceEntry))
        ZELTrace::writeWanted(file, line, kTraceComponent, kTraceEntry, name);
    if (ZELTrace::wants(kTraceComponent, kTraceExit))
        ZELTrace::writeWanted(nullptr, 0, kTraceComponent, kTraceExit, name);
}

}  // namespace zel
