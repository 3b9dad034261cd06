#pragma once

#include <netinet/in.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/base/clock.h"
#include "support/peer.h"

// UDP on the loopback: a relay on the path, and our DTLS end over a socket of its own.

namespace zel::test {

/// Carries datagrams between whoever writes to `port()` first, outside, and a party at a fixed port, inside, which it
/// reaches from `innerPort()`. Each datagram that it carries goes through its passage, which may lose it or add to it.
class Relay {
public:
    enum Side { Outer, Inner };
    /// What goes out through `to` for a datagram that came in from the other side.
    using Passage = std::function<std::vector<Bytes>(Side to, ByteView datagram)>;

    Relay(int targetPort, Passage passage);
    ~Relay();

    int port() const { return outerPort_; }
    int innerPort() const { return innerPort_; }
    /// What went out last through this side.
    Bytes lastSent(Side side);
    /// Sends a datagram of its own through this side.
    void inject(Side side, ByteView datagram);

private:
    void run();
    void send(Side side, ByteView datagram);

    const int outerPort_ = freePort();
    const int innerPort_ = freePort();
    const Descriptor outer_;
    const Descriptor inner_;
    const Passage passage_;
    std::mutex mutex_;
    std::optional<sockaddr_in> sender_;
    Bytes last_[2];
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

/// Our DTLS end over a blocking UDP socket. It answers whoever wrote to it last, the peer that it was given until
/// then, and gives up after a minute.
struct UdpEnd {
    UdpEnd(Environment& environment, int ownPort, int peerPort);

    Descriptor fd;
    Socket socket;
    sockaddr_in peer;
    /// From then on, a read waits for a datagram until the end gives up.
    bool connected = false;
    /// The longest datagram that it wrote.
    int largestWritten = 0;
    int64_t deadline = monotonicMilliseconds() + 60'000;
};

}  // namespace zel::test
