// Handshakes between honest ends, over networks that are not.

#include <random>
#include <set>

#include "dtls/network.h"
#include "wire/dtls/hello.h"

namespace zel::test {
namespace {

using namespace zelsslProtocolDissector;
using enum Protocol;
using enum HandshakeType;

// A server session of this type fails without a client certificate, so the client's last flight
// also carries Certificate and CertificateVerify.
constexpr int kMutual = ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL;

// The limits are what a 548-byte datagram leaves once the record's overhead is taken off. For
// NULL_SHA that is 548 - 13 (header) - 20 (SHA-1 MAC) = 515. AES in CBC mode takes 16 more for the
// IV and reserves 16 for padding, which gives 483. The three AEAD suites share 471.
TEST(DtlsHandshake, CompletesWithEachKindOfProtection) {
    const struct {
        Protocol version;
        const char* suite;
        int payloadLimit;
        // A row that names no option still needs one to hand to both(), and gets this.
        zel_enum_id option = ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE;
    } cases[] = {
        {Dtls10, "TLS_RSA_WITH_AES_128_CBC_SHA", 483},
        {Dtls10, "TLS_RSA_WITH_NULL_SHA", 515},
        {Dtls12, "TLS_RSA_WITH_AES_128_CBC_SHA", 483, ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE},
        {Dtls12, "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", 471},
        {Dtls12, "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256", 471, ZEL_USE_VALIDATION_EVENTS},
        {Dtls12, "TLS_RSA_WITH_AES_128_CCM_8", 471},
    };
    for (const auto& [version, suite, payloadLimit, option] : cases) {
        SCOPED_TRACE(suite);
        Environments environments(version, kMutual);
        environments.both(option).clients.suites(version, suite);
        environments.servers.suites(version, suite);
        Network network(environments);
        ASSERT_EQ(network.settle(), kSuccess);
        EXPECT_TRUE(network.exchange());
        EXPECT_FALSE(network.server.socket.peerCertificate().empty());

        Socket& client = network.client.socket;
        EXPECT_EQ(client.get(ZEL_DTLS_PMTU), 548);
        EXPECT_EQ(client.get(ZEL_MTU), payloadLimit);
        EXPECT_EQ(client.write(std::string(payloadLimit, 'x')), ZEL_OK);
        // The limit is exact: one byte more is refused, not split over two datagrams. An empty
        // write fails with the same code.
        EXPECT_EQ(client.write(std::string(payloadLimit + 1, 'x')), ZEL_INVALID_BUFFER_SIZE);
        EXPECT_EQ(client.write(""), ZEL_INVALID_BUFFER_SIZE);
        for (const Bytes& datagram : network.client.sent) EXPECT_LE(datagram.size(), 548u);
    }
}

TEST(DtlsHandshake, SignsTheFinalHellosForLongTermSupport) {
    // The server's P-256 key has to match this suite, which is the only one that either end may
    // use.
    constexpr const char* kSuite = "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256";
    Environments environments;
    environments.servers.server(sharedIdentity(KeyKind::P256)).suites(Dtls12, kSuite);
    environments.both(ZEL_SSL_EXTN_LONG_TERM_SUPPORT).clients.suites(Dtls12, kSuite);
    Network network(environments);
    ASSERT_EQ(network.settle(), kSuccess);
    // The server's first datagram is its HelloVerifyRequest, so the ServerHello is at index 1.
    const auto hello = decodeWire<DTLSV10ServerHello>(fragmentOf(network.server.sent[1]).body);
    EXPECT_TRUE(hello.extensions.contains(ExtensionType::LongTermSupport));
}

// DTLS issues no tickets, so a standard client that offers the extension would wait for one in vain.
TEST(DtlsHandshake, PromisesNoTicketThatItWillNotSend) {
    Environments environments;
    environments.both(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
    Network network(environments);
    ASSERT_EQ(network.settle(), kSuccess);
    // Index 1 is the second hello, which returns the cookie and is the one that the ServerHello
    // answers.
    const auto offer = decodeWire<DTLSV10ClientHello>(fragmentOf(network.client.sent[1]).body);
    EXPECT_TRUE(offer.extensions.contains(ExtensionType::SessionTicket));
    const auto hello = decodeWire<DTLSV10ServerHello>(fragmentOf(network.server.sent[1]).body);
    EXPECT_FALSE(hello.extensions.contains(ExtensionType::SessionTicket));
}

// A row whose `agreed` is null has no version in common. Both ends must then fail, each with its
// own code, and the rest of the loop body is skipped.
TEST(DtlsHandshake, AgreesOnTheHighestCommonVersion) {
    const auto both = ProtocolMask::of(Dtls10, Dtls12);
    const struct {
        ProtocolMask client, server;
        const char* agreed;
        Outcome outcome = kSuccess;
    } cases[] = {
        {both, both, "DTLSV12"},
        {both, ProtocolMask::of(Dtls10), "DTLSV10"},
        {ProtocolMask::of(Dtls10), both, "DTLSV10"},
        {ProtocolMask::of(Dtls10), ProtocolMask::of(Dtls12), nullptr, {ZEL_ERROR_SOCKET_CLOSED, ZEL_ERROR_NO_CIPHERS}},
        {ProtocolMask::of(Dtls12), ProtocolMask::of(Dtls10), nullptr, {ZEL_ERROR_NO_CIPHERS, ZEL_ERROR_SOCKET_CLOSED}},
    };
    for (const auto& row : cases) {
        Environment clients, servers;
        Network network(clients.client().versions(row.client).set(ZEL_USE_IO_EVENTS_HANDSHAKE),
                        servers.server().versions(row.server).set(ZEL_USE_IO_EVENTS_HANDSHAKE));
        // The timer has to outlast the change of protocol object.
        network.client.filter = [lost = false](Bytes datagram) mutable {
            // Loses just the first datagram with a ClientKeyExchange. The exchange has to stand to
            // the right of &&, or the first hello would already use up the one loss.
            const bool lose = carries(datagram, ClientKeyExchange) && !std::exchange(lost, true);
            return lose ? Datagrams() : Datagrams{datagram};
        };
        // With a datagram lost, settle() would stop short; handshake() gets past the loss because
        // a flight is sent again.
        ASSERT_EQ(network.handshake(), row.outcome);
        if (!row.agreed) continue;
        EXPECT_EQ(network.server.socket.get(ZEL_CONNECT_SEC_TYPE), row.agreed);
        // On the wire DTLS 1.0 has the minor version 0xFF and DTLS 1.2 has 0xFD. The first hello
        // goes out in a 1.0 record even if the client offers 1.2.
        EXPECT_EQ(recordOf(network.client.sent[0]).version.minor, 0xFF);
        EXPECT_TRUE(network.exchange());
    }
}

// Both rounds share one Environments and one peer ID, so the second could find a session that the
// first had left. The empty session ID shows that the client does not even ask for one.
TEST(DtlsHandshake, DoesNotResume) {
    Environments environments;
    for (int round = 0; round < 2; ++round) {
        Network network(environments);
        network.client.socket.set(ZEL_PEER_ID, "server");
        ASSERT_EQ(network.settle(), kSuccess);
        EXPECT_TRUE(decodeWire<DTLSV10ClientHello>(fragmentOf(network.client.sent[0]).body).session_id.empty());
        EXPECT_FALSE(network.server.socket.resumed());
        EXPECT_TRUE(network.exchange());
    }
}

// Compression that only the client offers does no harm, as the first half shows. Once the server
// enables it too, the client gives up.
TEST(DtlsHandshake, FailsIfCompressionIsAgreed) {
    Environments environments;
    environments.clients.set(ZEL_CLIENT_DEFLATE_ENABLE);
    EXPECT_EQ(Network(environments).settle(), kSuccess);

    Environment servers;
    servers.server().only(Dtls12).set(ZEL_USE_IO_EVENTS_HANDSHAKE).set(ZEL_SERVER_DEFLATE_ENABLE);
    EXPECT_EQ(Network(environments.clients, servers).settle().client, ZEL_ERROR_IO);
}

/// Loses what an end writes while the flight that it sends for the first time is `flight`.
void loseFlight(End& end, int flight, int& losses) {
    // The filter refers to `end` and `losses`, so both have to outlive it. `seen` and `over`
    // belong to the filter and start afresh with each call of loseFlight.
    end.filter = [&end, flight, &losses, seen = std::set<Bytes>(), over = false](Bytes datagram) mutable {
        // The state's wire value is the flight's number plus 2, so flight 1 is matched by the
        // value 3.
        if (over || toWire(end.connection().writeFlight.getFlight()) - 2 != flight) return Datagrams{datagram};
        // A fragment seen before marks the resend, since the record number, which does change, is
        // not part of it. If A and B are lost, the second A fails to insert, sets `over` and
        // passes, and so does everything after it. Two equal fragments within one flight would end
        // the loss early.
        over = !seen.insert(toBytes(recordOf(datagram).fragment)).second;
        losses += !over;
        return over ? Datagrams{datagram} : Datagrams();
    };
}

TEST(DtlsLoss, AnyOneFlightIsSentAgainWithEvents) {
    Environments environments(Dtls12, kMutual);
    for (int flight = 1; flight <= 6; ++flight) {
        SCOPED_TRACE(flight);
        Network network(environments);
        int losses = 0;
        // Odd flights are the client's and even ones the server's.
        loseFlight(flight % 2 ? network.client : network.server, flight, losses);
        // Without an expired timer nothing is sent again, so the loss has to leave the handshake
        // unfinished here.
        EXPECT_NE(network.settle(), kSuccess);
        ASSERT_EQ(network.handshake(), kSuccess);
        // Guards against a flight number that matches nothing, which would let the test pass
        // without a loss.
        EXPECT_GT(losses, 0);
        EXPECT_TRUE(network.exchange());

        // A resend repeats its messages but has to take new record numbers, or the peer's replay
        // window would drop it.
        for (const End* end : {&network.client, &network.server}) {
            std::set<uint64_t> numbers;
            for (const Bytes& datagram : end->sent)
                EXPECT_TRUE(numbers.insert(recordOf(datagram).epochAndSequence()).second);
        }
    }
}

TEST(DtlsLoss, AnyOneFlightIsSentAgainWhilePolling) {
    for (const bool clientPolls : {true, false}) {
        Environments environments(Dtls10);
        (clientPolls ? environments.clients : environments.servers).set(ZEL_USE_IO_EVENTS_HANDSHAKE, ZEL_FALSE);
        for (int flight = 1; flight <= 6; ++flight) {
            SCOPED_TRACE(flight);
            Network network(environments);
            int losses = 0;
            loseFlight(flight % 2 ? network.client : network.server, flight, losses);
            End& polling = clientPolls ? network.client : network.server;
            // The polling end stays inside init() until it is done, so its empty inbox is the only
            // place from which the peer can be driven. Timers expire only if the peer's step
            // brought nothing, that is, when both are stuck.
            polling.onEmpty = [&, polls = 0]() mutable -> int {
                polling.peer->step();
                if (polling.inbox.empty() && polling.status != ZEL_OK) {
                    polling.expireTimer();
                    polling.peer->expireTimer();
                }
                // After 100 polls the read times out, so a handshake that makes no progress fails
                // instead of hanging.
                return ++polls < 100 ? ZEL_DTLS_IO_WOULD_BLOCK : ZEL_DTLS_IO_TIMED_OUT;
            };
            polling.status = polling.socket.init();
            ASSERT_EQ(network.handshake(), kSuccess);
            EXPECT_GT(losses, 0);
        }
    }
}

TEST(DtlsLoss, AnUnansweredFlightIsGivenUpAfterTheLongestTimeout) {
    Environments environments;
    Network network(environments);
    End& client = network.client;
    client.step();
    // A second step with the timer still running must not send the hello again.
    client.step();
    EXPECT_EQ(client.sent.size(), 1u);
    // Each expiry adds exactly one datagram: at the top of round n there are the first hello and n
    // - 1 resends.
    for (size_t expiries = 1; isEvent(client.status) && expiries < 30; ++expiries) {
        EXPECT_EQ(client.sent.size(), expiries);
        client.expireTimer(false);
        client.step();
    }
    EXPECT_EQ(client.status, ZEL_ERROR_IO);
    // The bounds match the range of the back-off: six doublings multiply a timeout by 64, and
    // nineteen steps of a quarter by about 69.
    EXPECT_GE(client.sent.size(), 1u + 6);
    EXPECT_LE(client.sent.size(), 1u + 19);
}

// The result is random within its range, hence the thousand draws. From 1 it goes to 2, as a
// whole-number quarter of 1 is 0 and the timeout would otherwise stand still.
TEST(DtlsLoss, EachBackOffGrowsTheTimeoutByAQuarterUpToTwice) {
    EXPECT_EQ(newBackoffAmount(0), 0);
    EXPECT_EQ(newBackoffAmount(1), 2);
    for (int i = 0; i < 1000; ++i) {
        const int grown = newBackoffAmount(1000);
        EXPECT_GE(grown, 1250);
        EXPECT_LT(grown, 2000);
    }
}

TEST(DtlsLoss, FinalFlightsMayArriveBackwardsOrInOneDatagram) {
    Environments environments(Dtls12, kMutual);
    for (const bool backwards : {true, false}) {
        Network network(environments);
        // The flight is taken by value because the second call below passes the contents of the
        // very inbox that is overwritten here.
        const auto deliver = [&](Datagrams flight, End& to) {
            if (backwards) return to.inbox.assign(flight.rbegin(), flight.rend());
            // Starts from one empty datagram, to which every record of the flight is appended.
            to.inbox.assign(1, {});
            for (const Bytes& datagram : flight) append(to.inbox.front(), datagram);
        };
        deliver(network.holdClientFlight(), network.server);
        network.server.step();
        deliver({network.client.inbox.begin(), network.client.inbox.end()}, network.client);
        EXPECT_EQ(network.settle(), kSuccess);
    }
}

// The seed picks the version by its remainder by 2 and the MTU by its remainder by 3, so six seeds
// in a row cover each pair.
TEST(DtlsLoss, SeededNetworksDeliverNothingTwice) {
    Environments environments[] = {Environments(Dtls10, kMutual), Environments(Dtls12, kMutual)};
    for (unsigned seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(seed);
        Network network(environments[seed % 2]);
        std::mt19937 random(seed);
        for (End* end : {&network.client, &network.server}) {
            end->socket.set(ZEL_DTLS_PMTU, std::array{120, 548, 1400}[seed % 3]);
            // Each copy is held back for as long as the dice say.
            end->filter = [&random, delayed = Datagrams()](Bytes datagram) mutable {
                // One datagram in five is lost and one in five doubled, on average.
                delayed.insert(delayed.end(), std::array{0, 1, 1, 1, 2}[random() % 5], datagram);
                Datagrams due;
                // Each turn stops with a chance of one in three, so datagrams stay behind and
                // later ones overtake them.
                while (!delayed.empty() && random() % 3 != 0) {
                    const auto chosen = delayed.begin() + static_cast<ptrdiff_t>(random() % delayed.size());
                    due.push_back(*chosen);
                    delayed.erase(chosen);
                }
                return due;
            };
        }
        ASSERT_EQ(network.handshake(), kSuccess);

        for (End* end : {&network.client, &network.server}) {
            // The hundred texts differ, so a repeated one among those received can only be a
            // record that was delivered twice.
            for (int i = 0; i < 100; ++i) ASSERT_EQ(end->socket.write(std::to_string(i)), ZEL_OK);
            ASSERT_EQ(network.settle(), kSuccess);
            const std::vector<std::string>& received = end->peer->received;
            // Application data is not sent again, so some of it may be missing; the floor only
            // shows that most of it got through.
            EXPECT_GT(received.size(), 50u);
            EXPECT_EQ(std::set(received.begin(), received.end()).size(), received.size());
        }
    }
}

TEST(DtlsMtu, FallsUntilThePathTakesTheDatagrams) {
    Environments environments;
    Network network(environments.both(ZEL_DTLS_PMTU, 9000));
    int pathMtu = 600;
    // `pathMtu` is held by reference, and the client is given a copy of this function below. Until
    // then only the server meets the limit, and the client stays at 9000.
    network.server.onWrite = [&](int length) { return length > pathMtu ? ZEL_DTLS_IO_TOO_LARGE : length; };
    ASSERT_EQ(network.handshake(), kSuccess);
    EXPECT_EQ(network.server.socket.get(ZEL_DTLS_PMTU), 548);

    Socket& client = network.client.socket;
    // The difference between the MTU and the payload limit stays the same when the MTU falls. The
    // refused write of 2000 bytes takes the MTU one step down, from 9000 to 1232, so the new limit
    // is 1232 less the same overhead.
    const int overhead = 9000 - client.get(ZEL_MTU);
    network.client.onWrite = network.server.onWrite;
    EXPECT_EQ(client.write(std::string(2000, 'x')), ZEL_WOULD_BLOCK);
    EXPECT_EQ(client.get(ZEL_MTU), 1232 - overhead);
}

// 17 and 9000 are taken as they are, while 16 and 16357 lie outside the range and leave the
// default of 548. Even 17, less than the 13 + 12 bytes of the record and handshake headers, must
// let the handshake complete.
TEST(DtlsMtu, TheSmallestStillCompletesAndOthersAreIgnored) {
    Environments environments;
    // The client keeps the default, and takes datagrams larger than its own MTU as well.
    for (const auto& [configured, effective] : {std::pair{17, 17}, {16, 548}, {16357, 548}, {9000, 9000}}) {
        Network network(environments);
        network.server.socket.set(ZEL_DTLS_PMTU, configured);
        ASSERT_EQ(network.settle(), kSuccess);
        EXPECT_EQ(network.server.socket.get(ZEL_DTLS_PMTU), effective);
    }
}

// A datagram of 1400 bytes has room for far more, so the 512 can only come from the extension. It
// limits the fragment and does not count the record header.
TEST(DtlsMtu, AnAgreedFragmentLengthCapsIt) {
    Environments environments;
    environments.both(ZEL_DTLS_PMTU, 1400).clients.set(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE, 512);
    Network network(environments);
    ASSERT_EQ(network.settle(), kSuccess);
    EXPECT_EQ(network.server.socket.get(ZEL_MTU), 512);
    for (const Bytes& datagram : network.server.sent) EXPECT_LE(recordOf(datagram).fragment.size(), 512u);
}

}  // namespace
}  // namespace zel::test
