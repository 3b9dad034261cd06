// Forged datagrams that a relay on the path slips into a DTLS connection with OpenSSL: empty ones during the handshake,
// and all kinds once it is over. The relay's address is the genuine peer's, as a forger's may be: UDP does not prove
// where a datagram comes from.

#include <atomic>

#include "interop/peers.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "support/udp.h"
#include "wire/dtls/record.h"

namespace zel::test {
namespace {

using namespace zelsslProtocolDissector;

constexpr const char* kSuite = "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA";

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

    /// Sends an empty datagram ahead of each that the relay carries through `side`, until the handshake is over.
    Relay::Passage emptiesThrough(Relay::Side side) {
        return [this, side](Relay::Side to, ByteView datagram) {
            if (to == side && handshaking_) return std::vector<Bytes>{{}, toBytes(datagram)};
            return std::vector<Bytes>{toBytes(datagram)};
        };
    }

    /// Shakes hands over empty datagrams, talks, has the forged datagrams reach our end, and talks again.
    void expectForgeriesDropped(UdpEnd& end, Process& peer, Relay& relay, Relay::Side towardsUs) {
        ASSERT_EQ(end.socket.init(), ZEL_OK) << peer.output();
        handshaking_ = false;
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
    std::atomic<bool> handshaking_ = true;
};

TEST_P(DtlsForgedInterop, WithOpenSsl) {
    if (GetParam().weAreServer) {
        const int ourPort = freePort();
        UdpEnd end(environment(), ourPort, 0);
        Relay relay(ourPort, emptiesThrough(Relay::Inner));
        Process client(opensslClient(relay.port(), opensslOptions()));
        expectForgeriesDropped(end, client, relay, Relay::Inner);
    } else {
        const int peerPort = freePort();
        Process server(opensslServer(peerPort, sharedIdentity(), opensslOptions()));
        ASSERT_TRUE(server.prints("ACCEPT"));
        Relay relay(peerPort, emptiesThrough(Relay::Outer));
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
