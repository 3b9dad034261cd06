#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace zel {

/// Serialises the calls on one socket. Its holder may lock it again. An inert one (`ZEL_USE_SOC_MUTEX` off) does
/// nothing at all.
///
/// A data call takes it once, and lets it go and takes it again around each call of the application's transport, so
/// that one side of the connection can run while the other waits there. So it is one word that is swapped, and only a
/// thread that finds it taken asks the kernel to wait.
class ZELSSLSOCMutex {
public:
    explicit ZELSSLSOCMutex(bool inert) : inert_(inert) {}

    /// Whether every call on the socket holds this mutex whenever it touches the connection. Then a lock inside the
    /// connection that only such calls take would repeat this one.
    bool serialisesCalls() const { return !inert_; }

    void lock() {
        if (inert_) return;
        const std::thread::id self = std::this_thread::get_id();
        if (!heldBy(self)) acquire(self);
        ++depth_;
    }
    void unlock() {
        if (!inert_ && --depth_ == 0) release();
    }

    /// Lets the mutex go, however often this thread holds it, while it waits for a thread that may want it. The
    /// result is for `relock`.
    [[nodiscard]] unsigned unlockFully() {
        if (inert_ || !heldBy(std::this_thread::get_id())) return 0;
        return releaseFully();
    }
    void relock(unsigned depth, std::thread::id self = std::this_thread::get_id()) {
        if (depth == 0) return;
        acquire(self);
        depth_ = depth;
    }

    /// The same, while the thread `self` waits in the transport, where a closer waits for it.
    [[nodiscard]] unsigned releaseForIO(std::thread::id self) {
        if (inert_ || !heldBy(self)) return 0;
        ++d_ioWaiters;
        return releaseFully();
    }
    void reacquireAfterIO(unsigned depth, std::thread::id self) {
        if (depth == 0) return;
        relock(depth, self);
        --d_ioWaiters;
    }
    /// Whether a thread is between the two calls above. Ask with the mutex held.
    bool hasIOWaiters() const { return d_ioWaiters != 0; }

private:
    enum State : int { Free, Held, HeldWithSleepers };

    bool heldBy(std::thread::id thread) const { return owner_.load(std::memory_order_relaxed) == thread; }
    void acquire(std::thread::id self) {
        State expected = Free;
        if (!state_.compare_exchange_strong(expected, Held, std::memory_order_acquire)) [[unlikely]] {
            // Who takes it this way cannot know whether others sleep still, and so wakes one when it leaves.
            while (state_.exchange(HeldWithSleepers, std::memory_order_acquire) != Free)
                state_.wait(HeldWithSleepers, std::memory_order_relaxed);
        }
        owner_.store(self, std::memory_order_relaxed);
    }
    unsigned releaseFully() {
        const unsigned depth = depth_;
        depth_ = 0;
        release();
        return depth;
    }
    void release() {
        owner_.store({}, std::memory_order_relaxed);
        if (state_.exchange(Free, std::memory_order_release) == HeldWithSleepers) state_.notify_one();
    }

    std::atomic<State> state_ = Free;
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

/// Lets the socket mutex go for a scope that calls the application's transport, if `release` says so. A callback may
/// block for as long as the peer likes, and meanwhile the other side of the connection, and the close, must get in.
class ReleasedForIO {
public:
    ReleasedForIO(ZELSSLSOCMutex& mutex, bool release) : mutex_(mutex) {
        // The thread is looked up once for both ends, and not at all where nothing is let go.
        if (release && mutex.serialisesCalls()) {
            self_ = std::this_thread::get_id();
            depth_ = mutex.releaseForIO(self_);
        }
    }
    ~ReleasedForIO() { mutex_.reacquireAfterIO(depth_, self_); }
    ReleasedForIO(const ReleasedForIO&) = delete;
    ReleasedForIO& operator=(const ReleasedForIO&) = delete;

private:
    ZELSSLSOCMutex& mutex_;
    std::thread::id self_;
    unsigned depth_ = 0;
};

}  // namespace zel
