#pragma once

#include "common/exception.h"
#include "settings/soc_handle.h"

namespace zel {

/// Holds a socket's mutex, and keeps the socket alive, for one exported call. Throws `ZEL_INVALID_STATE` if the socket
/// has been closed, and `ZEL_INVALID_HANDLE` if it was closed while this call waited for it.
///
/// The mutex is the one lock of a data call. It keeps the reading and the writing call apart from each other, from the
/// attribute and other calls, from a validation worker that hands in its verdict and from the close; the connection
/// slot and the transport's queue lean on it.
class ZELSSLSOCLocker {
public:
    explicit ZELSSLSOCLocker(ZELSSLSocHandle& socket);
    ~ZELSSLSOCLocker();
    ZELSSLSOCLocker(const ZELSSLSOCLocker&) = delete;
    ZELSSLSOCLocker& operator=(const ZELSSLSOCLocker&) = delete;

    /// Waits until no other call is inside the transport: for ever if `msecTimeout` is 0, not at all if it is
    /// negative. False if one still is.
    bool wantCloseLock(int msecTimeout);
    /// After a granted close lock: no further call gets in, and once this guard ends no new one finds a mutex.
    void invalidateHandle();

private:
    std::shared_ptr<ZELSSLSocHandle> socket_;
    bool closing_ = false;
};

/// A guard that also takes the socket's reader or writer slot. Throws `ZEL_INVALID_HANDLE` if another call has it.
template <std::atomic<bool> ZELSSLSocHandle::*Slot>
class SlotLocker : public ZELSSLSOCLocker {
public:
    explicit SlotLocker(ZELSSLSocHandle& socket) : ZELSSLSOCLocker(socket), slot_(socket.*Slot) {
        if (take(socket.d_socMutex.serialisesCalls())) throw ZELSSLException(ZEL_INVALID_HANDLE, "handle busy");
    }
    ~SlotLocker() { slot_.store(false, std::memory_order_release); }

private:
    /// Whether another call had it. A socket mutex that serialises the calls is held here and in the destructor, and
    /// so guards the slot: then a test and a store do, without the cost of an atomic exchange.
    bool take(bool guardedByMutex) {
        if (!guardedByMutex) return slot_.exchange(true, std::memory_order_acquire);
        if (slot_.load(std::memory_order_relaxed)) return true;
        slot_.store(true, std::memory_order_relaxed);
        return false;
    }

    std::atomic<bool>& slot_;
};

using ZELSSLSOCReadLocker = SlotLocker<&ZELSSLSocHandle::d_readerInside>;
using ZELSSLSOCWriteLocker = SlotLocker<&ZELSSLSocHandle::d_writerInside>;

}  // namespace zel
