// The DTLS examples of the user's guide, built from the guide's own text, over UDP on the loopback through a relay
// that loses the first datagram of every flight: between our own ends, blocking and with events, and with openssl's
// client and server. Then what the guide says that a DTLS user meets: the limit of a write, a peer that has gone, the
// settings that openssl wants, renegotiation with events, and how long a handshake takes to give up.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "dtls/network.h"
#include "interop/peers.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "support/udp.h"

extern "C" void guide_dtls_socket(zel_handle soc, int fd);
extern "C" void guide_recommended_settings(zel_handle env);
extern "C" void guide_dtls_environment(zel_handle env);
extern "C" int guide_dtls_handshake(zel_handle soc, int fd);
extern "C" int guide_dtls_write(zel_handle soc, const char* data, int length);
extern "C" int guide_dtls_renegotiate(zel_handle soc, int fd);

namespace zel::test {
namespace {

constexpr int64_t kPatience = 20'000;

/// The message that a datagram of the handshake begins with, or "ChangeCipherSpec".
std::string firstMessageOf(const Bytes& datagram) {
    const auto record = recordOf(datagram);
    if (record.type != ContentType::Handshake)
        return record.type == ContentType::ChangeCipherSpec ? "ChangeCipherSpec" : "other";
    switch (fragmentOf(datagram).msg_type) {
        case HandshakeType::ClientHello: return "ClientHello";
        case HandshakeType::HelloVerifyRequest: return "HelloVerifyRequest";
        case HandshakeType::ServerHello: return "ServerHello";
        case HandshakeType::Certificate: return "Certificate";
        case HandshakeType::ClientKeyExchange: return "ClientKeyExchange";
        default: return concat("message ", static_cast<int>(fragmentOf(datagram).msg_type));
    }
}

using Names = std::vector<std::string>;

/// A UDP relay between a client and a server on the loopback. It loses an unprotected datagram the first time it
/// sees it (by what its first record holds) if the last new one came from the other end: the first datagram of each
/// flight, once. What is sent again passes, and so does all that is protected.
class LossyLink {
public:
    explicit LossyLink(int serverPort)
        : relay_(serverPort, [this](Relay::Side to, ByteView datagram) {
              return passes(to == Relay::Inner, datagram) ? std::vector<Bytes>{toBytes(datagram)}
                                                          : std::vector<Bytes>{};
          }) {}

    /// Where the client writes to, and where the server's datagrams come from.
    int clientPort() const { return relay_.port(); }
    int serverSidePort() const { return relay_.innerPort(); }

    /// What it lost, by the message each datagram began with.
    Names lost(bool fromClient) const {
        const std::scoped_lock lock(mutex_);
        return lost_[fromClient];
    }

private:
    bool passes(bool fromClient, ByteView datagram) {
        using zelsslProtocolDissector::DTLSV10Record;
        const bool isEpochZero =
            datagram.size() >= DTLSV10Record::kHeaderLength && datagram[3] == 0 && datagram[4] == 0;
        if (!isEpochZero) return true;
        // The side and the content type; of a handshake fragment also its type, message_seq and fragment_offset.
        Bytes key{fromClient, datagram[0]};
        if (datagram[0] == static_cast<uint8_t>(ContentType::Handshake)) {
            const ByteView fragment = datagram.subspan(DTLSV10Record::kHeaderLength);
            if (fragment.size() < 12) return true;
            key.insert(key.end(), {fragment[0], fragment[4], fragment[5], fragment[6], fragment[7], fragment[8]});
        }
        if (!seen_.insert(key).second || newFromClient_ == fromClient) return true;
        newFromClient_ = fromClient;
        const std::scoped_lock lock(mutex_);
        lost_[fromClient].push_back(firstMessageOf(toBytes(datagram)));
        return false;
    }

    std::set<Bytes> seen_;
    std::optional<bool> newFromClient_;
    mutable std::mutex mutex_;
    Names lost_[2];
    // After what its passage uses.
    Relay relay_;
};

enum class Mode { Blocking, Events };

/// One of our ends, on a socket of its own that the guide's code sets up: blocking, or non-blocking with events.
struct GuideEnd {
    GuideEnd(Environment& environment, int ownPort, int peerPort, Mode mode = Mode::Blocking,
             int64_t patience = kPatience)
        : fd(udpSocket(ownPort, peerPort)), socket(environment), mode(mode), patience_(patience) {
        guide_dtls_socket(socket, fd);
        if (mode == Mode::Events) fd.setNonBlocking();
    }

    ~GuideEnd() {
        {
            const std::scoped_lock lock(mutex_);
            over_ = true;
        }
        overNow_.notify_all();
        watchdog_.join();
    }

    /// The guide's handshake call, or its loop with events.
    int handshake() { return mode == Mode::Events ? guide_dtls_handshake(socket, fd) : socket.init(); }
    std::future<int> startHandshake() {
        return std::async(std::launch::async, [this] { return handshake(); });
    }
    /// The handshake, and then a read of `count` bytes, which is where a server sends its last flight again.
    std::future<Received> startHandshakeAndRead(size_t count) {
        return std::async(std::launch::async, [this, count] {
            const int status = handshake();
            return status == ZEL_OK ? readExactly(count) : Received{status, {}};
        });
    }

    /// Waits a little for a datagram: the guide's read function says at once when nothing has come.
    void awaitDatagram() const {
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 100);
    }

    /// Reads `count` bytes, reading again while the read function says that nothing came.
    Received readExactly(size_t count) {
        Received all{ZEL_OK, {}};
        const int64_t deadline = monotonicMilliseconds() + kPatience;
        while (all.data.size() < count && monotonicMilliseconds() < deadline) {
            const Received part = socket.read(count - all.data.size());
            if (part.status == ZEL_WOULD_BLOCK) {
                awaitDatagram();
                continue;
            }
            if ((all.status = part.status) != ZEL_OK) break;
            all.data += part.data;
        }
        return all;
    }

    Descriptor fd;
    Socket socket;
    Mode mode;

private:
    /// Cuts the socket off if the test is not over within its patience: shut down, it wakes from any wait, and with
    /// /dev/null in its place every read fails, so that what waits on it ends.
    void watch() {
        std::unique_lock lock(mutex_);
        if (overNow_.wait_for(lock, std::chrono::milliseconds(patience_), [this] { return over_; })) return;
        shutdown(fd, SHUT_RDWR);
        dup2(Descriptor(open("/dev/null", O_RDONLY | O_CLOEXEC)), fd);
    }

    const int64_t patience_;
    std::mutex mutex_;
    std::condition_variable overNow_;
    bool over_ = false;
    std::thread watchdog_{[this] { watch(); }};
};

testing::AssertionResult talks(GuideEnd& from, GuideEnd& to, const std::string& words) {
    if (const int status = from.socket.write(words); status != ZEL_OK)
        return testing::AssertionFailure() << "write gave " << zel_strerror(status);
    const Received received = to.readExactly(words.size());
    if (received.status == ZEL_OK && received.data == words) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "read gave " << zel_strerror(received.status) << ": " << received.data;
}

/// A line each way: typed at openssl and read by us, then written by us and printed by openssl. A server's last
/// flight is sent again when it reads the client's again, so it reads first, as servers do.
testing::AssertionResult talks(GuideEnd& ours, Process& openssl) {
    openssl.type("< from openssl\n");
    const Received received = ours.readExactly(15);
    if (received.status != ZEL_OK || received.data != "< from openssl\n") {
        return testing::AssertionFailure()
               << "read gave " << zel_strerror(received.status) << ": " << received.data << '\n'
               << openssl.output();
    }
    if (const int status = ours.socket.write("> from us\n"); status != ZEL_OK)
        return testing::AssertionFailure() << "write gave " << zel_strerror(status);
    return openssl.prints("> from us\n");
}

/// Both versions; our own ends both blocking or both with events.
class GuideExample : public testing::TestWithParam<std::tuple<Protocol, Mode>> {
protected:
    GuideExample() {
        clients_.client().only(version());
        servers_.server().only(version());
        if (mode() == Mode::Events) {
            clients_.set(ZEL_USE_IO_EVENTS_HANDSHAKE);
            servers_.set(ZEL_USE_IO_EVENTS_HANDSHAKE);
        }
    }

    static Protocol version() { return std::get<0>(GetParam()); }
    static Mode mode() { return std::get<1>(GetParam()); }
    static bool isOld() { return version() == Protocol::Dtls10; }
    static std::string opensslOptions() { return isOld() ? " -dtls1 -cipher DEFAULT@SECLEVEL=0" : " -dtls1_2"; }

    /// A flight sent again may be cut into datagrams otherwise than the first time, and a loaded machine can make a
    /// peer send one again before the other end has answered: then a datagram that begins anew is lost too. What
    /// matters is that the first of each flight was among the losses.
    void expectEachFlightLostOnce() const {
        EXPECT_TRUE(inOrderAmong({"ClientHello", "ClientHello", "ClientKeyExchange"}, link_.lost(true)))
            << testing::PrintToString(link_.lost(true));
        EXPECT_TRUE(inOrderAmong({"HelloVerifyRequest", "ServerHello", "ChangeCipherSpec"}, link_.lost(false)))
            << testing::PrintToString(link_.lost(false));
    }

    static bool inOrderAmong(const Names& wanted, const Names& lost) {
        auto next = lost.begin();
        for (const std::string& name : wanted) {
            next = std::find(next, lost.end(), name);
            if (next == lost.end()) return false;
            ++next;
        }
        return true;
    }

    Environment clients_;
    Environment servers_;
    const int serverPort_ = freePort();
    LossyLink link_{serverPort_};
};

TEST_P(GuideExample, CarriesOnBetweenOurEnds) {
    GuideEnd server(servers_, serverPort_, link_.serverSidePort(), mode());
    GuideEnd client(clients_, 0, link_.clientPort(), mode());
    auto serverRun = server.startHandshakeAndRead(15);
    auto clientHandshake = client.startHandshake();
    ASSERT_EQ(clientHandshake.get(), ZEL_OK);
    ASSERT_EQ(client.socket.write("from the client"), ZEL_OK);
    const Received request = serverRun.get();
    ASSERT_EQ(request.status, ZEL_OK);
    EXPECT_EQ(request.data, "from the client");
    EXPECT_TRUE(talks(server, client, "from the server"));

    expectEachFlightLostOnce();
    EXPECT_EQ(client.socket.get(ZEL_CONNECT_SEC_TYPE), isOld() ? "DTLSV10" : "DTLSV12");
}

// Its ClientHello meets a closed port, and the read after it the ICMP answer: refused. It waits and sends again.
TEST_P(GuideExample, AClientStartedBeforeItsServerSendsAgain) {
    const int clientPort = freePort();
    GuideEnd client(clients_, clientPort, serverPort_, mode());
    auto clientHandshake = client.startHandshake();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    GuideEnd server(servers_, serverPort_, clientPort, mode());
    auto serverRun = server.startHandshakeAndRead(15);
    ASSERT_EQ(clientHandshake.get(), ZEL_OK);
    ASSERT_EQ(client.socket.write("from the client"), ZEL_OK);
    EXPECT_EQ(serverRun.get().data, "from the client");
    EXPECT_TRUE(talks(server, client, "from the server"));
}

INSTANTIATE_TEST_SUITE_P(, GuideExample,
                         testing::Combine(testing::Values(Protocol::Dtls10, Protocol::Dtls12),
                                          testing::Values(Mode::Blocking, Mode::Events)),
                         [](const auto& row) {
                             return concat(nameOf(std::get<0>(row.param)),
                                           std::get<1>(row.param) == Mode::Events ? "Events" : "Blocking");
                         });

/// The guide's blocking example with openssl's ends.
class GuideExampleWithOpenSsl : public GuideExample {};

TEST_P(GuideExampleWithOpenSsl, CarriesOnAsClient) {
    Process openssl(opensslServer(serverPort_, sharedIdentity(), opensslOptions()));
    ASSERT_TRUE(openssl.prints("ACCEPT"));
    GuideEnd client(clients_, 0, link_.clientPort());
    auto handshake = client.startHandshake();
    ASSERT_EQ(handshake.get(), ZEL_OK) << openssl.output();
    EXPECT_TRUE(talks(client, openssl));
    expectEachFlightLostOnce();
}

TEST_P(GuideExampleWithOpenSsl, CarriesOnAsServer) {
    GuideEnd server(servers_, serverPort_, link_.serverSidePort());
    auto handshake = server.startHandshake();
    Process openssl(opensslClient(link_.clientPort(), opensslOptions()));
    ASSERT_EQ(handshake.get(), ZEL_OK) << openssl.output();
    EXPECT_TRUE(talks(server, openssl));
    expectEachFlightLostOnce();
}

INSTANTIATE_TEST_SUITE_P(, GuideExampleWithOpenSsl,
                         testing::Combine(testing::Values(Protocol::Dtls10, Protocol::Dtls12),
                                          testing::Values(Mode::Blocking)),
                         [](const auto& row) { return nameOf(std::get<0>(row.param)); });

/// Both handshakes; the server goes on to read `count` bytes.
std::future<Received> shakeHands(GuideEnd& server, GuideEnd& client, size_t count) {
    auto serverRun = server.startHandshakeAndRead(count);
    EXPECT_EQ(client.handshake(), ZEL_OK);
    return serverRun;
}

// One write is one record, blocking too. What the refused write held would reach the server before the rest.
TEST_P(GuideExample, WritesAtMostOneRecordAndTheGuideCutsTheRest) {
    GuideEnd server(servers_, serverPort_, link_.serverSidePort(), mode());
    GuideEnd client(clients_, 0, link_.clientPort(), mode());
    auto serverRun = shakeHands(server, client, 15);
    ASSERT_EQ(client.socket.write("from the client"), ZEL_OK);
    ASSERT_EQ(serverRun.get().status, ZEL_OK);

    const int most = client.socket.get(ZEL_MTU);
    EXPECT_EQ(most, isOld() ? 483 : 471) << "AES-CBC with SHA-1, or AES-GCM, at the default path MTU";
    EXPECT_EQ(client.socket.write(std::string(most, 'a')), ZEL_OK);
    EXPECT_EQ(client.socket.write(std::string(most + 1, 'b')), ZEL_INVALID_BUFFER_SIZE);
    const std::string longer = std::string(3 * most, 'c') + "end";
    EXPECT_EQ(guide_dtls_write(client.socket, longer.data(), static_cast<int>(longer.size())), ZEL_OK);
    const Received received = server.readExactly(most + longer.size());
    EXPECT_EQ(received.status, ZEL_OK);
    EXPECT_EQ(received.data, std::string(most, 'a') + longer);
}

// UDP has no connection: once the server has gone and its port refuses, the client's reads only ever would block.
TEST_P(GuideExample, NeverHearsThatThePeerHasGone) {
    const int clientPort = freePort();
    auto server = std::make_unique<GuideEnd>(servers_, serverPort_, clientPort, mode());
    GuideEnd client(clients_, clientPort, serverPort_, mode());
    auto serverRun = shakeHands(*server, client, 15);
    ASSERT_EQ(client.socket.write("from the client"), ZEL_OK);
    ASSERT_EQ(serverRun.get().data, "from the client");
    server.reset();

    // The closed port's refusal of a datagram comes back to the next call on the socket: a write that meets it is not
    // sent, and says so.
    const int unsent = mode() == Mode::Events ? ZEL_EVENT_IO_WANT_WRITE : ZEL_WOULD_BLOCK;
    std::set<int> reads, writes;
    for (const int64_t end = monotonicMilliseconds() + 3000; monotonicMilliseconds() < end;) {
        writes.insert(client.socket.write("anyone there?"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        writes.insert(client.socket.write("anyone there?"));
        reads.insert(client.socket.read(100).status);
        client.awaitDatagram();
    }
    EXPECT_EQ(reads, std::set<int>{ZEL_WOULD_BLOCK});
    EXPECT_EQ(writes, (std::set<int>{ZEL_OK, unsent}));
}

enum class Settings { DtlsAlone, Recommended, RecommendedWithTheirSuites };

/// The client's environment as the guide sets it: the DTLS settings alone, or after the recommended ones, with or
/// without their suites for DTLS 1.2 as well.
struct GuideClient {
    explicit GuideClient(Settings settings) {
        environment.client();
        if (settings != Settings::DtlsAlone) guide_recommended_settings(environment);
        guide_dtls_environment(environment);
        if (settings == Settings::RecommendedWithTheirSuites)
            environment.set(ZEL_DTLSV12_CIPHER_SPECS_EX, environment.get(ZEL_TLSV12_CIPHER_SPECS_EX));
    }

    Environment environment;
};

TEST(GuideSettings, GiveADtlsClientWhatOpenSslWants) {
    const struct {
        Settings settings;
        const char* suite;
    } cases[] = {
        {Settings::DtlsAlone, nullptr},
        {Settings::Recommended, "TLS_RSA_WITH_AES_128_GCM_SHA256"},
        {Settings::RecommendedWithTheirSuites, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
    };
    for (const auto& [settings, suite] : cases) {
        SCOPED_TRACE(static_cast<int>(settings));
        GuideClient ours(settings);
        const int serverPort = freePort();
        Process openssl(opensslServer(serverPort, sharedIdentity(), " -dtls1_2"));
        ASSERT_TRUE(openssl.prints("ACCEPT"));
        GuideEnd client(ours.environment, 0, serverPort);
        const int status = client.handshake();
        if (!suite) {
            // No signature_algorithms in the hello.
            EXPECT_EQ(status, ZEL_ERROR_SOCKET_CLOSED) << zel_strerror(status);
            EXPECT_EQ(client.socket.alertReceived(), 40) << "handshake_failure";
            EXPECT_TRUE(openssl.prints("no suitable signature algorithm"));
            continue;
        }
        ASSERT_EQ(status, ZEL_OK) << openssl.output();
        EXPECT_EQ(client.socket.suite(), suite);
        EXPECT_TRUE(talks(client, openssl));
    }
}

std::atomic<int> renegotiations = 0;
void countRenegotiation(zel_handle) {
    ++renegotiations;
}

/// Renegotiations that our client begins, with events; the server reads on.
class GuideRenegotiation : public GuideExample {
protected:
    GuideRenegotiation() { renegotiations = 0; }

    GuideEnd server_{servers_, serverPort_, link_.serverSidePort(), mode()};
    GuideEnd client_{clients_, 0, link_.clientPort(), mode()};
};

TEST_P(GuideRenegotiation, IsCarriedOnByTheHandshakeCall) {
    server_.socket.set(ZEL_CIPHER_SESSION_RESET, countRenegotiation);
    auto serverRun = shakeHands(server_, client_, 18);
    ASSERT_EQ(client_.socket.write("before"), ZEL_OK);
    const std::string before = client_.socket.get(ZEL_SID_VALUE);
    EXPECT_EQ(guide_dtls_renegotiate(client_.socket, client_.fd), ZEL_OK);
    EXPECT_NE(client_.socket.get(ZEL_SID_VALUE), before);
    ASSERT_EQ(client_.socket.write("renegotiated"), ZEL_OK);
    const Received request = serverRun.get();
    EXPECT_EQ(request.data, "beforerenegotiated");
    EXPECT_EQ(renegotiations, 1);
}

// Each call finishes the renegotiation under way, if it can, and begins another: about a thousand in a second here.
TEST_P(GuideRenegotiation, BeginsAgainWhenTheOperationIsRepeated) {
    server_.socket.set(ZEL_CIPHER_SESSION_RESET, countRenegotiation);
    auto serverRun = shakeHands(server_, client_, 12);
    std::set<int> statuses;
    for (const int64_t end = monotonicMilliseconds() + 1000; monotonicMilliseconds() < end;)
        statuses.insert(zel_secure_soc_misc(client_.socket, ZEL_MISC_RENEGOTIATE_NEW_SESSION));
    // A client reads the server's answers within the call: one whose answers come in time finishes there.
    EXPECT_TRUE(statuses.contains(ZEL_EVENT_IO_WANT_READ));
    statuses.erase(ZEL_OK);
    EXPECT_EQ(statuses, std::set<int>{ZEL_EVENT_IO_WANT_READ});
    ASSERT_EQ(guide_dtls_handshake(client_.socket, client_.fd), ZEL_OK);
    ASSERT_EQ(client_.socket.write("renegotiated"), ZEL_OK);
    EXPECT_EQ(serverRun.get().data, "renegotiated");
    EXPECT_GT(renegotiations, 100);
}

// Reads carry it on as well, but all that they say meanwhile is that nothing came.
TEST_P(GuideRenegotiation, IsCarriedOnByReadsToo) {
    auto serverRun = shakeHands(server_, client_, 12);
    ASSERT_EQ(zel_secure_soc_misc(client_.socket, ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_EVENT_IO_WANT_READ);
    const DTLSHandle& connection = dynamic_cast<DTLSHandle&>(*asSocket(client_.socket)->d_sslHandle);
    std::set<int> statuses;
    for (const int64_t end = monotonicMilliseconds() + kPatience;
         connection.ssl_State != ConnectionState::Connect && monotonicMilliseconds() < end;) {
        statuses.insert(client_.socket.read(100).status);
        client_.awaitDatagram();
    }
    EXPECT_EQ(statuses, std::set<int>{ZEL_WOULD_BLOCK});
    EXPECT_EQ(connection.writeRecord.epoch(), 2) << "the keys of the second handshake";
    ASSERT_EQ(client_.socket.write("renegotiated"), ZEL_OK);
    EXPECT_EQ(serverRun.get().data, "renegotiated");
}

INSTANTIATE_TEST_SUITE_P(, GuideRenegotiation,
                         testing::Combine(testing::Values(Protocol::Dtls10, Protocol::Dtls12),
                                          testing::Values(Mode::Events)),
                         [](const auto& row) { return nameOf(std::get<0>(row.param)); });

/// A handshake gives up only when its flight has gone unanswered after the longest wait: these take minutes.
constexpr int64_t kGivingUp = 400'000;

/// As the guide says: 119 to 356 seconds, the first flight and 6 to 19 more.
testing::AssertionResult gaveUpInTime(int64_t start, std::optional<size_t> flights = {}) {
    const int64_t took = monotonicMilliseconds() - start;
    if (took < 119'000 || took > 356'500) return testing::AssertionFailure() << "took " << took << " ms";
    if (flights && (*flights < 7 || *flights > 20)) return testing::AssertionFailure() << *flights << " flights";
    return testing::AssertionSuccess() << "took " << took << " ms";
}

TEST(GuideGivingUp, AHandshakeThatNeverHearsBack) {
    const int serverPort = freePort();
    const Descriptor silent = udpSocket(serverPort);
    GuideClient ours(Settings::Recommended);
    GuideEnd client(ours.environment, 0, serverPort, Mode::Blocking, kGivingUp);
    const int64_t start = monotonicMilliseconds();
    EXPECT_EQ(client.handshake(), ZEL_ERROR_IO);

    size_t flights = 0;
    uint8_t datagram[2048];
    while (recv(silent, datagram, sizeof datagram, MSG_DONTWAIT) > 0) ++flights;
    EXPECT_TRUE(gaveUpInTime(start, flights));
}

// openssl refuses with the warning no_renegotiation, which leaves the client's renegotiation waiting for an answer.
TEST(GuideGivingUp, ARenegotiationThatOpenSslRefuses) {
    GuideClient ours(Settings::Recommended);
    ours.environment.set(ZEL_USE_IO_EVENTS_HANDSHAKE);
    const int serverPort = freePort();
    Process openssl(opensslServer(serverPort, sharedIdentity(), " -dtls1_2"));
    ASSERT_TRUE(openssl.prints("ACCEPT"));
    GuideEnd client(ours.environment, 0, serverPort, Mode::Events, kGivingUp);
    ASSERT_EQ(client.handshake(), ZEL_OK) << openssl.output();
    ASSERT_TRUE(talks(client, openssl));

    const int64_t start = monotonicMilliseconds();
    EXPECT_EQ(guide_dtls_renegotiate(client.socket, client.fd), ZEL_ERROR_IO);
    EXPECT_TRUE(gaveUpInTime(start));
    EXPECT_EQ(client.socket.get(ZEL_TLS_ALERT_VALUE_RECEIVED), 100 * 256 + 1) << "a warning no_renegotiation";
    EXPECT_EQ(client.socket.write("after all"), ZEL_INVALID_STATE) << "the connection has ended";
    EXPECT_EQ(client.socket.read(100).status, ZEL_INVALID_STATE);
}

}  // namespace
}  // namespace zel::test
