#include "connection/callback_io.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "common/trace.h"
#include "settings/soc_handle.h"

namespace zel {
namespace {

using Clock = std::chrono::steady_clock;

/// What differs between reading and writing.
struct Direction {
    bool writing;
    const char* function;
    const char* verb;
    const char* closedText;
    Error event;
};
constexpr Direction kReading{false, "S_Read()", "read", "nb == 0 , peer closed connection", Error::WantRead};
constexpr Direction kWriting{true, "S_Write()", "write", "nb == 0, Peer closed connection", Error::WantWrite};

constexpr int kFailed = -1;
constexpr int kDescriptorLimit = 1024;
/// The callback is tried again at least this often: it may know better than the descriptor.
constexpr uint64_t kLongestWaitMilliseconds = 1000;

/// The last answer of the callback.
struct Stop {
    int answer = 0;
    int error = 0;

    bool isBlocked() const { return Result::fromCode(answer) == Error::WouldBlock || (answer < 0 && error == EAGAIN); }
};

/// Calls the callback until all of `length` from `position` on has moved or it stops, with the mutex let go if the
/// settings say so. `call(fd, position, count, userData)` is the callback.
template <class Call>
[[gnu::always_inline]] inline Stop callWhileMoving(ZELSSLSocHandle& socket, const Direction& direction, bool classic,
                                                   size_t length, size_t& movedTo, const Call& call) {
    const int fd = socket.d_fd;
    void* const userData = socket.userData();
    const bool releases = socket.d_settings.d_useSessionProtectionIO;
    if (releases) ZEL_TRACE_INFO("Protected IO and retain mutex modes activated within ", direction.function);
    const ReleasedForIO released(socket.d_socMutex, releases);
    // Counted here, where the callback cannot change it behind the compiler's back, and handed back at every stop.
    size_t position = movedTo;
    const auto stopAt = [&](Stop stop) {
        movedTo = position;
        return stop;
    };
    int* const error = &errno;
    while (position < length) {
        const int wanted = static_cast<int>(length - position);
        int answer = 0;
        *error = 0;
        try {
            answer = call(fd, position, wanted, userData);
        } catch (...) {
            if (!classic) ZEL_TRACE_INFO("Exception from ", direction.verb, " callback caught");
            answer = kFailed;
        }
        if (answer <= 0) return stopAt({answer, *error});
        if (answer > wanted) return stopAt({kFailed});
        position += static_cast<size_t>(answer);
        if (!classic) ZEL_TRACE(kTraceMessages, direction.verb, ' ', answer, " bytes");
        if (classic && !direction.writing) ZEL_TRACE_INFO("read ", answer, " bytes\n");
    }
    return stopAt({});
}

[[gnu::cold]] Result connectionLost(bool classic) {
    ZEL_TRACE_FIRST_FAILURE("Unexpected");
    if (!classic) ZEL_TRACE_ERROR("bad state");
    return Error::InvalidState;
}

[[gnu::cold]] Result failure(const Direction& direction, bool classic, Stop stop) {
    if (stop.answer == 0) {
        ZEL_TRACE_ERROR(direction.closedText);
        return Error::SocketClosed;
    }
    if (classic) {
        ZEL_TRACE_ERROR("error in ", direction.function, " with return code ", stop.error);
    } else {
        ZEL_TRACE(kTraceMessages, "IOError nb = ", stop.answer);
        ZEL_TRACE_ERROR("errCode ", stop.error);
    }
    return Error::Io;
}

bool usesEvents(const ZELSSLSocHandle& socket) {
    return socket.d_env.d_useIoEvents || socket.d_env.d_useIoEventsHandshake;
}

/// A blocked transport with neither a time-out nor a would-block handler to wait for it.
[[gnu::cold]] Result giveUp(const ZELSSLSocHandle& socket, const Direction& direction, bool classic) {
    if (!classic) {
        ZEL_TRACE_ERROR("incomplete ", direction.verb);
        return direction.event;
    }
    ZEL_TRACE_ERROR("returning DRAV_ERROR_WOULD_BLOCK");
    return usesEvents(socket) ? direction.event : Error::WouldBlock;
}

/// One request of the classic style to move a number of bytes, where the socket has a time-out or a would-block handler
/// to wait with.
class Request {
public:
    Request(ZELSSLSocHandle& socket, const Direction& direction, size_t length, size_t& position)
        : socket_(socket),
          settings_(socket.d_settings),
          connection_(socket.d_sslHandle.get()),
          direction_(direction),
          length_(length),
          first_(position),
          position_(position) {
        if (settings_.d_skioTimeout != 0) started_ = Clock::now();
        // The handler has always been given a start time that lies one second back.
        if (settings_.d_ioWouldBlock) startTime_ = std::time(nullptr) - 1;
    }

    template <class Call>
    Result run(const Call& call) {
        while (position_ < length_) {
            const Stop stop = callWhileMoving(socket_, direction_, kClassic, length_, position_, call);
            ZEL_TRY(checkConnection());
            if (position_ == length_) break;
            if (!stop.isBlocked()) return failure(direction_, kClassic, stop);
            ZEL_TRY(waitOrGiveUp());
        }
        return {};
    }

private:
    static constexpr bool kClassic = true;

    Result checkConnection() const {
        return socket_.d_sslHandle.get() == connection_ ? Result() : connectionLost(kClassic);
    }

    /// Success means: try again. A callback may have changed the settings meanwhile.
    Result waitOrGiveUp() {
        if (settings_.d_skioTimeout != 0) return S_IOWouldBlock();
        if (settings_.d_ioWouldBlock) return askHandler();
        return giveUp(socket_, direction_, kClassic);
    }

    Result S_IOWouldBlock() {
        ZEL_TRACE_INFO("skwouldblock_timeout");
        const int fd = socket_.d_fd;
        if (fd < 0 || fd >= kDescriptorLimit) {
            ZEL_TRACE_INFO("FD: ", fd, " is greater than ", kDescriptorLimit, "\nFD: ", fd, " is less than 0\n");
            return Error::Io;
        }
        ZEL_TRACE_FUNCTION("S_IOWouldBlock");
        const auto elapsed = static_cast<uint64_t>((Clock::now() - started_) / std::chrono::milliseconds(1));
        if (elapsed >= settings_.d_skioTimeout) {
            if (direction_.writing) ZEL_TRACE_INFO("rc: ", kFailed, '\n');
            return !direction_.writing && usesEvents(socket_) ? Error::WantRead : Error::Io;
        }
        const auto wait = static_cast<int>(std::min(settings_.d_skioTimeout - elapsed, kLongestWaitMilliseconds));
        {
            const ReleasedForIO released(socket_.d_socMutex, settings_.d_useSessionProtectionIO);
            pollfd descriptor{fd, static_cast<short>(direction_.writing ? POLLOUT : POLLIN), 0};
            poll(&descriptor, 1, wait);
        }
        return checkConnection();
    }

    Result askHandler() {
        ZEL_TRACE_INFO("skwouldblock");
        const zel_would_block_callback handler = settings_.d_ioWouldBlock;
        const int fd = socket_.d_fd;
        int answer = kFailed;
        try {
            const ReleasedForIO released(socket_.d_socMutex, settings_.d_useSessionProtectionIO);
            answer = handler(&socket_, fd, direction_.writing, startTime_, static_cast<int>(length_ - first_),
                             static_cast<int>(position_ - first_));
        } catch (...) {
            answer = kFailed;
        }
        ZEL_TRY(checkConnection());
        if (answer >= 0) return {};
        if (direction_.writing)
            ZEL_TRACE_INFO("rc: ", answer, '\n');
        else
            ZEL_TRACE_ERROR("skwouldblock bad");
        // As an internal code, -1 would say "no ciphers".
        return answer == kFailed ? Result(Error::Io) : Result::fromCode(answer);
    }

    ZELSSLSocHandle& socket_;
    const ZELSSLConnSettings& settings_;
    const SSLHandle* const connection_;
    const Direction& direction_;
    const size_t length_;
    const size_t first_;
    size_t& position_;
    Clock::time_point started_;
    std::time_t startTime_ = 0;
};

/// Moves the bytes. Where nothing is to be waited for, as is usual, the callback has one go at it, and a stop short of
/// the end is the answer; otherwise a `Request` keeps the clock.
template <class Call>
Result moveThroughCallback(ZELSSLSocHandle& socket, const Direction& direction, TransportStyle style, size_t length,
                           size_t& position, const Call& call) {
    const bool classic = style == TransportStyle::Classic;
    const ZELSSLConnSettings& settings = socket.d_settings;
    if (classic && (settings.d_skioTimeout != 0 || settings.d_ioWouldBlock)) [[unlikely]]
        return Request(socket, direction, length, position).run(call);
    if (position >= length) return {};
    const SSLHandle* const connection = socket.d_sslHandle.get();
    const Stop stop = callWhileMoving(socket, direction, classic, length, position, call);
    if (socket.d_sslHandle.get() != connection) [[unlikely]]
        return connectionLost(classic);
    if (position == length) [[likely]]
        return {};
    return stop.isBlocked() ? giveUp(socket, direction, classic) : failure(direction, classic, stop);
}

}  // namespace

Result readThroughCallback(ZELSSLSocHandle& socket, MutableByteView bytes, size_t& position, TransportStyle style) {
    const zel_read_callback read = socket.d_settings.d_ioRead;
    return moveThroughCallback(
        socket, kReading, style, bytes.size(), position,
        [=](int fd, size_t offset, int count, void* userData) { return read(fd, &bytes[offset], count, userData); });
}

Result writeThroughCallback(ZELSSLSocHandle& socket, ByteView bytes, size_t& position, TransportStyle style) {
    const zel_write_callback write = socket.d_settings.d_ioWrite;
    return moveThroughCallback(
        socket, kWriting, style, bytes.size(), position,
        [=](int fd, size_t offset, int count, void* userData) { return write(fd, &bytes[offset], count, userData); });
}

}  // namespace zel
