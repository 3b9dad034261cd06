// Fails each allocation of a connection in turn. Under the address sanitizer this also shows that nothing leaks.

#include <sys/socket.h>

#include <cstdlib>
#include <new>

#include "support/peer.h"

namespace {

/// How many more allocations succeed; once it is 0 they all fail. Negative for no limit.
thread_local long allocationsLeft = -1;
thread_local bool ranOut = false;

}  // namespace

[[gnu::noinline]] void* operator new(size_t size) {
    ranOut = ranOut || allocationsLeft == 0;
    void* memory = allocationsLeft == 0 ? nullptr : std::malloc(std::max<size_t>(size, 1));
    if (!memory) throw std::bad_alloc();
    if (allocationsLeft > 0) --allocationsLeft;
    return memory;
}
[[gnu::noinline]] void* operator new[](size_t size) {
    return operator new(size);
}
[[gnu::noinline]] void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size);
}
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void* memory) noexcept {
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void* memory, size_t) noexcept {
    std::free(memory);
}

namespace zel::test {
namespace {

/// Opens, connects, uses and closes two sockets, without allocating itself. Gives the first status that is a failure.
int converse(zel_handle clients, zel_handle servers, bool resume) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds);
    const Descriptor clientFd(fds[0]), serverFd(fds[1]);
    zel_handle client = nullptr, server = nullptr;
    int failure = ZEL_OK;
    const auto succeeds = [&](int status) {
        if (!isEvent(status)) failure = status;
        return failure == ZEL_OK;
    };

    bool going = succeeds(zel_secure_soc_open(clients, &client)) && succeeds(zel_secure_soc_open(servers, &server)) &&
                 succeeds(zel_attribute_set_numeric_value(client, ZEL_FD, clientFd)) &&
                 succeeds(zel_attribute_set_numeric_value(server, ZEL_FD, serverFd)) &&
                 (!resume || succeeds(zel_attribute_set_buffer(client, ZEL_PEER_ID, "server", 0)));
    int atClient = ZEL_EVENT_IO_WANT_READ, atServer = ZEL_EVENT_IO_WANT_READ;
    for (int turn = 0; going && turn < 10; ++turn) {
        going = (atClient == ZEL_OK || succeeds(atClient = zel_secure_soc_init(client))) &&
                (atServer == ZEL_OK || succeeds(atServer = zel_secure_soc_init(server)));
    }
    char byte = 0;
    int count = 0;
    going = going && succeeds(atClient) && succeeds(zel_secure_soc_write(server, "x", 1, &count)) &&
            succeeds(zel_secure_soc_read(client, &byte, 1, &count));

    for (zel_handle* socket : {&client, &server}) {
        if (*socket && zel_secure_soc_close(socket) != ZEL_OK) return ZEL_CLOSE_FAILED;
    }
    return going && byte != 'x' ? ZEL_ERROR_NO_RESULT : failure;
}

using OutOfMemory = testing::TestWithParam<Protocol>;

INSTANTIATE_TEST_SUITE_P(, OutOfMemory, testing::Values(Protocol::Tls10, Protocol::Tls12, Protocol::Tls13),
                         [](const auto& info) { return nameOf(info.param); });

TEST_P(OutOfMemory, AtAnyPointOfAHandshakeGivesAStatus) {
    Environment clients, servers;
    clients.store(TestStore().addKey("client", sharedIdentity()));
    servers.server().set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
    for (Environment* environment : {&clients, &servers}) {
        environment->only(GetParam()).set(ZEL_USE_IO_EVENTS_HANDSHAKE).set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
        ASSERT_EQ(environment->init(), ZEL_OK);
    }

    for (const bool resume : {false, true}) {
        long limit = 0;
        do {
            ASSERT_EQ(converse(clients, servers, resume), ZEL_OK) << "after running out at " << limit - 1;
            ranOut = false;
            allocationsLeft = limit++;
            const int status = converse(clients, servers, resume);
            allocationsLeft = -1;
            EXPECT_NE(status, ZEL_CLOSE_FAILED) << limit;
            EXPECT_NE(status, ZEL_ERROR_NO_RESULT) << "a failure went unreported at " << limit;
        } while (ranOut);
        EXPECT_GT(limit, 20);
    }
}

}  // namespace
}  // namespace zel::test
