#pragma once

#include <cstdint>

namespace zel {

/// Milliseconds on a clock that never jumps; only differences mean anything.
int64_t monotonicMilliseconds();
/// Seconds since 1970.
int64_t currentTime();
void sleepMilliseconds(int64_t milliseconds);

}  // namespace zel
