// DTLS over UDP with OpenSSL and GnuTLS: both roles, both versions, with client authentication and renegotiation.

#include "interop/peers.h"
#include "platform/base/text.h"
#include "support/udp.h"

namespace zel::test {
namespace {

struct Case {
    Protocol version;
    /// Of both ends; 0 leaves each its default.
    int mtu;
    const char* suite;
};

void expectHandshake(UdpEnd& end, const Case& with, Process& other) {
    ASSERT_EQ(end.socket.init(), ZEL_OK) << other.output();
    end.connected = true;
    EXPECT_EQ(end.socket.get(ZEL_CONNECT_SEC_TYPE), with.version == Protocol::Dtls10 ? "DTLSV10" : "DTLSV12");
    EXPECT_EQ(end.socket.suite(), with.suite);
    EXPECT_EQ(end.socket.peerCertificate(), sharedIdentity().certificate);
    // Every datagram that we wrote fitted the path, the certificate chain cut into several.
    EXPECT_LE(end.largestWritten, with.mtu ? with.mtu : 548);
}

/// A renegotiation that the peer begins runs inside reads, so this has the peer send lines until there is a new
/// session.
testing::AssertionResult readsUntilRenewed(UdpEnd& end, Process& peer) {
    const std::string before = end.socket.get(ZEL_SID_VALUE);
    for (int lines = 0; lines < 20; ++lines) {
        peer.type("< meanwhile\n");
        const Received line = end.socket.read();
        if (line.status != ZEL_OK || line.data != "< meanwhile\n")
            return testing::AssertionFailure() << "read gave " << zel_strerror(line.status) << '\n' << peer.output();
        if (end.socket.get(ZEL_SID_VALUE) != before) return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no new session\n" << peer.output();
}

class DtlsInterop : public testing::TestWithParam<Case> {
protected:
    Environment& as(int sessionType) {
        const auto& [version, mtu, suite] = GetParam();
        environment_.server().only(version).suites(version, suite).set(ZEL_SESSION_TYPE, sessionType);
        if (mtu != 0) environment_.set(ZEL_DTLS_PMTU, mtu).set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE);
        return environment_;
    }

    static bool isOld() { return GetParam().version == Protocol::Dtls10; }
    static std::string mtu(const char* option) { return GetParam().mtu ? concat(option, GetParam().mtu) : ""; }
    static std::string opensslOptions() {
        return concat(isOld() ? "-dtls1" : "-dtls1_2", " -cipher DEFAULT@SECLEVEL=0", mtu(" -mtu "));
    }
    static std::string priority() { return concat("NORMAL:-VERS-ALL:+VERS-DTLS", isOld() ? "1.0" : "1.2"); }
    static std::string gnutlsOptions() { return concat("--udp", mtu(" --mtu ")); }

    const int port_ = freePort();

private:
    Environment environment_;
};

TEST_P(DtlsInterop, ClientOfOpenSsl) {
    Process server(opensslServer(port_, sharedIdentity(), opensslOptions() + " -Verify 2 -verify_return_error"));
    ASSERT_TRUE(server.prints("ACCEPT"));
    UdpEnd end(as(ZEL_CLIENT_SESSION), 0, port_);
    ASSERT_NO_FATAL_FAILURE(expectHandshake(end, GetParam(), server));
    EXPECT_TRUE(converses(end.socket, server));
}

TEST_P(DtlsInterop, ServerOfOpenSsl) {
    UdpEnd end(as(ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL), port_, 0);
    Process client(opensslClient(port_, opensslOptions() + opensslKey(sharedIdentity())));
    ASSERT_NO_FATAL_FAILURE(expectHandshake(end, GetParam(), client));
    EXPECT_TRUE(converses(end.socket, client));
    client.closeInput();
    EXPECT_EQ(end.socket.read().status, ZEL_ERROR_SOCKET_CLOSED);
}

TEST_P(DtlsInterop, ClientRenegotiatesWithOpenSsl) {
    Process server(opensslServer(port_, sharedIdentity(), opensslOptions() + " -client_renegotiation -Verify 2"));
    ASSERT_TRUE(server.prints("ACCEPT"));
    UdpEnd end(as(ZEL_CLIENT_SESSION), 0, port_);
    ASSERT_NO_FATAL_FAILURE(expectHandshake(end, GetParam(), server));
    ASSERT_TRUE(converses(end.socket, server, "before"));
    for (const int operation : {ZEL_MISC_REFRESH_KEYS, ZEL_MISC_RENEGOTIATE_NEW_SESSION}) {
        const std::string session = end.socket.get(ZEL_SID_VALUE);
        ASSERT_EQ(end.socket.misc(operation), ZEL_OK) << server.output();
        EXPECT_NE(end.socket.get(ZEL_SID_VALUE), session);
        ASSERT_TRUE(converses(end.socket, server, concat("after ", operation)));
    }
    // What follows the order on the same line would be taken as part of it.
    server.type("R\n");
    ASSERT_TRUE(server.prints("SSL_do_handshake -> 1"));
    ASSERT_TRUE(readsUntilRenewed(end, server));
    EXPECT_TRUE(converses(end.socket, server, "at last"));
}

TEST_P(DtlsInterop, ServerRenegotiatesWithOpenSsl) {
    UdpEnd end(as(ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL), port_, 0);
    Process client(opensslClient(port_, opensslOptions() + opensslKey(sharedIdentity())));
    ASSERT_NO_FATAL_FAILURE(expectHandshake(end, GetParam(), client));
    ASSERT_TRUE(converses(end.socket, client, "before"));
    ASSERT_EQ(end.socket.misc(ZEL_MISC_REFRESH_KEYS), ZEL_OK);
    ASSERT_TRUE(readsUntilRenewed(end, client));
    ASSERT_TRUE(converses(end.socket, client, "between"));
    client.type("R\n");
    ASSERT_TRUE(client.prints("RENEGOTIATING"));
    ASSERT_TRUE(readsUntilRenewed(end, client));
    EXPECT_TRUE(converses(end.socket, client, "after"));
}

TEST_P(DtlsInterop, ClientOfGnuTls) {
    Process server(gnutlsServer(port_, sharedIdentity(), priority(),
                                gnutlsOptions() + " --require-client-cert --verify-client-cert"));
    ASSERT_TRUE(server.prints("listening"));
    UdpEnd end(as(ZEL_CLIENT_SESSION), 0, port_);
    ASSERT_NO_FATAL_FAILURE(expectHandshake(end, GetParam(), server));
    EXPECT_TRUE(isEchoed(end.socket));
}

TEST_P(DtlsInterop, ServerOfGnuTls) {
    UdpEnd end(as(ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL), port_, 0);
    Process client(gnutlsClient(port_, priority(), gnutlsOptions() + gnutlsKey(sharedIdentity())));
    ASSERT_NO_FATAL_FAILURE(expectHandshake(end, GetParam(), client));
    EXPECT_TRUE(converses(end.socket, client));
}

constexpr Case kCases[] = {
    {Protocol::Dtls10, 0, "TLS_RSA_WITH_AES_128_CBC_SHA"},
    {Protocol::Dtls10, 300, "TLS_RSA_WITH_AES_256_CBC_SHA"},
    {Protocol::Dtls12, 0, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
    {Protocol::Dtls12, 300, "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"},
};

INSTANTIATE_TEST_SUITE_P(, DtlsInterop, testing::ValuesIn(kCases), [](const auto& row) {
    return concat(nameOf(row.param.version), row.param.mtu ? "SmallMtu" : "DefaultMtu");
});

}  // namespace
}  // namespace zel::test
