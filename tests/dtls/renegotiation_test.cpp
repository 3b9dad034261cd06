// Renegotiations that either end begins, over networks that lose and reorder what they carry.

#include "dtls/network.h"

namespace zel::test {
namespace {

using namespace zelsslProtocolDissector;
using enum HandshakeType;

bool isOfEpoch(const Bytes& datagram, ContentType type, uint16_t epoch) {
    const DTLSV10Record record = recordOf(datagram);
    return record.type == type && record.epoch == epoch;
}

/// A second handshake is complete, and both directions have moved on to its keys.
testing::AssertionResult renegotiated(const Network& network) {
    for (const End* end : {&network.client, &network.server}) {
        const DTLSHandle& connection = end->connection();
        if (connection.ssl_State != ConnectionState::Connect) return testing::AssertionFailure() << "still handshaking";
        if (connection.readRecord.epoch() != 2 || connection.writeRecord.epoch() != 2)
            return testing::AssertionFailure()
                   << "epochs " << connection.readRecord.epoch() << " and " << connection.writeRecord.epoch();
    }
    return testing::AssertionSuccess();
}

TEST(DtlsRenegotiation, OurClientRenegotiatesWhileDataCrossesTheChangeOfKeys) {
    for (const Protocol version : {Protocol::Dtls10, Protocol::Dtls12}) {
        for (const int operation : {ZEL_MISC_REFRESH_KEYS, ZEL_MISC_RENEGOTIATE_NEW_SESSION}) {
            SCOPED_TRACE(operation);
            Environments environments(version, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
            Network network(environments);
            ASSERT_EQ(network.settle(), kSuccess);
            ASSERT_TRUE(network.exchange());

            network.client.status = network.client.socket.misc(operation);
            ASSERT_EQ(network.client.status, ZEL_EVENT_IO_WANT_READ);
            // Data of the old keys reaches the client while it renegotiates, and the server's Finished overtakes the
            // ChangeCipherSpec of the new ones.
            ASSERT_EQ(network.server.socket.write("before"), ZEL_OK);
            network.server.filter = [held = Datagrams()](Bytes datagram) mutable {
                if (isOfEpoch(datagram, ContentType::ChangeCipherSpec, 1)) {
                    held.push_back(datagram);
                    return Datagrams();
                }
                if (!isOfEpoch(datagram, ContentType::Handshake, 2)) return Datagrams{datagram};
                held.insert(held.begin(), datagram);
                return std::exchange(held, {});
            };
            ASSERT_EQ(network.settle(), kSuccess);
            EXPECT_EQ(network.client.received, std::vector<std::string>{"before"});
            network.client.received.clear();
            EXPECT_TRUE(renegotiated(network));
            EXPECT_TRUE(network.exchange());
        }
    }
}

TEST(DtlsRenegotiation, OurServerAsksAClientThatPolls) {
    Environments environments;
    environments.clients.set(ZEL_USE_IO_EVENTS_HANDSHAKE, ZEL_FALSE);
    Network network(environments);
    End& client = network.client;
    client.onEmpty = [&client, polls = 0]() mutable {
        client.peer->step();
        return ++polls < 1000 ? ZEL_DTLS_IO_WOULD_BLOCK : ZEL_DTLS_IO_TIMED_OUT;
    };
    client.status = client.socket.init();
    ASSERT_EQ(network.settle(), kSuccess);

    // The request is lost, and sent again while the server reads.
    network.server.filter = [lost = false](Bytes datagram) mutable {
        const bool lose = isOfEpoch(datagram, ContentType::Handshake, 1) && !std::exchange(lost, true);
        return lose ? Datagrams() : Datagrams{datagram};
    };
    ASSERT_EQ(network.server.socket.misc(ZEL_MISC_REFRESH_KEYS), ZEL_OK);
    ASSERT_TRUE(client.inbox.empty());
    network.server.expireTimer();
    EXPECT_EQ(network.server.socket.read().status, ZEL_WOULD_BLOCK);
    ASSERT_EQ(client.socket.read().status, ZEL_WOULD_BLOCK);
    EXPECT_TRUE(renegotiated(network));
    EXPECT_TRUE(network.exchange());
}

// The client has not heard the end of the renegotiation, and repeats its last flight in the keys that it had before
// its ChangeCipherSpec. The Finished of that flight, in the new keys, is lost every time.
TEST(DtlsRenegotiation, AFlightRepeatedInTheOldEpochIsAnswered) {
    Environments environments;
    Network network(environments);
    ASSERT_EQ(network.settle(), kSuccess);
    network.server.filter = [lost = false](Bytes datagram) mutable {
        const bool lastFlight =
            isOfEpoch(datagram, ContentType::ChangeCipherSpec, 1) || isOfEpoch(datagram, ContentType::Handshake, 2);
        if (!lastFlight || lost) return Datagrams{datagram};
        lost = isOfEpoch(datagram, ContentType::Handshake, 2);
        return Datagrams();
    };
    network.client.filter = [finishedOnce = false](Bytes datagram) mutable {
        if (!isOfEpoch(datagram, ContentType::Handshake, 2)) return Datagrams{datagram};
        return std::exchange(finishedOnce, true) ? Datagrams() : Datagrams{datagram};
    };
    network.client.status = network.client.socket.misc(ZEL_MISC_REFRESH_KEYS);
    ASSERT_EQ(network.handshake(), kSuccess);
    EXPECT_TRUE(renegotiated(network));
    EXPECT_TRUE(network.exchange());
}

}  // namespace
}  // namespace zel::test
