#include "common/trace.h"

namespace zel {

void ZELFunctionTrace::write(const char* file, unsigned line, uint32_t level) const noexcept {
    ZELTrace::write({file, line, component_, level, name_});
}

std::string formatHexValue(std::string_view label, uint64_t value) {
    return concat(label, toHex(value, 2 * sizeof value));
}

std::string formatHexValue(std::string_view label, const void* address) {
    return formatHexValue(label, reinterpret_cast<uintptr_t>(address));
}

}  // namespace zel
