#include "common/trace.h"

namespace zel {

void ZELFunctionTrace::write(const char* file, unsigned line, uint32_t level) const noexcept {
    ZELTrace::write({file, line, component_, level, name_});
}

std::string formatHexValue(std::string_view label, uint64_t value) {
    std::string text(label.size() + 2 * sizeof value, '0');
    label.copy(text.data(), label.size());
    writeHex(value, std::span(text).subspan(label.size()));
    return text;
}

std::string formatHexValue(std::string_view label, const void* address) {
    return formatHexValue(label, reinterpret_cast<uintptr_t>(address));
}

}  // namespace zel
