/*
 * Checks that an environment with ZEL_PQCDEMO_ENABLE set still completes plain TLS 1.3 handshakes
 * with OpenSSL and GnuTLS, as server and as client. The fixture gives our side a classical and a
 * Dilithium key under two labels; a test then starts a peer process, links a socket to it, expects
 * the negotiated flag to be false and passes a line each way.
 */
#include <gtest/gtest.h>

#include "interop/peers.h"
#include "support/tls13_ends.h"

// With the post-quantum mode on, standard peers get an ordinary connection.

namespace zel::test {
namespace {

const std::string kGnutls13 = "NORMAL:-VERS-ALL:+VERS-TLS1.3";

void expectOrdinaryHandshake(Socket& socket) {
    EXPECT_EQ(socket.init(), ZEL_OK);
    EXPECT_FALSE(socket.get(ZEL_PQCDEMO_NEGOTIATED));
}

struct PostQuantumPeers : testing::Test {
    PostQuantumPeers() {
        const auto [classical, dilithium] = sharedRoot().issuePair({.key = KeyKind::P256});
        ours.store(TestStore().addKey("classical", classical).addKey("dilithium", dilithium, false));
        ours.set(ZEL_KEYRING_LABEL_EX, "classical,dilithium").only(Protocol::Tls13).set(ZEL_PQCDEMO_ENABLE);
    }

    Environment ours;
};

TEST_F(PostQuantumPeers, StandardClientsConnect) {
    // With P-256 as our one group, a client that sends its key share for X25519 first has to be
    // asked again.
    ours.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION).set(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED, kP256);
    const Listener listener;
    // The first needs a HelloRetryRequest.
    for (const std::string& command :
         {opensslClient(listener.port(), "-groups X25519:P-256"), opensslClient(listener.port(), "-groups P-256"),
          gnutlsClient(listener.port(), kGnutls13)}) {
        SCOPED_TRACE(command);
        Process peer(command);
        Link link(ours, listener.accept());
        expectOrdinaryHandshake(link.socket);
        EXPECT_TRUE(converses(link.socket, peer));
    }
}

TEST_F(PostQuantumPeers, OpensslServersAnswer) {
    // -Verify makes the server ask for our certificate, and -stateless makes it send a
    // HelloRetryRequest with a cookie before it goes on.
    for (const std::string options : {"-Verify 2", "-groups P-256", "-stateless -groups P-256"}) {
        SCOPED_TRACE(options);
        const int port = freePort();
        Process peer(opensslServer(port, sharedIdentity(), options));
        Link link(ours, connectTo(port));
        expectOrdinaryHandshake(link.socket);
        EXPECT_TRUE(converses(link.socket, peer));
    }
}

TEST_F(PostQuantumPeers, GnutlsServersAnswer) {
    const int port = freePort();
    Process peer(gnutlsServer(port, sharedIdentity(), kGnutls13));
    Link link(ours, connectTo(port));
    expectOrdinaryHandshake(link.socket);
    EXPECT_TRUE(isEchoed(link.socket));
}

}  // namespace
}  // namespace zel::test
