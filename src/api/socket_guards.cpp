#include "api/socket_guards.h"

#include "common/trace.h"
#include "platform/base/clock.h"

namespace zel {
namespace {

/// A reference that keeps the socket alive. Unlike `weak_from_this().lock()`, this touches only the use count, and
/// does not copy the weak reference (two more atomic updates of the weak count on every call).
std::shared_ptr<ZELSSLSocHandle> holdSocket(ZELSSLSocHandle& socket) {
    try {
        return socket.shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        throw ZELSSLException(ZEL_INVALID_HANDLE, "handle was bad");
    }
}

}  // namespace

ZELSSLSOCLocker::ZELSSLSOCLocker(ZELSSLSocHandle& socket) : socket_(holdSocket(socket)) {
    if (socket.d_mutexRetired.load(std::memory_order_acquire))
        throw ZELSSLException(ZEL_INVALID_STATE, "mutex invalid");
    if (!asSocket(&socket)) throw ZELSSLException(ZEL_INVALID_HANDLE, "handle was bad");
    socket.d_socMutex.lock();
    if (asSocket(&socket)) return;
    socket.d_socMutex.unlock();
    throw ZELSSLException(ZEL_INVALID_HANDLE, "handle went bad");
}

ZELSSLSOCLocker::~ZELSSLSOCLocker() {
    if (closing_) socket_->d_mutexRetired.store(true, std::memory_order_release);
    socket_->d_socMutex.unlock();
}

void ZELSSLSOCLocker::invalidateHandle() {
    socket_->invalidate();
    closing_ = true;
}

bool ZELSSLSOCLocker::wantCloseLock(int msecTimeout) {
    ZEL_TRACE_FUNCTION("ZELSSLSOCLocker::wantCloseLock");
    constexpr int kPollMilliseconds = 100;
    ZELSSLSOCMutex& mutex = socket_->d_socMutex;
    if (!mutex.hasIOWaiters()) return true;
    if (msecTimeout < 0) {
        ZEL_TRACE_INFO("msecTimeout == no wait");
        return false;
    }

    const bool forEver = msecTimeout == 0;
    ZEL_TRACE_INFO(forEver ? "msecTimeout == wait infinite" : "msecTimeout == num millisec");
    for (int tries = std::max(1, msecTimeout / kPollMilliseconds); forEver || tries-- > 0;) {
        if (!mutex.hasIOWaiters()) return true;
        mutex.unlock();
        sleepMilliseconds(kPollMilliseconds);
        mutex.lock();
        // A second closer may have been waiting too.
        if (!asSocket(socket_.get())) throw ZELSSLException(ZEL_INVALID_HANDLE, "handle went bad");
    }
    return false;
}

}  // namespace zel
