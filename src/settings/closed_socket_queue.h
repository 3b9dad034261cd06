#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace zel {

struct ZELSSLSocHandle;

/// Keeps closed sockets a moment longer, so that a call which races the close meets a closed handle, not freed memory.
class ZELSSLSocHandleQueue {
public:
    void push(std::shared_ptr<ZELSSLSocHandle> socket) noexcept;
    /// Drops the sockets that were closed in an earlier millisecond, unless another thread is at it.
    void removeAged();
    void clear();

private:
    struct Entry {
        std::shared_ptr<ZELSSLSocHandle> handle;
        int64_t closeTime;
    };

    std::mutex d_mutex;
    std::deque<Entry> d_entries;
};

}  // namespace zel
