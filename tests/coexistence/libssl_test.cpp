/*
 * Runs our library and libssl in one process and checks that neither disturbs the other. One test
 * makes our side fail and then looks at the error queue and provider list that the application
 * shares with it; the other lets libssl serve our client over a socket pair.
 */
#include <openssl/err.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <future>

#include "support/connection_pair.h"
#include "support/peer.h"

namespace zel::test {
namespace {

TEST(BesideLibssl, ProvidersAndTheErrorQueueStayTheApplications) {
    const int hadLegacy = OSSL_PROVIDER_available(nullptr, "legacy");
    Environment clients, servers, garbled;
    // RC4 belongs to OpenSSL's legacy provider, so this suite would show whether our side loads
    // that provider into the default library context.
    clients.client(makeRoot()).only(Protocol::Tls10).suites(Protocol::Tls10, "TLS_RSA_WITH_RC4_128_SHA");
    servers.server().only(Protocol::Tls10).suites(Protocol::Tls10, "TLS_RSA_WITH_RC4_128_SHA");
    garbled.client().set(ZEL_KEYRING_PW, "wrong");

    // The queue hands out its oldest error first, so the application's own must come out first,
    // with nothing of ours behind it.
    ERR_raise(ERR_LIB_USER, 1);
    const unsigned long own = ERR_peek_last_error();
    EXPECT_EQ(garbled.init(), ZEL_ERROR_BAD_KEYFILE_PASSWORD);
    ConnectionPair pair(clients.set(ZEL_USE_IO_EVENTS_HANDSHAKE), servers.set(ZEL_USE_IO_EVENTS_HANDSHAKE));
    EXPECT_EQ(pair.handshake().client, ZEL_ERROR_BAD_CERT);

    EXPECT_EQ(ERR_get_error(), own);
    EXPECT_EQ(ERR_get_error(), 0U);
    EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), hadLegacy);
}

TEST(BesideLibssl, BothServeOneProcessEvenAfterAnEnvironmentIsClosed) {
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    ASSERT_EQ(SSL_CTX_use_certificate_chain_file(context.get(), sharedIdentity().chainFile().c_str()), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey_file(context.get(), sharedIdentity().keyFile().c_str(), SSL_FILETYPE_PEM), 1);

    for (const Protocol version : {Protocol::Tls12, Protocol::Tls13}) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        const Descriptor ours(fds[0]), theirs(fds[1]);
        auto served = std::async(std::launch::async, [&] {
            const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
            return SSL_set_fd(ssl.get(), theirs) == 1 && SSL_accept(ssl.get()) == 1 &&
                   SSL_write(ssl.get(), "hi", 2) == 2;
        });
        // Closed at the end of each pass, so the TLS 1.3 pass shows libssl still at work
        // afterwards.
        Environment environment;
        Socket socket(environment.client().only(version), ours);
        EXPECT_EQ(socket.init(), ZEL_OK);
        EXPECT_EQ(socket.read().data, "hi");
        // Unblocks a server thread still waiting on the socket, so that get() cannot hang.
        shutdown(ours, SHUT_RDWR);
        EXPECT_TRUE(served.get());
    }
}

}  // namespace
}  // namespace zel::test
