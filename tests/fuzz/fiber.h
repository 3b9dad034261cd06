#pragma once

#include <ucontext.h>

#include <functional>

namespace zel::fuzz {

/// A function that runs by turns with its creator, on a stack of its own. Two blocking handshakes can so meet on one
/// thread, always in the same order. There is one at a time, and it must have finished before it is destroyed.
class Fiber {
public:
    explicit Fiber(std::function<void()> task);

    /// Lets the other side run until it calls this too, or the task ends.
    void yield();
    bool isRunning() const { return running_; }
    bool isFinished() const { return finished_; }

private:
    static void enter();

    std::function<void()> task_;
    ucontext_t outside_{};
    ucontext_t inside_{};
    // The stack of the side that is not running, for the address sanitizer
    const void* otherStack_;
    size_t otherStackSize_;
    bool running_ = false;
    bool finished_ = false;
};

}  // namespace zel::fuzz
