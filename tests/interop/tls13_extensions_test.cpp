/*
 * Checks the extensions of TLS 1.3 against OpenSSL in both roles. Each test starts one peer
 * process, completes one handshake, and reads the outcome from our socket or from the peer's
 * output.
 */
#include "interop/peers.h"

namespace zel::test {
namespace {

TEST(Tls13ExtensionsInterop, ClientOfOpenSslThroughAStatelessRetry) {
    const int port = freePort();
    Process server(opensslServer(port, sharedIdentity(), "-tls1_3 -stateless -groups P-384 -alpn http/1.1,h2"));
    Environment clients;
    clients.client().only(Protocol::Tls13).set(ZEL_SSL_EXTN_ALPN, "h2,http/1.1").set(ZEL_SSL_EXTN_PADDING_ENABLE);
    Link link(clients, connectTo(port));
    ASSERT_EQ(link.socket.init(), ZEL_OK) << server.output();
    // Both sides have both protocols. Our client prefers h2, so this result shows that the
    // server's order decides.
    EXPECT_EQ(link.socket.get(ZEL_SSL_EXTN_SELECTED_ALPN_PROTOCOL), "http/1.1");
    EXPECT_NE(link.socket.get(ZEL_HANDSHAKE_TRANSCRIPT_TEXT).find(" cookie 44\n"), std::string::npos);
    EXPECT_TRUE(converses(link.socket, server));
}

TEST(Tls13ExtensionsInterop, ServerOfOpenSslChoosesKeyAndProtocol) {
    const Listener listener;
    Process client(opensslClient(listener.port(), "-tls1_3 -servername known.test -alpn h2,http/1.1 -status"));
    Environment servers;
    servers.server()
        .store(TestStore().addKey("default", sharedIdentity()).addKey("named", sharedIdentity(KeyKind::P256), false))
        .only(Protocol::Tls13)
        .set(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_LIST, terminated("known.test") + terminated("named"))
        .set(ZEL_SSL_EXTN_ALPN, "http/1.1,h2");
    Link link(servers, listener.accept());
    ASSERT_EQ(link.socket.init(), ZEL_OK) << client.output();
    // The default key is RSA, so an ECDSA signature proves that the server name selected the named
    // key.
    EXPECT_TRUE(client.prints("Peer signature type: ECDSA"));
    EXPECT_TRUE(client.prints("ALPN protocol: http/1.1"));
}

}  // namespace
}  // namespace zel::test
