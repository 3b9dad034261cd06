// A peer that goes away at any point of a handshake, as a TCP connection closes: after each record that it sends, in
// either role, for every family of versions, with and without handshake events, full and resumed.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "settings/env_handle.h"
#include "settings/soc_handle.h"
#include "support/two_environments.h"

namespace zel::test {
namespace {

struct Case {
    Protocol version;
    bool events;
    bool resume;
};

/// The threads of this process. A thread that has just been joined is still listed for a moment, until the kernel
/// has reaped it, so a count can only be too high for a while: the lowest of a few readings is the true one.
size_t threadCount() {
    // The thread sanitizer starts a thread of its own along with the program's first one.
    std::jthread([] {}).join();
    size_t lowest = SIZE_MAX;
    for (int reading = 0; reading < 10; ++reading) {
        const std::filesystem::directory_iterator tasks("/proc/self/task");
        lowest = std::min(lowest, static_cast<size_t>(std::distance(begin(tasks), end(tasks))));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return lowest;
}

/// Waits a while for the threads of this process to come down to `count`, and gives the count they came to.
size_t threadsComeTo(size_t count) {
    size_t now = threadCount();
    for (int wait = 0; wait < 100 && now > count; ++wait) now = threadCount();
    return now;
}

/// Counts the records that each end writes and, when asked, closes the wire in both directions after so many records
/// of one end: those reach the peer, and nothing after them. Stream records count as each one is whole; DTLS ones by
/// the datagram, as each is written.
class Wire {
public:
    Wire(ConnectionPair& pair, Protocol version, const Pipe* cutPipe = nullptr, int cutAfter = 0)
        : pair_(pair), cutPipe_(cutPipe), cutAfter_(cutAfter) {
        for (Pipe* pipe : {&pair.toServer, &pair.toClient}) {
            if (traitsOf(version).datagram) {
                pipe->beforeWrite = [this, pipe] {
                    if (cut_) return EPIPE;
                    count(*pipe);
                    return 0;
                };
                continue;
            }
            pipe->beforeWrite = [this] { return cut_ ? EPIPE : 0; };
            pipe->onRecord = [this, pipe](Record record) {
                return lost(*pipe) ? std::vector<Record>() : std::vector{record};
            };
            pipe->onSsl2Record = [this, pipe](Bytes record) { return lost(*pipe) ? Bytes() : record; };
        }
        if (cutPipe && cutAfter == 0) cut();
    }

    int sentTo(const Pipe& pipe) const { return seen_[&pipe == &pair_.toClient]; }
    bool wasCut() const { return cut_; }

private:
    bool lost(const Pipe& pipe) {
        if (cut_) return true;
        count(pipe);
        return false;
    }
    void count(const Pipe& pipe) {
        if (++seen_[&pipe == &pair_.toClient] == cutAfter_ && &pipe == cutPipe_) cut();
    }
    void cut() {
        cut_ = true;
        pair_.toServer.closed = pair_.toClient.closed = true;
    }

    ConnectionPair& pair_;
    const Pipe* const cutPipe_;
    const int cutAfter_;
    int seen_[2] = {};
    bool cut_ = false;
};

class VanishingPeer : public testing::TestWithParam<Case> {
protected:
    VanishingPeer() : threadsBefore_(threadCount()), ends_(GetParam().version) {
        ends_.authenticateClients();
        if (GetParam().events) ends_.setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE);
        if (GetParam().version == Protocol::Tls13) ends_.setOnBoth(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    }

    /// A pair whose client offers the session of the last good handshake, when the case resumes.
    std::unique_ptr<ConnectionPair> pair() {
        auto pair = std::make_unique<ConnectionPair>(ends_.clients, ends_.servers);
        if (GetParam().resume) pair->client.set(ZEL_PEER_ID, "server");
        return pair;
    }

    /// Leaves a session to resume: a failed handshake may have taken the last one away.
    void prime() {
        if (!GetParam().resume) return;
        auto good = pair();
        ASSERT_EQ(good->handshake(), kSuccess);
        ASSERT_TRUE(good->exchange());
    }

    /// Closes both sockets after calling each function once more, and checks that nothing of them is left.
    void finish(ConnectionPair& pair) {
        for (Socket* socket : {&pair.client, &pair.server}) {
            SCOPED_TRACE(socket == &pair.client ? "client" : "server");
            std::string buffer(100, '\0');
            int count = 0;
            for (const int status : {zel_secure_soc_read(*socket, buffer.data(), 100, &count),
                                     zel_secure_soc_write(*socket, "data", 4, &count)}) {
                EXPECT_NE(status, ZEL_OK) << "the peer has gone";
                EXPECT_FALSE(isEvent(status) || status == ZEL_WOULD_BLOCK) << zel_strerror(status);
            }
            for (const int status : {socket->init(), socket->misc(ZEL_MISC_SEND_CLOSE)})
                EXPECT_FALSE(isEvent(status) || status == ZEL_WOULD_BLOCK) << zel_strerror(status);
            closed_.push_back(asSocket(*socket)->d_self);
            EXPECT_EQ(socket->close(), ZEL_OK);
        }
        for (Environment* environment : {&ends_.clients, &ends_.servers})
            EXPECT_EQ(asEnvironment(*environment)->d_socCount, 0);
    }

    void TearDown() override {
        for (Environment* environment : {&ends_.clients, &ends_.servers})
            EXPECT_EQ(zel_environment_close(&environment->handle), ZEL_OK);
        EXPECT_EQ(std::ranges::count_if(closed_, [](const auto& socket) { return !socket.expired(); }), 0)
            << "sockets outlive their environment";
        EXPECT_EQ(threadsComeTo(threadsBefore_), threadsBefore_);
    }

private:
    const size_t threadsBefore_;
    TwoEnvironments ends_;
    std::vector<std::weak_ptr<ZELSSLSocHandle>> closed_;
};

// An SSL 2.0 handshake runs to its end inside one call, so it has no event mode; DTLS resumes no session.
const Case kCases[] = {
    {Protocol::Ssl2, false, false},  {Protocol::Ssl2, false, true},    {Protocol::Ssl3, true, false},
    {Protocol::Ssl3, false, false},  {Protocol::Ssl3, true, true},     {Protocol::Tls12, true, false},
    {Protocol::Tls12, false, false}, {Protocol::Tls12, true, true},    {Protocol::Tls13, true, false},
    {Protocol::Tls13, false, false}, {Protocol::Tls13, true, true},    {Protocol::Dtls10, true, false},
    {Protocol::Dtls12, true, false}, {Protocol::Dtls12, false, false},
};

INSTANTIATE_TEST_SUITE_P(, VanishingPeer, testing::ValuesIn(kCases), [](const auto& info) {
    return std::string(nameOf(info.param.version)) + (info.param.events ? "Events" : "Blocking") +
           (info.param.resume ? "Resumed" : "Full");
});

TEST_P(VanishingPeer, AfterAnyRecordLeavesEveryCallAStatusAndNothingBehind) {
    prime();
    int toServer = 0, toClient = 0;
    {
        auto counted = pair();
        const Wire wire(*counted, GetParam().version);
        ASSERT_EQ(counted->handshake(), kSuccess);
        EXPECT_EQ(counted->client.resumed(), GetParam().resume);
        toServer = wire.sentTo(counted->toServer);
        toClient = wire.sentTo(counted->toClient);
        ASSERT_GT(toServer, 0);
        ASSERT_GT(toClient, 0);
    }

    for (const bool clientGoes : {true, false}) {
        for (int cutAfter = 0; cutAfter < (clientGoes ? toServer : toClient); ++cutAfter) {
            SCOPED_TRACE(testing::Message() << (clientGoes ? "client" : "server") << " gone after " << cutAfter);
            prime();
            auto cut = pair();
            const Wire wire(*cut, GetParam().version, clientGoes ? &cut->toServer : &cut->toClient, cutAfter);
            const Outcome outcome = cut->handshake();
            EXPECT_TRUE(wire.wasCut());
            for (const int status : {outcome.client, outcome.server})
                EXPECT_FALSE(isEvent(status) || status == ZEL_WOULD_BLOCK) << outcome;
            finish(*cut);
        }
    }
}

}  // namespace
}  // namespace zel::test
