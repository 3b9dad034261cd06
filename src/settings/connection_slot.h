#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "settings/soc_mutex.h"

namespace zel {

struct SSLHandle;

/// A socket's reference to its connection. A failing call may drop it while another is at work: so a call takes a
/// `hold` once, and works with that. Where the socket mutex serialises the calls, each holds it for `hold` and `reset`,
/// and the slot needs no lock of its own; with `ZEL_USE_SOC_MUTEX` off nothing else keeps the two apart.
class ConnectionSlot {
public:
    explicit ConnectionSlot(bool callsSerialised) : locks_(!callsSerialised) {}

    /// Null if there is no connection.
    std::shared_ptr<SSLHandle> hold() const {
        const InnerLock lock(mutex_, locks_);
        return connection_;
    }
    /// For a caller that has a hold: whether its connection is still the socket's.
    SSLHandle* get() const { return address_.load(std::memory_order_relaxed); }

    /// Only for a caller that no other call on the socket can meet.
    SSLHandle& operator*() const { return *get(); }
    SSLHandle* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

    /// The one before is let go outside the lock.
    void reset(std::shared_ptr<SSLHandle> connection = nullptr) {
        const InnerLock lock(mutex_, locks_);
        connection_.swap(connection);
        address_.store(connection_.get(), std::memory_order_relaxed);
    }

private:
    const bool locks_;
    mutable std::mutex mutex_;
    std::shared_ptr<SSLHandle> connection_;
    std::atomic<SSLHandle*> address_ = nullptr;
};

}  // namespace zel
