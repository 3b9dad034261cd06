#include "settings/closed_socket_queue.h"

#include "common/trace.h"
#include "platform/base/clock.h"

namespace zel {

void ZELSSLSocHandleQueue::push(std::shared_ptr<ZELSSLSocHandle> socket) noexcept {
    const int64_t now = monotonicMilliseconds();
    try {
        const std::lock_guard lock(d_mutex);
        d_entries.push_back({std::move(socket), now});
    } catch (const std::bad_alloc&) {  // Ignored: the socket goes at once, and the close still succeeds.
    }
}

void ZELSSLSocHandleQueue::removeAged() {
    const int64_t now = monotonicMilliseconds();
    for (;;) {
        std::shared_ptr<ZELSSLSocHandle> aged;  // Destroyed after the lock is let go.
        std::unique_lock lock(d_mutex, std::try_to_lock);
        if (!lock || d_entries.empty() || d_entries.front().closeTime >= now) return;
        aged = std::move(d_entries.front().handle);
        d_entries.pop_front();
        lock.unlock();
        ZEL_TRACE_INFO("delete aged handle");
    }
}

void ZELSSLSocHandleQueue::clear() {
    const std::lock_guard lock(d_mutex);
    d_entries.clear();
}

}  // namespace zel
