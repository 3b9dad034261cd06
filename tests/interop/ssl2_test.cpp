// SSL 2.0 with Scapy.

#include "interop/peers.h"
#include "platform/base/text.h"
#include "support/two_environments.h"

namespace zel::test {
namespace {

/// An attribute's digit and the kind's code.
using Kind = std::pair<const char*, const char*>;

/// Without single DES: Scapy derives its one block of key material without the counter digit, and we do with it.
const Kind kKinds[] = {{"1", "10080"}, {"2", "20080"}, {"3", "30080"}, {"4", "40080"}, {"7", "700C0"}};
/// Scapy's client sends no clear key bytes, for which our server refuses an export kind.
const Kind kOrdinaryKinds[] = {{"1", "10080"}, {"3", "30080"}, {"7", "700C0"}};

// Puts a space before each argument, so scapy("client", 5000, 1) ends in "ssl2_peer.py client 5000
// 1". Python's -u leaves the output unbuffered, so that prints sees it at once.
template <class... Arguments>
std::string scapy(const Arguments&... arguments) {
    return concat("/usr/bin/python3 -u " ZELSSL_SOURCE_DIR "/tests/interop/ssl2_peer.py", concat(' ', arguments)...);
}

struct Ssl2WithScapy : testing::Test, TwoEnvironments {
    Ssl2WithScapy() : TwoEnvironments(Protocol::Ssl2) {}

    // Our server's half of a conversation: handshake, read the peer's hello, answer, and wait
    // until the peer prints the answer. A failed handshake returns from this function alone, so a
    // caller that must stop has to check for fatal failures.
    static void serve(Socket& socket, Process& peer, const std::string& answer) {
        ASSERT_EQ(socket.init(), ZEL_OK) << peer.output();
        EXPECT_EQ(socket.read().data, "hello");
        EXPECT_EQ(socket.write(answer), ZEL_OK);
        EXPECT_TRUE(peer.prints(answer));
    }

    const Identity& server = sharedIdentity();
};

TEST_F(Ssl2WithScapy, OurClientConnects) {
    const int port = freePort();
    Process peer(scapy("server", port, server.certificateFile(), server.keyFile()));
    for (const auto& [digit, code] : kKinds) {
        Link link(clients, connectTo(port));
        // One digit leaves the client a single kind, so the suite reported must be that kind's
        // code: "7" has to give 700C0.
        ASSERT_EQ(link.socket.set(ZEL_V2_CIPHER_SPECS, digit).init(), ZEL_OK) << code << peer.output();
        EXPECT_EQ(link.socket.suite(), code);
        EXPECT_TRUE(isEchoed(link.socket)) << code;
        EXPECT_EQ(link.socket.write("goodbye"), ZEL_OK);
    }
}

TEST_F(Ssl2WithScapy, OurServerAccepts) {
    const Listener listener;
    // The count, 3, matches the connections accepted by the loop below.
    Process peer(scapy("client", listener.port(), std::size(kOrdinaryKinds)));
    for (const auto& [digit, code] : kOrdinaryKinds) {
        Link link(servers, listener.accept());
        ASSERT_NO_FATAL_FAILURE(serve(link.socket.set(ZEL_V2_CIPHER_SPECS, digit), peer, concat("kind ", code)));
        EXPECT_EQ(link.socket.suite(), code);
        // Waits for the peer to send more or close before the link is destroyed; what it returns
        // does not matter.
        link.socket.read();
    }
}

TEST_F(Ssl2WithScapy, OurClientProvesItsCertificate) {
    authenticateClients();
    const int port = freePort();
    Process peer(scapy("server", port, server.certificateFile(), server.keyFile(), "authenticate"));
    Link link(clients, connectTo(port));
    ASSERT_EQ(link.socket.init(), ZEL_OK) << peer.output();
    EXPECT_TRUE(isEchoed(link.socket));
    EXPECT_TRUE(peer.prints("CN=client"));
    EXPECT_EQ(peer.output().find("INVALID"), std::string::npos) << peer.output();
}

TEST_F(Ssl2WithScapy, OurServerChecksTheClientsProof) {
    authenticateClients();
    const Listener listener;
    const std::string certificate = clientIdentity().certificateFile();

    Process owner(scapy("client", listener.port(), 1, certificate, clientIdentity().keyFile()));
    Link link(servers, listener.accept());
    serve(link.socket, owner, "welcome");
    EXPECT_EQ(link.socket.peerCertificate(), clientIdentity().certificate);

    // Presents the same certificate as the owner, but signs with the server's key. As the owner
    // was accepted, the refusal comes from the proof and not from the certificate, and no peer
    // certificate may be left on the socket.
    Process thief(scapy("client", listener.port(), 1, certificate, server.keyFile()));
    Link forged(servers, listener.accept());
    EXPECT_EQ(forged.socket.init(), ZEL_ERROR_BAD_CERT);
    EXPECT_TRUE(forged.socket.peerCertificate().empty());
}

}  // namespace
}  // namespace zel::test
