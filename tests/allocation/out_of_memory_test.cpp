// Fails each allocation of a connection in turn, the library's own and libcrypto's on one count, so that every point
// is reached. Under the address sanitizer this also shows that nothing leaks.

#include <openssl/crypto.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <new>
#include <semaphore>
#include <thread>

#include "support/peer.h"

namespace {

/// How many more allocations succeed; once it is 0 they all fail. Negative for no limit.
thread_local long allocationsLeft = -1;
thread_local bool ranOut = false;
/// Whether libcrypto's allocations count too, and how many of them were refused.
thread_local bool countLibcrypto = false;
thread_local long libcryptoRefused = 0;

/// Counts one allocation; false once they are to fail.
bool mayAllocate() {
    if (allocationsLeft == 0) {
        ranOut = true;
        return false;
    }
    if (allocationsLeft > 0) --allocationsLeft;
    return true;
}

/// Refuses libcrypto's allocations, when they count, as the library's own are refused.
bool libcryptoMayAllocate() {
    if (!countLibcrypto || mayAllocate()) return true;
    ++libcryptoRefused;
    return false;
}

void* libcryptoMalloc(size_t size, const char*, int) {
    return libcryptoMayAllocate() ? std::malloc(size) : nullptr;
}
void* libcryptoRealloc(void* memory, size_t size, const char*, int) {
    if (size == 0) {
        std::free(memory);
        return nullptr;
    }
    return libcryptoMayAllocate() ? std::realloc(memory, size) : nullptr;
}
void libcryptoFree(void* memory, const char*, int) {
    std::free(memory);
}

bool libcryptoHooked = false;

/// libcrypto takes these only before its first allocation, so this runs before the program's other initialisers.
[[gnu::constructor(101)]] void hookLibcrypto() {
    libcryptoHooked = CRYPTO_set_mem_functions(libcryptoMalloc, libcryptoRealloc, libcryptoFree) == 1;
}

}  // namespace

[[gnu::noinline]] void* operator new(size_t size) {
    void* memory = mayAllocate() ? std::malloc(std::max<size_t>(size, 1)) : nullptr;
    if (!memory) throw std::bad_alloc();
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

int readDatagram(void*, int fd, void* buffer, int length, void*) {
    const ssize_t count = recv(fd, buffer, length, 0);
    return count < 0 && errno == EAGAIN ? ZEL_DTLS_IO_WOULD_BLOCK : static_cast<int>(count);
}

int writeDatagram(zel_handle, int fd, const void* buffer, int length, void*) {
    return static_cast<int>(send(fd, buffer, length, 0));
}

/// How two ends talk, and whose allocations run out.
struct Conversation {
    zel_handle clients;
    zel_handle servers;
    bool datagram;
    /// An SSL 2.0 handshake runs to its end inside one call: so each end has a thread, and one end's allocations run
    /// out. Else both take turns on this thread, and share the count.
    bool blocking;
    bool limitServer = false;
};

/// Opens, connects, uses and closes two sockets, without allocating itself, after which `limit` allocations succeed.
/// Gives the first status that is a failure, and whether the session was resumed.
int converse(const Conversation& ends, bool resume, long limit = -1, bool* resumed = nullptr) {
    int fds[2];
    socketpair(AF_UNIX, (ends.datagram ? SOCK_DGRAM : SOCK_STREAM) | (ends.blocking ? 0 : SOCK_NONBLOCK), 0, fds);
    const Descriptor clientFd(fds[0]), serverFd(fds[1]);
    zel_handle client = nullptr, server = nullptr;
    zel_dtls_io_callbacks datagrams{ZEL_DTLS_IO_VERSION, readDatagram, writeDatagram};
    int failure = ZEL_OK;
    const auto succeeds = [&](int status) {
        if (!isEvent(status)) failure = status;
        return failure == ZEL_OK;
    };

    // An end that fails closes its side of the stream, so that the other one does not wait for ever.
    const auto handshake = [](zel_handle socket, int fd) {
        const int status = zel_secure_soc_init(socket);
        if (status != ZEL_OK) shutdown(fd, SHUT_RDWR);
        return status;
    };
    int atClient = ZEL_EVENT_IO_WANT_READ, atServer = ZEL_EVENT_IO_WANT_READ;
    bool going = false;
    bool serverRanOut = false;
    std::binary_semaphore ready(0);
    std::jthread serverThread;
    if (ends.blocking) {
        serverThread = std::jthread([&] {
            ready.acquire();
            if (!going) return;
            if (ends.limitServer) allocationsLeft = limit;
            atServer = handshake(server, serverFd);
            allocationsLeft = -1;
            serverRanOut = std::exchange(ranOut, false);
        });
    }
    if (!ends.limitServer) allocationsLeft = limit;

    going = succeeds(zel_secure_soc_open(ends.clients, &client)) &&
            succeeds(zel_secure_soc_open(ends.servers, &server)) &&
            succeeds(zel_attribute_set_numeric_value(client, ZEL_FD, clientFd)) &&
            succeeds(zel_attribute_set_numeric_value(server, ZEL_FD, serverFd)) &&
            (!ends.datagram || (succeeds(zel_attribute_set_callback(client, ZEL_DTLS_IO_CALLBACK, &datagrams)) &&
                                succeeds(zel_attribute_set_callback(server, ZEL_DTLS_IO_CALLBACK, &datagrams)))) &&
            (!resume || succeeds(zel_attribute_set_buffer(client, ZEL_PEER_ID, "server", 0)));
    if (ends.blocking) {
        ready.release();
        if (going) atClient = handshake(client, clientFd);
        serverThread.join();
        ranOut = ranOut || serverRanOut;
        going = going && succeeds(atClient) && succeeds(atServer);
    }
    for (int turn = 0; going && !ends.blocking && turn < 10; ++turn) {
        going = (atClient == ZEL_OK || succeeds(atClient = zel_secure_soc_init(client))) &&
                (atServer == ZEL_OK || succeeds(atServer = zel_secure_soc_init(server)));
    }
    if (resumed) {
        int kind = 0;
        *resumed = going && zel_attribute_get_enum(server, ZEL_SID_FIRST, &kind) == ZEL_OK && kind == ZEL_SID_NOT_FIRST;
    }
    char byte = 0;
    int count = 0;
    going = going && succeeds(atClient) && succeeds(zel_secure_soc_write(server, "x", 1, &count)) &&
            succeeds(zel_secure_soc_read(client, &byte, 1, &count));

    for (zel_handle* socket : {&client, &server}) {
        if (*socket && zel_secure_soc_close(socket) != ZEL_OK) return ZEL_CLOSE_FAILED;
    }
    allocationsLeft = -1;
    return going && byte != 'x' ? ZEL_ERROR_NO_RESULT : failure;
}

struct Case {
    Protocol version;
    KeyKind key;
    bool libcrypto;
};

// libcrypto keeps blinding values on an RSA key and renews them every so many uses; a refusal during a renewal spoils
// that key's private operations until the next one, many handshakes later. So libcrypto's allocations are failed only
// with a key that keeps no such state, which leaves out TLS 1.0: it has only RSA key transport here.
const Case kCases[] = {
    {Protocol::Ssl2, KeyKind::Rsa2048, false},   {Protocol::Ssl3, KeyKind::Rsa2048, false},
    {Protocol::Tls10, KeyKind::Rsa2048, false},  {Protocol::Tls11, KeyKind::Rsa2048, false},
    {Protocol::Tls12, KeyKind::Rsa2048, false},  {Protocol::Tls13, KeyKind::Rsa2048, false},
    {Protocol::Dtls10, KeyKind::Rsa2048, false}, {Protocol::Tls12, KeyKind::P256, true},
    {Protocol::Tls13, KeyKind::P256, true},      {Protocol::Dtls12, KeyKind::P256, true},
};

using OutOfMemory = testing::TestWithParam<Case>;

INSTANTIATE_TEST_SUITE_P(, OutOfMemory, testing::ValuesIn(kCases), [](const auto& info) {
    return std::string(nameOf(info.param.version)) + (info.param.libcrypto ? "WithLibcrypto" : "");
});

TEST_P(OutOfMemory, AtAnyPointOfAHandshakeGivesAStatus) {
    ASSERT_TRUE(libcryptoHooked) << "libcrypto allocated before its allocator could be set";
    const Identity& identity = sharedIdentity(GetParam().key);
    Environment clients, servers;
    clients.store(TestStore().addKey("client", identity));
    servers.server(identity).set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
    for (Environment* environment : {&clients, &servers}) {
        environment->only(GetParam().version);
        // A client that asks for tickets speaks no SSL 2.0, which has no event mode either.
        if (GetParam().version != Protocol::Ssl2) {
            environment->set(ZEL_USE_IO_EVENTS_HANDSHAKE).set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
            // Else TLS 1.2 gives no ticket after ECDHE, and every conversation would be a full one.
            environment->set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE_EPHEMERAL);
        }
        ASSERT_EQ(environment->init(), ZEL_OK);
    }
    // DTLS resumes no session.
    const bool datagram = traitsOf(GetParam().version).datagram;
    const bool blocking = GetParam().version == Protocol::Ssl2;
    bool resumed = false;
    ASSERT_EQ(converse({clients, servers, datagram, blocking}, true), ZEL_OK);
    ASSERT_EQ(converse({clients, servers, datagram, blocking}, true, -1, &resumed), ZEL_OK);
    ASSERT_EQ(resumed, !datagram);

    countLibcrypto = GetParam().libcrypto;
    libcryptoRefused = 0;
    for (const bool resume : {false, true}) {
        for (const bool limitServer : {false, true}) {
            if ((resume && datagram) || (limitServer && !blocking)) continue;
            const Conversation ends{clients, servers, datagram, blocking, limitServer};
            long limit = 0;
            do {
                ASSERT_EQ(converse(ends, resume), ZEL_OK) << "after running out at " << limit - 1;
                ranOut = false;
                const int status = converse(ends, resume, limit++);
                EXPECT_NE(status, ZEL_CLOSE_FAILED) << limit;
                EXPECT_NE(status, ZEL_ERROR_NO_RESULT) << "a failure went unreported at " << limit;
            } while (ranOut);
            EXPECT_GT(limit, 20);
            std::cout << nameOf(GetParam().version) << (resume ? ", resumed" : ", full")
                      << (!blocking     ? ""
                          : limitServer ? ", server"
                                        : ", client")
                      << ": " << limit << " points of failure\n";
        }
    }
    countLibcrypto = false;
    EXPECT_EQ(libcryptoRefused > 0, GetParam().libcrypto);
}

}  // namespace
}  // namespace zel::test
