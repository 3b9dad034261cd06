#pragma once

#include <array>
#include <cstdint>

#include "platform/base/bytes.h"

namespace zel {

class CryptoLibrary;

/// Straight from libcrypto's generator.
void drawRandom(const CryptoLibrary& library, MutableByteView out);

/// Serves one thread's small requests from a larger one, because each call into libcrypto's generator takes a shared
/// lock and makes a system call. Bytes are wiped as they leave, and the rest when the reserve goes.
class RandomReserve {
public:
    static constexpr size_t kMaxRequest = 64;

    RandomReserve() = default;
    RandomReserve(const RandomReserve&) = delete;
    RandomReserve& operator=(const RandomReserve&) = delete;
    ~RandomReserve() { clear(); }

    void take(const CryptoLibrary& library, MutableByteView out);
    /// Forgets the bytes that are left, as a forked child must.
    void clear() noexcept;

    /// This thread's reserve; null once the thread has begun to end, when requests go to libcrypto directly.
    static RandomReserve* ofThisThread();

private:
    std::array<uint8_t, 1024> bytes_{};
    size_t available_ = 0;
};

}  // namespace zel
