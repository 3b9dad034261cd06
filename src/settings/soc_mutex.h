#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace zel {

/// Serialises the calls on one socket. Its holder may lock it again. An inert one (`ZEL_USE_SOC_MUTEX` off) does
/// nothing at all.
class ZELSSLSOCMutex {
public:
    explicit ZELSSLSOCMutex(bool inert) : inert_(inert) {}

    /// Whether every call on the socket holds this mutex whenever it touches the connection. Then a lock inside the
    /// connection that only such calls take would repeat this one.
    bool serialisesCalls() const { return !inert_; }

    void lock() {
        if (inert_) return;
        if (!heldByThisThread()) acquire();
        ++depth_;
    }
    void unlock() {
        if (!inert_ && --depth_ == 0) release();
    }

    /// Lets the mutex go, however often this thread holds it, while it waits for a thread that may want it. The
    /// result is for `relock`.
    [[nodiscard]] unsigned unlockFully() {
        if (inert_ || !heldByThisThread()) return 0;
        const unsigned depth = depth_;
        depth_ = 0;
        release();
        return depth;
    }
    void relock(unsigned depth) {
        if (depth == 0) return;
        acquire();
        depth_ = depth;
    }

    /// The same, while this thread waits in the transport, where a closer waits for it.
    [[nodiscard]] unsigned releaseForIO() {
        if (inert_ || !heldByThisThread()) return 0;
        ++d_ioWaiters;
        return unlockFully();
    }
    void reacquireAfterIO(unsigned depth) {
        if (depth == 0) return;
        relock(depth);
        --d_ioWaiters;
    }
    /// Whether a thread is between the two calls above. Ask with the mutex held.
    bool hasIOWaiters() const { return d_ioWaiters != 0; }

private:
    bool heldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    void acquire() {
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void release() {
        owner_.store({}, std::memory_order_relaxed);
        mutex_.unlock();
    }

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_;
    unsigned depth_ = 0;
    int d_ioWaiters = 0;
    const bool inert_;
};

/// Takes the mutex of an object inside a socket, unless the socket mutex serialises the calls and so keeps them apart
/// already. It may be let go and taken again within its scope.
class InnerLock {
public:
    InnerLock(std::mutex& mutex, bool needed) : mutex_(needed ? &mutex : nullptr) { lock(); }
    ~InnerLock() { unlock(); }
    InnerLock(const InnerLock&) = delete;
    InnerLock& operator=(const InnerLock&) = delete;

    void lock() {
        if (mutex_) mutex_->lock();
    }
    void unlock() {
        if (mutex_) mutex_->unlock();
    }

private:
    std::mutex* const mutex_;
};

/// Lets the socket mutex go for a scope that calls the application's transport, if `release` says so.
class ReleasedForIO {
public:
    ReleasedForIO(ZELSSLSOCMutex& mutex, bool release) : mutex_(mutex), depth_(release ? mutex.releaseForIO() : 0) {}
    ~ReleasedForIO() { mutex_.reacquireAfterIO(depth_); }
    ReleasedForIO(const ReleasedForIO&) = delete;
    ReleasedForIO& operator=(const ReleasedForIO&) = delete;

private:
    ZELSSLSOCMutex& mutex_;
    unsigned depth_;
};

}  // namespace zel
