// A program of its own, because it watches every allocation of the process, libcrypto's included.

#include <sys/socket.h>

#include <future>

#include "support/peer.h"

namespace {
// Counted per thread: the server's handshake runs on another thread and leaves the test's count
// alone, while the traffic runs both ends on the test's thread and counts both.
thread_local size_t allocations = 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers bring a malloc of their own, which calls this hook.
extern "C" void __sanitizer_malloc_hook(const volatile void*, size_t) {
    ++allocations;
}
#else
extern "C" void* __libc_malloc(size_t size);
// Takes the place of the C library's malloc in the whole program. It forwards to __libc_malloc,
// because a call to malloc would come back here.
extern "C" void* malloc(size_t size) noexcept {
    ++allocations;
    return __libc_malloc(size);
}
#endif

namespace zel::test {
namespace {

TEST(DataPath, SteadyTrafficAndWouldBlockAllocateNothing) {
    const std::pair<Protocol, const char*> cases[] = {
        {Protocol::Tls10, "TLS_RSA_WITH_AES_128_CBC_SHA"},
        {Protocol::Tls12, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384"},
        {Protocol::Tls12, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
        {Protocol::Tls12, "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"},
        {Protocol::Tls13, "TLS_AES_128_GCM_SHA256"},
    };
    for (const auto& [version, suite] : cases) {
        SCOPED_TRACE(suite);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        const Descriptor clientEnd(ends[0]), serverEnd(ends[1]);
        Environment clients, servers;
        Socket client(clients.client().only(version).suites(version, suite), clientEnd);
        Socket server(servers.server().only(version).suites(version, suite), serverEnd);
        auto accepted = std::async(std::launch::async, [&] { return server.init(); });
        ASSERT_EQ(client.init(), ZEL_OK);
        ASSERT_EQ(accepted.get(), ZEL_OK);
        // Set only now, since the handshake waits in blocking calls. From here on a read that
        // finds nothing returns at once, which ends the read loop in `traffic`.
        serverEnd.setNonBlocking();

        const size_t atStart = allocations;
        std::vector<char> buffer(40000);
        // Shows that the counter works; if the hook were not in use, the last comparison would
        // pass for nothing.
        ASSERT_GT(allocations, atStart) << "allocations are not seen";
        const auto traffic = [&] {
            int total = 0, count = 0;
            // One byte, one full record, and 40000 bytes, which need at least three records: 16384
            // + 16384 + 7232. Reads of 10000 take a full record in pieces.
            for (const int length : {1, 16384, 40000}) {
                EXPECT_EQ(zel_secure_soc_write(client, buffer.data(), length, &count), ZEL_OK);
                while (zel_secure_soc_read(server, buffer.data(), 10000, &count) == ZEL_OK) total += count;
            }
            EXPECT_EQ(total, 1 + 16384 + 40000);
        };
        // Two rounds let buffers reach their size, so that the third has no reason to allocate.
        traffic();
        traffic();
        const size_t warm = allocations;
        traffic();
        EXPECT_EQ(allocations, warm);
    }
}

}  // namespace
}  // namespace zel::test
