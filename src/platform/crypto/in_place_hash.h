#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/crypto/algorithms.h"

// For the platform layer only.
namespace zel {

/// libcrypto's own routines for a hash, which its default provider wraps, over a state that lives wherever the caller
/// keeps it, so that copying the state is copying its bytes. libcrypto 3.0's providers copy a state only into a
/// context that they allocate.
struct InPlaceHash {
    size_t stateSize;
    int (*init)(void* state);
    int (*update)(void* state, const void* data, size_t size);
    int (*finish)(uint8_t* out, void* state);
};

/// Null for a hash that has none here.
const InPlaceHash* inPlaceHash(HashAlgorithm hash);

}  // namespace zel
