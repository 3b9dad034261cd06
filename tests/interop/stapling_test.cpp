/*
 * Checks OCSP stapling against OpenSSL and GnuTLS peers, with each test run for TLS 1.2 and TLS
 * 1.3. In one direction our server staples and an OpenSSL client reports the status it read. In
 * the other, a response made here is written to a file, the peer staples it, and our client must
 * accept it or refuse it with the right alert. The ends, identities and responders come from
 * StaplingEnds.
 */
#include "interop/peers.h"
#include "platform/base/text.h"
#include "support/stapling_ends.h"

namespace zel::test {
namespace {

class StaplingInterop : public testing::TestWithParam<Protocol>, protected StaplingEnds {
protected:
    StaplingInterop() : StaplingEnds(ProtocolMask::of(Protocol::Tls12, Protocol::Tls13)) {}

    static std::string versionOption() { return GetParam() == Protocol::Tls13 ? " -tls1_3" : " -tls1_2"; }

    // The response travels as a file because -status_file makes s_server staple a ready-made
    // response instead of asking a responder. -cert_chain adds the CA's certificate to what the
    // server presents.
    static std::string serverStapling(int port, ByteView response) {
        return opensslServer(port, server(),
                             concat("-cert_chain ", ca().certificateFile(), " -status_file ",
                                    writeTemporaryFile(response), versionOption()));
    }
};

TEST_P(StaplingInterop, OpenSslReadsOurStaple) {
    const Listener listener;
    Process peer(opensslClient(listener.port(), "-status" + versionOption()));
    Link link(servers, listener.accept());
    ASSERT_EQ(link.socket.init(), ZEL_OK) << peer.output();
    EXPECT_TRUE(peer.prints("Cert Status: good"));
    EXPECT_TRUE(converses(link.socket, peer));
}

TEST_P(StaplingInterop, AGoodStapleOfOpenSslAnswersForTheCertificate) {
    const int port = freePort();
    Process peer(serverStapling(port, makeOcspResponse(server(), ca(), {.idHash = "SHA256"})));
    // A staple without our nonce will do, and our own responder is not asked.
    clients.set(ZEL_OCSP_NONCE_GENERATION_ENABLE);
    // If our client did ask, this answer would make the handshake fail, so success shows that the
    // staple decided.
    clientsResponder.answer(server(), ca(), {.status = OcspStatus::Revoked});
    Link link(clients, connectTo(port));
    ASSERT_EQ(link.socket.init(), ZEL_OK) << peer.output();
    EXPECT_TRUE(converses(link.socket, peer));
}

TEST_P(StaplingInterop, BadStaplesOfOpenSslAreRefused) {
    std::vector<BadStaple> staples = badStaples(server());
    // The client sends a nonce of its own, and a staple that carries a different one is refused,
    // while the test above shows that one without a nonce passes.
    staples.push_back({"for another nonce", makeOcspResponse(server(), ca(), {.nonce = Bytes(8, 1)})});
    clients.set(ZEL_OCSP_NONCE_GENERATION_ENABLE);
    for (const BadStaple& staple : staples) {
        SCOPED_TRACE(staple.what);
        const int port = freePort();
        Process peer(serverStapling(port, staple.response));
        Link link(clients, connectTo(port));
        EXPECT_EQ(link.socket.init(), ZEL_ERROR_BAD_MESSAGE);
        // init() gives the same status for all these staples; the number OpenSSL prints for the
        // alert it got tells the reasons apart.
        EXPECT_TRUE(peer.prints(concat("SSL alert number ", static_cast<int>(staple.alert))));
    }
}

// Judging a staple takes no responder of the client's own.
TEST_P(StaplingInterop, AClientWithoutOcspJudgesTheStapleOfOpenSsl) {
    for (const OcspStatus status : {OcspStatus::Good, OcspStatus::Revoked}) {
        const bool good = status == OcspStatus::Good;
        SCOPED_TRACE(good ? "good" : "revoked");
        Environment withoutOcsp;
        withoutOcsp.client().only(GetParam()).set(ZEL_SSL_EXTN_CERTSTATUSREQ_ENABLE);
        const int port = freePort();
        Process peer(serverStapling(port, makeOcspResponse(server(), ca(), {.status = status})));
        Link link(withoutOcsp, connectTo(port));
        ASSERT_EQ(link.socket.init(), good ? ZEL_OK : ZEL_ERROR_BAD_MESSAGE) << peer.output();
        if (good) {
            EXPECT_TRUE(converses(link.socket, peer));
        } else {
            EXPECT_TRUE(peer.prints(concat("SSL alert number ", toWire(Alert::BadCertificate))));
        }
    }
}

// The server's own status_request, which has no nonce, comes before its staple and must not displace ours.
TEST_P(StaplingInterop, TheNonceIsCheckedAfterACertificateRequest) {
    const int port = freePort();
    // Plain NORMAL ends in TLS 1.3, which both sides have; without VERS-TLS1.3 the highest left is
    // TLS 1.2.
    Process peer(gnutlsServer(
        port, server(), GetParam() == Protocol::Tls13 ? "NORMAL" : "NORMAL:-VERS-TLS1.3",
        "--ocsp-response " + writeTemporaryFile(makeOcspResponse(server(), ca(), {.nonce = Bytes(8, 1)}))));
    Link link(clients.set(ZEL_OCSP_NONCE_GENERATION_ENABLE), connectTo(port));
    EXPECT_EQ(link.socket.init(), ZEL_ERROR_BAD_MESSAGE) << peer.output();
    // Tells a refused staple from other causes of ZEL_ERROR_BAD_MESSAGE.
    EXPECT_EQ(link.socket.alertSent(), toWire(Alert::BadCertificateStatusResponse));
}

INSTANTIATE_TEST_SUITE_P(, StaplingInterop, testing::Values(Protocol::Tls12, Protocol::Tls13),
                         [](const auto& version) { return version.param == Protocol::Tls13 ? "Tls13" : "Tls12"; });

}  // namespace
}  // namespace zel::test
