/*
 * Clears memory through `explicit_bzero`, for the wiping allocator among others.
 */
#include "platform/base/bytes.h"

#include <cstring>

namespace zel {

void wipe(void* data, size_t size) noexcept {
    // An empty view may carry a null pointer, which is not passed on.
    if (size != 0) explicit_bzero(data, size);
}

}  // namespace zel
