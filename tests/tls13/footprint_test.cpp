/*
 * Measures how much heap one end of an idle TLS 1.3 connection keeps. Each connection shakes hands
 * over a local socket pair on one thread, moves a block of data both ways and then waits. The
 * growth over fifty of them, after a first one that is not counted, gives the average for an end.
 */
#include <malloc.h>
#include <sys/socket.h>

#include <list>

#include "support/peer.h"
#include "support/tls13_ends.h"

namespace zel::test {
namespace {

/// Both ends of a connection that has carried data and is now waiting for more.
struct IdleConnection {
    IdleConnection(Tls13Ends& ends, std::pair<int, int> fds)
        : clientFd(fds.first), serverFd(fds.second), client(ends.clients, clientFd), server(ends.servers, serverFd) {
        // On one thread the ends must take turns: the client sends its hello, the server answers,
        // and then each needs one more call to finish.
        EXPECT_EQ(client.init(), ZEL_EVENT_IO_WANT_READ);
        EXPECT_EQ(server.init(), ZEL_EVENT_IO_WANT_READ);
        EXPECT_EQ(client.init(), ZEL_OK);
        EXPECT_EQ(server.init(), ZEL_OK);
        for (auto [from, to] : {std::pair{&client, &server}, {&server, &client}}) {
            // 16384 bytes is the most that one TLS record carries, so the connection has handled
            // full-size data before the heap is measured.
            EXPECT_EQ(from->write(std::string(16384, 'x')), ZEL_OK);
            EXPECT_EQ(to->read().data.size(), 16384U);
            EXPECT_EQ(to->read().status, ZEL_EVENT_IO_WANT_READ);
        }
    }

    // Declared before the sockets that are built on them, and so destroyed after them.
    Descriptor clientFd;
    Descriptor serverFd;
    Socket client;
    Socket server;
};

TEST(Tls13Footprint, IdleEndHoldsUnderTenKibibytes) {
    Tls13Ends ends(sharedIdentity(KeyKind::Rsa2048));
    ends.both(ZEL_USE_IO_EVENTS_HANDSHAKE);
    std::list<IdleConnection> connections;
    const auto connect = [&] {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
        connections.emplace_back(ends, std::pair{fds[0], fds[1]});
    };
    connect();  // Fills the caches that all connections share.

    constexpr size_t kConnections = 50;
    const size_t before = mallinfo2().uordblks;
    for (size_t i = 0; i < kConnections; ++i) connect();
    // Two ends to a connection make 100 in all: growth of 900,000 bytes would give 9,000, under
    // the limit of 10,240.
    const size_t perEnd = (mallinfo2().uordblks - before) / (2 * kConnections);
    RecordProperty("bytes", static_cast<int>(perEnd));
    EXPECT_LT(perEnd, 10U * 1024);
}

}  // namespace
}  // namespace zel::test
