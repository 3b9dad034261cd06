/*
 * Runs datagram traffic on the loopback over plain socket calls. A relay thread waits on two
 * sockets, hands each datagram to the passage and sends whatever comes back through the opposite
 * socket; a mutex guards the last datagrams and the outside address, which callers on other
 * threads share with it. The DTLS end plugs two callbacks into its socket, and these find their
 * end through a pointer kept as user data.
 */
#include "support/udp.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>

namespace zel::test {
namespace {

int readDatagram(void*, int fd, void* buffer, int length, void* userData) {
    UdpEnd& end = **static_cast<UdpEnd**>(userData);
    // Once connected, a receive that runs into the 100 ms limit is tried again until the deadline.
    // Before that, EAGAIN goes back at once as -1, so the caller regains control.
    while (monotonicMilliseconds() < end.deadline) {
        socklen_t size = sizeof end.peer;
        const auto count = recvfrom(fd, buffer, length, 0, reinterpret_cast<sockaddr*>(&end.peer), &size);
        if (count >= 0 || errno != EAGAIN || !end.connected) return static_cast<int>(count);
    }
    return ZEL_DTLS_IO_TIMED_OUT;
}

int writeDatagram(zel_handle, int fd, const void* buffer, int length, void* userData) {
    UdpEnd& end = **static_cast<UdpEnd**>(userData);
    end.largestWritten = std::max(end.largestWritten, length);
    return static_cast<int>(
        sendto(fd, buffer, length, 0, reinterpret_cast<const sockaddr*>(&end.peer), sizeof end.peer));
}

}  // namespace

// `thread_` is declared last and so starts last: `run()` finds the sockets, the passage and the
// mutex already built.
Relay::Relay(int targetPort, Passage passage)
    : outer_(udpSocket(outerPort_)),
      inner_(udpSocket(innerPort_, targetPort)),
      passage_(std::move(passage)),
      thread_([this] { run(); }) {}

Relay::~Relay() {
    // The loop waits at most 20 ms in `poll`, so it soon sees the flag; the join keeps the members
    // alive until then.
    stop_ = true;
    thread_.join();
}

Bytes Relay::lastSent(Side side) {
    const std::lock_guard lock(mutex_);
    return last_[side];
}

void Relay::inject(Side side, ByteView datagram) {
    const std::lock_guard lock(mutex_);
    send(side, datagram);
}

void Relay::run() {
    Bytes buffer(65536);
    pollfd sides[] = {{outer_, POLLIN, 0}, {inner_, POLLIN, 0}};
    while (!stop_) {
        if (poll(sides, 2, 20) <= 0) continue;
        for (const Side from : {Outer, Inner}) {
            if ((sides[from].revents & POLLIN) == 0) continue;
            sockaddr_in source{};
            socklen_t size = sizeof source;
            const auto count =
                recvfrom(sides[from].fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &size);
            if (count < 0) continue;
            const Side to = from == Outer ? Inner : Outer;
            const ByteView datagram = ByteView(buffer).first(static_cast<size_t>(count));
            // Called without the lock, so a passage may itself call `lastSent` or `inject` without
            // deadlock.
            const std::vector<Bytes> out = passage_(to, datagram);
            const std::lock_guard lock(mutex_);
            if (from == Outer) sender_ = source;
            for (const Bytes& each : out) send(to, each);
        }
    }
}

// Callers hold `mutex_`. Until someone has written from outside there is no address to send to,
// and an outward datagram is only recorded.
void Relay::send(Side side, ByteView datagram) {
    last_[side] = toBytes(datagram);
    if (side == Inner) {
        ::send(inner_, datagram.data(), datagram.size(), 0);
    } else if (sender_) {
        sendto(outer_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&*sender_),
               sizeof *sender_);
    }
}

UdpEnd::UdpEnd(Environment& environment, int ownPort, int peerPort)
    : fd(udpSocket(ownPort)), socket(environment, fd), peer(loopback(peerPort)) {
    // A read that waits longer fails with EAGAIN, so that the end looks at its deadline.
    const timeval limit{0, 100'000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    zel_dtls_io_callbacks callbacks{ZEL_DTLS_IO_VERSION, readDatagram, writeDatagram};
    // The user data is the pointer itself, which the callbacks dereference twice, so the end must
    // stay at this address while its socket is in use.
    UdpEnd* const self = this;
    socket.set(ZEL_DTLS_IO_CALLBACK, &callbacks)
        .set(ZEL_USER_DATA, {reinterpret_cast<const char*>(&self), sizeof self});
}

}  // namespace zel::test
