#include "fuzz/fiber.h"

#include <sanitizer/common_interface_defs.h>

namespace zel::fuzz {
namespace {

alignas(4096) char stack[512 * 1024];
Fiber* current = nullptr;
/// The sanitizer's fake stack of the last fiber, for the next. Made afresh for each, it costs more than most inputs:
/// it is mapped, faulted in page by page, and unmapped.
void* fakeStack = nullptr;

}  // namespace

Fiber::Fiber(std::function<void()> task) : task_(std::move(task)), otherStack_(stack), otherStackSize_(sizeof stack) {
    current = this;
    getcontext(&inside_);
    inside_.uc_stack = {.ss_sp = stack, .ss_flags = 0, .ss_size = sizeof stack};
    makecontext(&inside_, enter, 0);
    // Or else the sanitizer would forget all that it knows of this stack at every turn.
    inside_.uc_stack = {};
}

void Fiber::enter() {
    Fiber& self = *current;
    __sanitizer_finish_switch_fiber(fakeStack, &self.otherStack_, &self.otherStackSize_);
    self.task_();
    self.finished_ = true;
    self.yield();
}

void Fiber::yield() {
    if (finished_ && !running_) return;
    void*& frames = running_ ? insideFrames_ : outsideFrames_;
    __sanitizer_start_switch_fiber(finished_ ? &fakeStack : &frames, otherStack_, otherStackSize_);
    running_ = !running_;
    running_ ? swapcontext(&outside_, &inside_) : swapcontext(&inside_, &outside_);
    __sanitizer_finish_switch_fiber(frames, &otherStack_, &otherStackSize_);
}

}  // namespace zel::fuzz
