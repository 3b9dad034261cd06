#pragma once

#include "platform/base/bytes.h"

namespace zel {

/// All ones for true, all zeros for false: a truth value that is combined and applied without branching.
using Mask = size_t;

/// Hides a value from the optimiser, which might otherwise turn mask arithmetic back into a branch.
inline size_t valueBarrier(size_t value) {
    asm("" : "+r"(value));
    return value;
}

inline Mask maskIfTopBit(size_t value) {
    return valueBarrier(0 - (value >> (8 * sizeof value - 1)));
}
inline Mask maskIfZero(size_t value) {
    return maskIfTopBit(~value & (value - 1));
}
inline Mask maskIfEqual(size_t a, size_t b) {
    return maskIfZero(a ^ b);
}
/// Both values must be below half the range of `size_t`, as every length is.
inline Mask maskIfLess(size_t a, size_t b) {
    return maskIfTopBit(a - b);
}
inline size_t selectByMask(Mask mask, size_t ifSet, size_t ifClear) {
    return (mask & ifSet) | (~mask & ifClear);
}

/// True when both hold the same bytes. The time taken depends on the lengths alone.
inline bool zelsslConstTimeCompare(ByteView a, ByteView b) {
    if (a.size() != b.size()) return false;
    size_t difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference = valueBarrier(difference | (a[i] ^ b[i]));
    return difference == 0;
}

}  // namespace zel
