// Forged datagrams that a relay on the path slips into a DTLS connection with OpenSSL: empty ones during the handshake,
// and all kinds once it is over. The relay's address is the genuine peer's, as a forger's may be: UDP does not prove
// where a datagram comes from.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>

#include "interop/peers.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "wire/dtls/record.h"

namespace zel::test {
namespace {

using namespace zelsslProtocolDissector;

constexpr const char* kSuite = "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA";

sockaddr_in loopback(int port) {
    return {AF_INET, htons(static_cast<uint16_t>(port)), {htonl(INADDR_LOOPBACK)}, {}};
}

/// On a loopback port; 0 takes any.
Descriptor udpSocket(int port) {
    Descriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in own = loopback(port);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&own), sizeof own), 0) << port;
    return fd;
}

/// Carries datagrams between whoever writes to `port()` first and a party at a fixed port, and keeps the last one
/// that went each way.
class Relay {
public:
    enum Side { Outer, Inner };

    /// Sends an empty datagram ahead of each that it carries through `emptiesThrough`, until `stopEmpties`.
    Relay(int targetPort, Side emptiesThrough)
        : target_(loopback(targetPort)), empties_(emptiesThrough), thread_([this] { run(); }) {}
    ~Relay() {
        stop_ = true;
        thread_.join();
    }

    int port() const { return port_; }
    /// What went out last through this side.
    Bytes lastSent(Side side) {
        const std::lock_guard lock(mutex_);
        return last_[side];
    }
    /// Sends a datagram of its own through this side.
    void inject(Side side, ByteView datagram) {
        const std::lock_guard lock(mutex_);
        send(side, datagram);
    }
    void stopEmpties() {
        const std::lock_guard lock(mutex_);
        empties_.reset();
    }

private:
    void run() {
        Bytes buffer(65536);
        while (!stop_) {
            pollfd fds[] = {{outer_, POLLIN, 0}, {inner_, POLLIN, 0}};
            if (poll(fds, 2, 20) <= 0) continue;
            for (const Side from : {Outer, Inner}) {
                if ((fds[from].revents & POLLIN) == 0) continue;
                sockaddr_in source{};
                socklen_t size = sizeof source;
                const auto count = recvfrom(fds[from].fd, buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&source), &size);
                if (count < 0) continue;
                const std::lock_guard lock(mutex_);
                if (from == Outer) sender_ = source;
                const Side to = from == Outer ? Inner : Outer;
                if (empties_ == to) send(to, {});
                send(to, ByteView(buffer).first(static_cast<size_t>(count)));
            }
        }
    }

    void send(Side side, ByteView datagram) {
        last_[side] = toBytes(datagram);
        const sockaddr_in& to = side == Outer ? sender_ : target_;
        sendto(side == Outer ? outer_ : inner_, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    const int port_ = freePort();
    Descriptor outer_ = udpSocket(port_);
    Descriptor inner_ = udpSocket(0);
    const sockaddr_in target_;
    std::mutex mutex_;
    sockaddr_in sender_{};
    Bytes last_[2];
    std::optional<Side> empties_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

/// Our end, over a blocking UDP socket that answers whoever wrote to it last. It gives up after a minute.
struct UdpEnd {
    UdpEnd(Environment& environment, int ownPort, int peerPort)
        : fd(udpSocket(ownPort)), socket(environment, fd), peer(loopback(peerPort)) {
        const timeval tick{0, 100'000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        zel_dtls_io_callbacks callbacks{ZEL_DTLS_IO_VERSION, read, write};
        UdpEnd* const self = this;
        socket.set(ZEL_DTLS_IO_CALLBACK, &callbacks)
            .set(ZEL_USER_DATA, {reinterpret_cast<const char*>(&self), sizeof self});
    }

    static int read(void*, int fd, void* buffer, int length, void* userData) {
        UdpEnd& end = **static_cast<UdpEnd**>(userData);
        while (monotonicMilliseconds() < end.deadline) {
            socklen_t size = sizeof end.peer;
            const auto count = recvfrom(fd, buffer, length, 0, reinterpret_cast<sockaddr*>(&end.peer), &size);
            if (count >= 0 || errno != EAGAIN || !end.connected) return static_cast<int>(count);
        }
        return ZEL_DTLS_IO_TIMED_OUT;
    }

    static int write(zel_handle, int fd, const void* buffer, int length, void* userData) {
        const UdpEnd& end = **static_cast<UdpEnd**>(userData);
        return static_cast<int>(
            sendto(fd, buffer, length, 0, reinterpret_cast<const sockaddr*>(&end.peer), sizeof end.peer));
    }

    Descriptor fd;
    Socket socket;
    sockaddr_in peer;
    bool connected = false;
    int64_t deadline = monotonicMilliseconds() + 60'000;
};

/// An empty datagram, then each from the last genuine record, taking the number of the next one; the last is a replay
/// of that record.
std::vector<Bytes> forgeries(ByteView genuine) {
    const auto last = decodeWire<DTLSV10Record>(genuine);
    const auto forged = [&](ContentType type, int epochs, const Bytes& fragment) {
        DTLSV10Record record = last;
        record.type = type;
        record.epoch = static_cast<uint16_t>(record.epoch + epochs);
        record.sequence_number = record.sequence_number + 1;
        record.fragment = fragment;
        return encodeWire(record);
    };
    using enum ContentType;
    return {
        {},                                     // an empty datagram
        forged(ApplicationData, 0, Bytes(63)),  // not whole blocks
        forged(ApplicationData, 0, Bytes(16)),  // below the least a record of these keys has
        forged(ApplicationData, 0, Bytes(37)),  // not whole blocks once the MAC is off
        forged(ApplicationData, 0, Bytes(64)),  // whole blocks, either way
        forged(ApplicationData, 0, Bytes(68)),
        forged(Alert, 0, {2, 40}),
        forged(Alert, -1, {2, 40}),
        forged(Handshake, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        forged(Heartbeat, 0, {1, 0, 1, 0}),
        forged(ContentType{99}, 0, Bytes(64)),
        forged(ApplicationData, 1, Bytes(63)),
        toBytes(genuine),
    };
}

/// Reads a line. The reads that found only a dropped datagram say that they would block.
testing::AssertionResult receivesOverDrops(Socket& socket, const std::string& line) {
    std::string received;
    const int64_t deadline = monotonicMilliseconds() + 20'000;
    while (received.size() < line.size() && monotonicMilliseconds() < deadline) {
        const Received part = socket.read(line.size() - received.size());
        if (part.status == ZEL_WOULD_BLOCK) continue;
        if (part.status != ZEL_OK) return testing::AssertionFailure() << "read gave " << zel_strerror(part.status);
        received += part.data;
    }
    if (received == line) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "read " << received;
}

testing::AssertionResult conversesOverDrops(Socket& socket, Process& peer, const std::string& word) {
    const std::string ours = "> " + word + "\n";
    const std::string theirs = "< " + word + "\n";
    if (const int written = socket.write(ours); written != ZEL_OK)
        return testing::AssertionFailure() << "write gave " << zel_strerror(written);
    if (auto printed = peer.prints(ours); !printed) return printed;
    peer.type(theirs);
    return receivesOverDrops(socket, theirs);
}

struct Case {
    bool weAreServer;
    bool encryptThenMac;
};

class DtlsForgedInterop : public testing::TestWithParam<Case> {
protected:
    Environment& environment() {
        const auto [weAreServer, encryptThenMac] = GetParam();
        environment_.server().only(Protocol::Dtls12).suites(Protocol::Dtls12, kSuite);
        environment_.set(ZEL_SESSION_TYPE, weAreServer ? ZEL_SERVER_SESSION : ZEL_CLIENT_SESSION);
        environment_.set(
            weAreServer ? ZEL_SSL_EXTN_ENCRYPTTHENMAC_SERVER_ENABLE : ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE,
            encryptThenMac);
        return environment_;
    }

    static std::string opensslOptions() { return " -dtls1_2 -cipher ECDHE-RSA-AES128-SHA@SECLEVEL=0"; }

    /// Shakes hands over empty datagrams, talks, has the forged datagrams reach our end, and talks again.
    void expectForgeriesDropped(UdpEnd& end, Process& peer, Relay& relay, Relay::Side towardsUs) {
        ASSERT_EQ(end.socket.init(), ZEL_OK) << peer.output();
        relay.stopEmpties();
        end.connected = true;
        EXPECT_EQ(end.socket.suite(), kSuite);
        EXPECT_EQ(end.socket.get(ZEL_SSL_EXTN_ENCRYPTTHENMAC_NEGOTIATED), GetParam().encryptThenMac);
        ASSERT_TRUE(conversesOverDrops(end.socket, peer, "before"));

        for (const Bytes& forged : forgeries(relay.lastSent(towardsUs))) relay.inject(towardsUs, forged);
        EXPECT_TRUE(conversesOverDrops(end.socket, peer, "after")) << peer.output();
        EXPECT_TRUE(conversesOverDrops(end.socket, peer, "again")) << peer.output();
    }

private:
    Environment environment_;
};

TEST_P(DtlsForgedInterop, WithOpenSsl) {
    if (GetParam().weAreServer) {
        const int ourPort = freePort();
        UdpEnd end(environment(), ourPort, 0);
        Relay relay(ourPort, Relay::Inner);
        Process client(opensslClient(relay.port(), opensslOptions()));
        expectForgeriesDropped(end, client, relay, Relay::Inner);
    } else {
        const int peerPort = freePort();
        Process server(opensslServer(peerPort, sharedIdentity(), opensslOptions()));
        ASSERT_TRUE(server.prints("ACCEPT"));
        Relay relay(peerPort, Relay::Outer);
        UdpEnd end(environment(), 0, relay.port());
        expectForgeriesDropped(end, server, relay, Relay::Outer);
    }
}

INSTANTIATE_TEST_SUITE_P(, DtlsForgedInterop,
                         testing::Values(Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}),
                         [](const auto& row) {
                             return concat(row.param.weAreServer ? "OurServer" : "OurClient",
                                           row.param.encryptThenMac ? "EncryptThenMac" : "MacThenEncrypt");
                         });

}  // namespace
}  // namespace zel::test
