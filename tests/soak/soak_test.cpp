#include <malloc.h>

#include <iostream>
#include <random>
#include <thread>

#include "platform/base/text.h"
#include "support/connection_pair.h"

namespace zel::test {
namespace {

constexpr int kThreads = 8;
constexpr int kHeapSampling = 16;
#ifdef NDEBUG
constexpr int kConnections = 100'000;
#else
constexpr int kConnections = 2'000;
#endif

/// One kind of connection: the client's version, the versions its servers speak, and how they talk.
struct KindOf {
    Protocol version;
    ProtocolMask servers;
    const char* suite;
    KeyKind key;
    bool tickets;
    int serverType;
};

/// The versions that share an engine, and the kinds of connection mixed among them.
struct Family {
    const char* name;
    /// Its share of the connections, in tenths.
    int tenths;
    bool resumes;
    std::vector<KindOf> kinds;
};

using enum Protocol;

const Family kFamilies[] = {
    {"Tls",
     10,
     true,
     {
         {Tls10, ProtocolMask::of(Tls10, Tls12, Tls13), "TLS_RSA_WITH_AES_128_CBC_SHA", KeyKind::Rsa2048, false,
          ZEL_SERVER_SESSION},
         {Tls11, ProtocolMask::of(Tls11, Tls12, Tls13), "TLS_RSA_WITH_AES_256_CBC_SHA", KeyKind::Rsa2048, true,
          ZEL_SERVER_SESSION},
         {Tls12, ProtocolMask::of(Tls12, Tls13), "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384", KeyKind::Rsa2048, true,
          ZEL_SERVER_SESSION},
         {Tls12, ProtocolMask::of(Tls12, Tls13), "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", KeyKind::P256, false,
          ZEL_SERVER_SESSION_WITH_CL_AUTH},
         {Tls13, ProtocolMask::of(Tls12, Tls13), "TLS_AES_128_GCM_SHA256", KeyKind::P256, false, ZEL_SERVER_SESSION},
         {Tls13, ProtocolMask::of(Tls12, Tls13), "TLS_AES_256_GCM_SHA384", KeyKind::P256, true, ZEL_SERVER_SESSION},
         {Tls13, ProtocolMask::of(Tls12, Tls13), "TLS_CHACHA20_POLY1305_SHA256", KeyKind::P256, true,
          ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL},
     }},
    // TLS 1.3 on a server would switch the two old versions off.
    {"Ssl2",
     1,
     true,
     {
         {Ssl2, ProtocolMask::of(Ssl2, Tls10), "7", KeyKind::Rsa2048, false, ZEL_SERVER_SESSION},
         {Ssl2, ProtocolMask::of(Ssl2, Tls10), "3", KeyKind::Rsa2048, false, ZEL_SERVER_SESSION_WITH_CL_AUTH},
     }},
    {"Ssl3",
     2,
     true,
     {
         {Ssl3, ProtocolMask::of(Ssl3, Tls12), "TLS_RSA_WITH_AES_128_CBC_SHA", KeyKind::Rsa2048, false,
          ZEL_SERVER_SESSION},
         {Ssl3, ProtocolMask::of(Ssl3, Tls12), "TLS_RSA_WITH_3DES_EDE_CBC_SHA", KeyKind::Rsa2048, false,
          ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL},
     }},
    // DTLS resumes no session.
    {"Dtls",
     2,
     false,
     {
         {Dtls10, ProtocolMask::of(Dtls10, Dtls12), "TLS_RSA_WITH_AES_128_CBC_SHA", KeyKind::Rsa2048, false,
          ZEL_SERVER_SESSION},
         {Dtls12, ProtocolMask::of(Dtls10, Dtls12), "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", KeyKind::P256, false,
          ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL},
     }},
};

/// One kind of connection. Its environments are shared by all threads.
struct Kind {
    explicit Kind(const KindOf& kind)
        : version(kind.version), suite(kind.suite), datagram(traitsOf(kind.version).datagram) {
        clients.store(TestStore().addKey("client", sharedIdentity(kind.key))).only(kind.version);
        if (kind.version != Ssl2) clients.set(ZEL_SSLV2HELLO_ENABLE, ZEL_FALSE);
        servers.server(sharedIdentity(kind.key)).versions(kind.servers);
        servers.set(ZEL_SESSION_TYPE, kind.serverType).set(ZEL_VALIDATION_STATUS_CACHE_SIZE, 32);
        for (Environment* environment : {&clients, &servers}) {
            environment->suites(kind.version, kind.suite).set(ZEL_V3_SIDCACHE_SIZE, 64);
            // An SSL 2.0 handshake runs to its end inside one call, so its pairs run on a thread each.
            if (kind.version != Ssl2) environment->set(ZEL_USE_IO_EVENTS_HANDSHAKE);
            environment->set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE, kind.tickets)
                .set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE_EPHEMERAL, kind.tickets);
            EXPECT_EQ(environment->init(), ZEL_OK);
        }
    }

    const Protocol version;
    const char* const suite;
    const bool datagram;
    Environment clients;
    Environment servers;
};

// The sanitizers have allocators of their own, which this does not see; they report leaks themselves.
size_t heapInUse() {
    return mallinfo2().uordblks;
}

class Soak : public testing::TestWithParam<Family> {
protected:
    Soak() {
        for (const KindOf& kind : GetParam().kinds) kinds_.push_back(std::make_unique<Kind>(kind));
    }

    /// Gives the most heap in use that was seen after any connection.
    size_t runConnections(int count) {
        std::atomic<size_t> highest = 0;
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([this, count, &highest, seed = nextSeed_++] {
                std::mt19937 random(seed);
                for (int n = 0; n < count / kThreads && !HasFailure(); ++n) {
                    connect(random);
                    // Reading the heap's figures takes every arena's lock.
                    if (n % kHeapSampling != 0) continue;
                    const size_t inUse = heapInUse();
                    for (size_t seen = highest; inUse > seen && !highest.compare_exchange_weak(seen, inUse);) {
                    }
                }
            });
        }
        threads.clear();
        return highest;
    }

    std::atomic<int> completed = 0;
    std::atomic<int> resumed = 0;
    std::atomic<int> broken = 0;

private:
    void connect(std::mt19937& random) {
        Kind& kind = *kinds_[random() % kinds_.size()];
        ConnectionPair pair(kind.clients, kind.servers);
        if (random() % 2 == 0) pair.client.set(ZEL_PEER_ID, concat("server ", random() % 8));

        // One time in three a peer vanishes, after any number of bytes. A datagram is not cut up, and comes whole.
        const bool vanishes = random() % 3 == 0;
        Pipe& cut = random() % 2 == 0 ? pair.toServer : pair.toClient;
        int readsLeft = vanishes ? static_cast<int>(random() % (kind.datagram ? 8 : 24)) : INT32_MAX;
        const size_t chunk = 100 + random() % 400;
        if (!kind.datagram) cut.chunk = chunk;
        cut.beforeRead = [&] {
            if (readsLeft-- > 0) return 0;
            cut.intercept();
            cut.closed = true;
            return 0;
        };

        const Outcome outcome = pair.handshake();
        const bool connected = outcome == kSuccess;
        if (connected && pair.client.resumed()) ++resumed;
        const size_t size = 1 + random() % 4000;
        // A datagram carries no more than its path allows.
        const bool worked = connected && pair.exchange(std::string(kind.datagram ? size % 400 + 1 : size, 'x'));
        EXPECT_TRUE(worked || vanishes) << nameOf(kind.version) << " " << kind.suite << ": " << outcome;
        ++(worked ? completed : broken);
        if (worked && random() % 2 == 0) pair.client.misc(ZEL_MISC_SEND_CLOSE);
    }

    std::vector<std::unique_ptr<Kind>> kinds_;
    unsigned nextSeed_ = 1;
};

INSTANTIATE_TEST_SUITE_P(, Soak, testing::ValuesIn(kFamilies), [](const auto& info) { return info.param.name; });

std::string inKiB(size_t bytes) {
    return concat(bytes / 1024, " KiB");
}

TEST_P(Soak, MixedConnectionsOnManyThreadsKeepMemoryFlat) {
    const int connections = kConnections / 10 * GetParam().tenths;
    // Five bytes leaked by each connection after the first tenth would pass it, six would not.
    const size_t slack = 5 * connections;
    const size_t highestInTenth = runConnections(connections / 10);
    const size_t withFullCaches = heapInUse();
    const size_t highestAfter = runConnections(connections - connections / 10);
    const size_t atEnd = heapInUse();
    EXPECT_LE(atEnd, withFullCaches + slack);
    if (atEnd > 0) {
        std::cout << GetParam().name << ", " << connections << " connections: heap in use " << inKiB(withFullCaches)
                  << " after the first tenth and " << inKiB(atEnd) << " at the end; at most " << inKiB(highestInTenth)
                  << " during the first tenth and " << inKiB(highestAfter) << " after it\n";
    }

    EXPECT_GT(completed, connections / 2);
    EXPECT_GT(resumed, GetParam().resumes ? connections / 10 : -1);
    EXPECT_GT(broken, connections / 10);
}

}  // namespace
}  // namespace zel::test
