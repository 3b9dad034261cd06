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

/// One request to move a number of bytes.
class Request {
public:
    Request(ZELSSLSocHandle& socket, const Direction& direction, TransportStyle style, size_t length, size_t& position)
        : socket_(socket),
          settings_(socket.d_settings),
          connection_(socket.d_sslHandle.get()),
          direction_(direction),
          classic_(style == TransportStyle::Classic),
          length_(length),
          first_(position),
          position_(position) {
        if (settings_.d_skioTimeout != 0) started_ = Clock::now();
        // The handler has always been given a start time that lies one second back.
        if (settings_.d_ioWouldBlock) startTime_ = std::time(nullptr) - 1;
    }

    /// `call(fd, position, count, userData)` is the callback.
    template <class Call>
    Result run(const Call& call) {
        while (position_ < length_) {
            const Stop stop = callWhileMoving(call);
            ZEL_TRY(checkConnection());
            if (position_ == length_) break;
            if (!stop.isBlocked()) return failure(stop);
            ZEL_TRY(waitOrGiveUp());
        }
        return {};
    }

private:
    /// The last answer of the callback.
    struct Stop {
        int answer = 0;
        int error = 0;

        bool isBlocked() const {
            return Result::fromCode(answer) == Error::WouldBlock || (answer < 0 && error == EAGAIN);
        }
    };

    template <class Call>
    Stop callWhileMoving(const Call& call) {
        const int fd = socket_.d_fd;
        void* const userData = socket_.userData();
        const bool releases = settings_.d_useSessionProtectionIO;
        if (releases) ZEL_TRACE_INFO("Protected IO and retain mutex modes activated within ", direction_.function);
        const ReleasedForIO released(socket_.d_socMutex, releases);
        // Counted here, where the callback cannot change it behind the compiler's back, and handed back at every stop.
        size_t position = position_;
        const auto stopAt = [&](Stop stop) {
            position_ = position;
            return stop;
        };
        while (position < length_) {
            const int wanted = static_cast<int>(length_ - position);
            int answer = 0;
            errno = 0;
            try {
                answer = call(fd, position, wanted, userData);
            } catch (...) {
                if (!classic_) ZEL_TRACE_INFO("Exception from ", direction_.verb, " callback caught");
                answer = kFailed;
            }
            if (answer <= 0) return stopAt({answer, errno});
            if (answer > wanted) return stopAt({kFailed});
            position += static_cast<size_t>(answer);
            if (!classic_) ZEL_TRACE(kTraceMessages, direction_.verb, ' ', answer, " bytes");
            if (classic_ && !direction_.writing) ZEL_TRACE_INFO("read ", answer, " bytes\n");
        }
        return stopAt({});
    }

    Result checkConnection() const {
        if (socket_.d_sslHandle.get() == connection_) return {};
        ZEL_TRACE_FIRST_FAILURE("Unexpected");
        if (!classic_) ZEL_TRACE_ERROR("bad state");
        return Error::InvalidState;
    }

    Result failure(Stop stop) const {
        if (stop.answer == 0) {
            ZEL_TRACE_ERROR(direction_.closedText);
            return Error::SocketClosed;
        }
        if (classic_) {
            ZEL_TRACE_ERROR("error in ", direction_.function, " with return code ", stop.error);
        } else {
            ZEL_TRACE(kTraceMessages, "IOError nb = ", stop.answer);
            ZEL_TRACE_ERROR("errCode ", stop.error);
        }
        return Error::Io;
    }

    bool usesEvents() const { return socket_.d_env.d_useIoEvents || socket_.d_env.d_useIoEventsHandshake; }

    /// Success means: try again.
    Result waitOrGiveUp() {
        if (!classic_) {
            ZEL_TRACE_ERROR("incomplete ", direction_.verb);
            return direction_.event;
        }
        if (settings_.d_skioTimeout != 0) return S_IOWouldBlock();
        if (settings_.d_ioWouldBlock) return askHandler();
        ZEL_TRACE_ERROR("returning DRAV_ERROR_WOULD_BLOCK");
        return usesEvents() ? direction_.event : Error::WouldBlock;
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
            return !direction_.writing && usesEvents() ? Error::WantRead : Error::Io;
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
    const bool classic_;
    const size_t length_;
    const size_t first_;
    size_t& position_;
    Clock::time_point started_;
    std::time_t startTime_ = 0;
};

}  // namespace

Result readThroughCallback(ZELSSLSocHandle& socket, MutableByteView bytes, size_t& position, TransportStyle style) {
    const zel_read_callback read = socket.d_settings.d_ioRead;
    return Request(socket, kReading, style, bytes.size(), position)
        .run([=](int fd, size_t offset, int count, void* userData) {
            return read(fd, &bytes[offset], count, userData);
        });
}

Result writeThroughCallback(ZELSSLSocHandle& socket, ByteView bytes, size_t& position, TransportStyle style) {
    const zel_write_callback write = socket.d_settings.d_ioWrite;
    return Request(socket, kWriting, style, bytes.size(), position)
        .run([=](int fd, size_t offset, int count, void* userData) {
            return write(fd, &bytes[offset], count, userData);
        });
}

}  // namespace zel
