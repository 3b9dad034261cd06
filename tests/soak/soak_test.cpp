#include <malloc.h>

#include <random>
#include <thread>

#include "platform/base/text.h"
#include "support/connection_pair.h"

namespace zel::test {
namespace {

constexpr int kThreads = 8;
#ifdef NDEBUG
constexpr int kConnections = 100'000;
#else
constexpr int kConnections = 2'000;
#endif

/// One kind of connection. Its environments are shared by all threads.
struct Kind {
    Kind(Protocol clientVersion, const char* suite, KeyKind key, bool tickets, int serverType) {
        clients.store(TestStore().addKey("client", sharedIdentity(key)))
            .only(clientVersion)
            .set(ZEL_SSLV2HELLO_ENABLE, ZEL_FALSE);
        servers.server(sharedIdentity(key)).versions(ProtocolMask::of(clientVersion, Protocol::Tls12, Protocol::Tls13));
        servers.set(ZEL_SESSION_TYPE, serverType).set(ZEL_VALIDATION_STATUS_CACHE_SIZE, 32);
        for (Environment* environment : {&clients, &servers}) {
            environment->suites(clientVersion, suite).set(ZEL_USE_IO_EVENTS_HANDSHAKE).set(ZEL_V3_SIDCACHE_SIZE, 64);
            environment->set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE, tickets)
                .set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE_EPHEMERAL, tickets);
            EXPECT_EQ(environment->init(), ZEL_OK);
        }
    }

    Environment clients;
    Environment servers;
};

class Soak : public testing::Test {
protected:
    void runConnections(int count) {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([this, count, seed = nextSeed_++] {
                std::mt19937 random(seed);
                for (int n = 0; n < count / kThreads && !HasFailure(); ++n) connect(random);
            });
        }
    }

    std::atomic<int> completed = 0;
    std::atomic<int> resumed = 0;
    std::atomic<int> broken = 0;

private:
    void connect(std::mt19937& random) {
        Kind& kind = kinds_[random() % std::size(kinds_)];
        ConnectionPair pair(kind.clients, kind.servers);
        if (random() % 2 == 0) pair.client.set(ZEL_PEER_ID, concat("server ", random() % 8));

        // One time in three a peer vanishes, after any number of bytes.
        const bool vanishes = random() % 3 == 0;
        Pipe& cut = random() % 2 == 0 ? pair.toServer : pair.toClient;
        int readsLeft = vanishes ? static_cast<int>(random() % 24) : INT32_MAX;
        cut.chunk = 100 + random() % 400;
        cut.beforeRead = [&] {
            if (readsLeft-- > 0) return 0;
            cut.intercept();
            cut.closed = true;
            return 0;
        };

        const Outcome outcome = pair.handshake();
        const bool connected = outcome == kSuccess;
        if (connected && pair.client.resumed()) ++resumed;
        const bool worked = connected && pair.exchange(std::string(1 + random() % 4000, 'x'));
        EXPECT_TRUE(worked || vanishes) << "kind " << &kind - kinds_ << ": " << outcome;
        ++(worked ? completed : broken);
        if (worked && random() % 2 == 0) pair.client.misc(ZEL_MISC_SEND_CLOSE);
    }

    Kind kinds_[6] = {
        {Protocol::Tls10, "TLS_RSA_WITH_AES_128_CBC_SHA", KeyKind::Rsa2048, false, ZEL_SERVER_SESSION},
        {Protocol::Tls12, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384", KeyKind::Rsa2048, true, ZEL_SERVER_SESSION},
        {Protocol::Tls12, "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", KeyKind::P256, false,
         ZEL_SERVER_SESSION_WITH_CL_AUTH},
        {Protocol::Tls13, "TLS_AES_128_GCM_SHA256", KeyKind::P256, false, ZEL_SERVER_SESSION},
        {Protocol::Tls13, "TLS_AES_256_GCM_SHA384", KeyKind::P256, true, ZEL_SERVER_SESSION},
        {Protocol::Tls13, "TLS_CHACHA20_POLY1305_SHA256", KeyKind::P256, true,
         ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL},
    };
    unsigned nextSeed_ = 1;
};

// The sanitizers have allocators of their own, which this does not see; they report leaks themselves.
size_t heapInUse() {
    return mallinfo2().uordblks;
}

TEST_F(Soak, MixedConnectionsOnManyThreadsKeepMemoryFlat) {
    constexpr size_t kSlack = 512 * 1024;  // Six bytes leaked per connection would pass it.
    runConnections(kConnections / 10);
    const size_t withFullCaches = heapInUse();
    runConnections(kConnections - kConnections / 10);
    EXPECT_LE(heapInUse(), withFullCaches + kSlack);

    EXPECT_GT(completed, kConnections / 2);
    EXPECT_GT(resumed, kConnections / 10);
    EXPECT_GT(broken, kConnections / 10);
}

}  // namespace
}  // namespace zel::test
