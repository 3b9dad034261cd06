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
    // For the address sanitizer: the stack of the side that is not running, and where each side's fake stack waits
    // while the other runs. Members, not locals: a local whose address is taken gets a frame on the fake stack, and
    // the one of a fiber's last turn would never be given back, so that the frames of one size would soon run out.
    const void* otherStack_;
    size_t otherStackSize_;
    void* outsideFrames_ = nullptr;
    void* insideFrames_ = nullptr;
    bool running_ = false;
    bool finished_ = false;
};

}  // namespace zel::fuzz
