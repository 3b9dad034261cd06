#include "common/trace.h"

namespace zel {

void ZELFunctionTrace::write(const char* file, unsigned line, uint32_t level) const noexcept {
    const std::string_view name = length_ == kUnmeasured ? std::string_view(name_) : std::string_view(name_, length_);
    ZELTrace::writeWanted(file, line, component_, level, name);
}

}  // namespace zel
