#include "settings/default_callbacks.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "common/trace.h"

namespace zel {
namespace {

constexpr int kReadinessWaitMilliseconds = 90'000;

bool isTransient(int error) {
    return error == EINTR || error == EAGAIN || error == EINPROGRESS;
}

/// The events that `poll` reports; 0, with `errno` set, when it fails or the wait runs out.
int awaitEvents(int fd, short wanted) {
    ZEL_TRACE_FUNCTION("isSocketReady");
    for (;;) {
        pollfd descriptor{fd, wanted, 0};
        const int count = poll(&descriptor, 1, kReadinessWaitMilliseconds);
        if (count > 0) return descriptor.revents;
        if (count == 0) errno = ETIMEDOUT;
        if (count < 0) ZEL_TRACE_ERROR("poll errCode ", errno);
        if (!isTransient(errno)) return 0;
    }
}

template <class Move>
int moveWhenReady(int fd, short wanted, const char* name, Move move) {
    while (const int events = awaitEvents(fd, wanted)) {
        // After a hang-up or an error the call itself says what has happened.
        const auto count = static_cast<int>(move());
        if (count >= 0) return count;
        ZEL_TRACE_ERROR(name, " errCode ", errno);
        if (!isTransient(errno)) break;
        if ((events & wanted) == 0) {
            errno = EIO;
            break;
        }
    }
    return -1;
}

ssize_t receive(int fd, void* buffer, int length) {
    return recv(fd, buffer, static_cast<size_t>(length), 0);
}

/// A peer that has closed must not kill the process with SIGPIPE.
ssize_t transmit(int fd, const void* buffer, int length) {
    return send(fd, buffer, static_cast<size_t>(length), MSG_NOSIGNAL);
}

}  // namespace

int defREAD(int fd, void* buffer, int length, void*) {
    ZEL_TRACE_FUNCTION("defREAD");
    return static_cast<int>(receive(fd, buffer, length));
}

int defWRITE(int fd, const void* buffer, int length, void*) {
    ZEL_TRACE_FUNCTION("defWRITE");
    return static_cast<int>(transmit(fd, buffer, length));
}

int defREAD_VKN(int fd, void* buffer, int length, void*) {
    ZEL_TRACE_FUNCTION("defREAD_VKN");
    return moveWhenReady(fd, POLLIN, "recv", [&] { return receive(fd, buffer, length); });
}

int defWRITE_VKN(int fd, const void* buffer, int length, void*) {
    ZEL_TRACE_FUNCTION("defWRITE_VKN");
    return moveWhenReady(fd, POLLOUT, "send", [&] { return transmit(fd, buffer, length); });
}

}  // namespace zel
