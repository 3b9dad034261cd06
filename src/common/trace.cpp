#include "common/trace.h"

#include <cstring>

namespace zel {

void ZELFunctionTrace::write(const char* file, unsigned line, uint32_t level) const noexcept {
    // The exit record reuses the length that the entry record measured.
    if (length_ == kUnmeasured) length_ = std::strlen(name_);
    ZELTrace::write({file, line, component_, level, {name_, length_}});
}

std::string formatHexValue(std::string_view label, uint64_t value) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text(label.size() + 2 * sizeof value, '0');
    label.copy(text.data(), label.size());
    for (auto digit = text.rbegin(); value != 0; value >>= 4) *digit++ = kDigits[value & 0xF];
    return text;
}

std::string formatHexValue(std::string_view label, const void* address) {
    return formatHexValue(label, reinterpret_cast<uintptr_t>(address));
}

}  // namespace zel
