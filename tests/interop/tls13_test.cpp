/*
 * Runs TLS 1.3 against OpenSSL, GnuTLS, Java and curl, with our side as client and as server. A
 * test starts the peer as a process, connects or accepts through the two helpers below, exchanges
 * lines, and then asks our socket what was negotiated. Where a record must be spoiled, the test
 * builds the link itself, since the hook has to be in place before the handshake. Many checks read
 * the handshake transcript, which also lists the messages that follow the handshake, so data has
 * to flow before they are counted.
 */
#include <gmock/gmock.h>

#include "interop/peers.h"
#include "platform/base/text.h"
#include "support/tls13_ends.h"

namespace zel::test {
namespace {

using testing::Contains;
using testing::HasSubstr;

const std::string kGnutls13 = "NORMAL:-VERS-ALL:+VERS-TLS1.3";
const ProtocolMask kWithFallback = ProtocolMask::of(Protocol::Tls12, Protocol::Tls13);

// After a HelloRetryRequest, a hash takes the place of the first ClientHello in the transcript
// (RFC 8446, 4.4.1), so the first entry tells whether there was a retry. The transcript must not
// be empty, so call this only after a handshake.
bool wasRetried(Socket& socket) {
    return transcriptTypes(socket).front() == HandshakeType::MessageHash;
}

// The peer ID is the same for all connections, which lets a later one find the session of an
// earlier one. A failed handshake is recorded, but the link is returned all the same, because
// ASSERT cannot leave a function that returns a value.
std::unique_ptr<Link> connect(Environment& clients, int port) {
    auto link = std::make_unique<Link>(clients, connectTo(port));
    EXPECT_EQ(link->socket.set(ZEL_PEER_ID, "server").init(), ZEL_OK);
    return link;
}

std::unique_ptr<Link> accept(Environment& servers, const Listener& listener) {
    auto link = std::make_unique<Link>(servers, listener.accept());
    EXPECT_EQ(link->socket.init(), ZEL_OK);
    return link;
}

// Every suite, group and kind of key comes up once.
struct Algorithms {
    const char* suite;
    const char* gnutlsCipher;
    const char* group;
    // OpenSSL is given the NIST curves under their short names, such as P-384 for SECP384R1, so
    // the group needs a second spelling.
    const char* opensslGroup;
    KeyKind key;
    // Part of the name of the signature scheme. It leaves out the hash for the RSA keys, where the
    // key does not settle which one is chosen.
    const char* scheme;
};

constexpr Algorithms kAlgorithms[] = {
    {"TLS_AES_128_GCM_SHA256", "AES-128-GCM", "X25519", "X25519", KeyKind::Rsa2048, "RSA_PSS_RSAE"},
    {"TLS_AES_256_GCM_SHA384", "AES-256-GCM", "SECP384R1", "P-384", KeyKind::P384, "SECP384R1_SHA384"},
    {"TLS_CHACHA20_POLY1305_SHA256", "CHACHA20-POLY1305", "X448", "X448", KeyKind::P521, "SECP521R1_SHA512"},
    {"TLS_AES_128_CCM_SHA256", "AES-128-CCM", "SECP256R1", "P-256", KeyKind::P256, "SECP256R1_SHA256"},
    {"TLS_AES_128_CCM_8_SHA256", "AES-128-CCM-8", "SECP521R1", "P-521", KeyKind::RsaPss2048, "RSA_PSS_PSS"},
};

// Both sides authenticate, with the same kind of key.
class Tls13Algorithms : public testing::TestWithParam<Algorithms> {
protected:
    // The members below are initialised before this body runs, so identity and group can be used
    // here. Our side is limited to the one suite and group under test, just as the peers are by
    // their options.
    Tls13Algorithms() {
        ours.store(TestStore().addKey("own", identity)).set(ZEL_KEYRING_LABEL, "own").only(Protocol::Tls13);
        ours.suites(Protocol::Tls13, GetParam().suite).set(ZEL_TLS_EXTN_SUPPORTED_GROUPS, group);
    }

    // Changes ours itself and not a copy. Tests in the client role must not call it.
    Environment& asServer() { return ours.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL); }

    void expectNegotiated(Socket& socket) const {
        EXPECT_TRUE(equalsIgnoreCase(socket.suite().c_str(), GetParam().suite)) << socket.suite();
        EXPECT_THAT(socket.get(ZEL_TLS_EXTN_SUPPORTED_GROUP_USED), HasSubstr(group));
        EXPECT_THAT(socket.get(ZEL_TLS_EXTN_SIG_SCHEME_USED), HasSubstr(GetParam().scheme));
        // Our own signature and the peer's are checked separately. The same scheme is expected for
        // both, because both sides hold the same kind of key.
        EXPECT_THAT(socket.get(ZEL_TLS_EXTN_SIG_SCHEME_PEER_USED), HasSubstr(GetParam().scheme));
        EXPECT_EQ(socket.peerCertificate(), identity.certificate);
    }

    const Identity& identity = sharedIdentity(GetParam().key);
    const std::string group = concat("ZEL_TLS_SUPPORTED_GROUP_ECDHE_", GetParam().group);
    // Begins with a blank because it is appended directly to other options. Its parts use the
    // members above, so it has to be declared after them.
    const std::string opensslOptions =
        concat(" -tls1_3 -ciphersuites ", GetParam().suite, " -groups ", GetParam().opensslGroup);
    const std::string priority =
        concat(kGnutls13, ":-CIPHER-ALL:+", GetParam().gnutlsCipher, ":-GROUP-ALL:+GROUP-", GetParam().group);
    Environment ours;
};

TEST_P(Tls13Algorithms, ClientOfOpenSsl) {
    const int port = freePort();
    Process peer(opensslServer(port, identity, "-Verify 2 -verify_return_error" + opensslOptions));
    const auto link = connect(ours, port);
    EXPECT_TRUE(converses(link->socket, peer));
    expectNegotiated(link->socket);
}

TEST_P(Tls13Algorithms, ServerOfOpenSsl) {
    const Listener listener;
    Process peer(opensslClient(listener.port(), opensslKey(identity) + opensslOptions));
    const auto link = accept(asServer(), listener);
    EXPECT_TRUE(converses(link->socket, peer));
    expectNegotiated(link->socket);
}

TEST_P(Tls13Algorithms, ClientOfGnuTls) {
    const int port = freePort();
    const Process peer(gnutlsServer(port, identity, priority, "--require-client-cert --verify-client-cert"));
    const auto link = connect(ours, port);
    // The GnuTLS server echoes by itself, so the socket is enough here. OpenSSL runs without its
    // echo, and its lines pass through the process.
    EXPECT_TRUE(isEchoed(link->socket));
    expectNegotiated(link->socket);
}

TEST_P(Tls13Algorithms, ServerOfGnuTls) {
    const Listener listener;
    Process peer(gnutlsClient(listener.port(), priority, gnutlsKey(identity)));
    const auto link = accept(asServer(), listener);
    EXPECT_TRUE(converses(link->socket, peer));
    expectNegotiated(link->socket);
}

INSTANTIATE_TEST_SUITE_P(, Tls13Algorithms, testing::ValuesIn(kAlgorithms),
                         [](const auto& info) { return std::string(info.param.suite); });

// The parameter says whether the server asks for another key share.
class Tls13Resumption : public testing::TestWithParam<bool>, protected Tls13Ends {
protected:
    Tls13Resumption() {
        both(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
        if (GetParam()) withRetry();
    }

    // A resumed handshake is expected to be retried as well, since the reason for the retry, the
    // key share, is the same each time.
    void expectHandshake(Socket& socket, bool resumed) const {
        EXPECT_EQ(socket.resumed(), resumed);
        EXPECT_EQ(wasRetried(socket), GetParam());
    }

    // The first round is a full handshake and the other two must resume. The third shows that a
    // resumed connection can itself be followed by another resumption.
    void resumeAsClient(int port, const std::function<testing::AssertionResult(Socket&, const char*)>& talk) {
        for (const char* round : {"full", "resumed", "again"}) {
            const auto link = connect(clients, port);
            // Must come before the link is dropped: tickets arrive after the handshake, so our
            // client sees them only while it reads, and the next round depends on them.
            EXPECT_TRUE(talk(link->socket, round));
            // The conversion to a string makes this compare the characters. Two plain pointers
            // would be compared by address.
            expectHandshake(link->socket, round != std::string("full"));
            // The server sends no certificate when it resumes, so in the later rounds this one
            // must come from the stored session.
            EXPECT_EQ(link->socket.peerCertificate(), sharedIdentity().certificate);
        }
    }
};

TEST_P(Tls13Resumption, ClientOfOpenSsl) {
    const int port = freePort();
    Process peer(opensslServer(port, sharedIdentity(), GetParam() ? "-groups P-256" : ""));
    resumeAsClient(port, [&](Socket& socket, const char* word) { return converses(socket, peer, word); });
}

TEST_P(Tls13Resumption, ClientOfGnuTls) {
    const int port = freePort();
    // Taking X25519 away from the server leaves it without a group for our first share, so it has
    // to ask for another. The OpenSSL test above gets the same effect by allowing P-256 alone.
    const Process peer(gnutlsServer(port, sharedIdentity(), kGnutls13 + (GetParam() ? ":-GROUP-X25519" : "")));
    resumeAsClient(port, [](Socket& socket, const char* word) { return isEchoed(socket, word); });
}

TEST_P(Tls13Resumption, ServerOfOpenSsl) {
    const Listener listener;
    const std::string session = temporaryPath();
    for (const bool resumed : {false, true}) {
        // Each round is a new process, so the session travels through the file: the first client
        // writes it and the second reads it.
        Process peer(opensslClient(listener.port(), (resumed ? "-sess_in " : "-sess_out ") + session));
        const auto link = accept(servers, listener);
        EXPECT_TRUE(converses(link->socket, peer));
        expectHandshake(link->socket, resumed);
    }
}

// The client resumes with a ticket of another server, and sends all the early data that it allows. We skip it whether
// we retry or not.
TEST_P(Tls13Resumption, ServerOfOpenSslSkipsEarlyDataOfAnotherServersTicket) {
    const std::string session = temporaryPath();
    {
        const int port = freePort();
        // With a second ticket, the client could be stopped while it rewrites the file.
        Process other(opensslServer(port, sharedIdentity(), "-early_data -num_tickets 1"));
        // The client is a process of its own and would fail if it came before the server listens,
        // so the server's prompt is awaited first.
        ASSERT_TRUE(other.prints("ACCEPT"));
        Process client("stdbuf -oL " + opensslClient(port, "-sess_out " + session));
        // Printed once the ticket has arrived, so the session can be used when the block ends and
        // both processes with it.
        ASSERT_TRUE(client.prints("Max Early Data: 16384"));
    }
    const std::string early = writeTemporaryFile(asBytes(std::string(kMaxPlaintextLength, 'e')));
    const Listener listener;
    Process peer(opensslClient(listener.port(), concat("-sess_in ", session, " -early_data ", early)));
    const auto link = accept(servers, listener);
    ASSERT_TRUE(converses(link->socket, peer));
    // We cannot open the other server's ticket, so a full handshake is expected in spite of the
    // session offered.
    expectHandshake(link->socket, false);
    EXPECT_TRUE(peer.prints("Early data was rejected"));
}

TEST_P(Tls13Resumption, ServerOfGnuTls) {
    const Listener listener;
    // The second group gives the client something to answer with when it is asked for another
    // share.
    const std::string groups = ":-GROUP-ALL:+GROUP-SECP384R1:+GROUP-SECP256R1";
    Process peer(gnutlsClient(listener.port(), kGnutls13 + groups, "--resume --waitresumption"));
    {
        const auto first = accept(servers, listener);
        expectHandshake(first->socket, false);
        // The client waits for its ticket, then closes and connects again. Reading up to the close
        // finishes the first connection before the second is accepted.
        EXPECT_EQ(first->socket.read().status, ZEL_ERROR_SOCKET_CLOSED);
    }
    const auto second = accept(servers, listener);
    EXPECT_TRUE(converses(second->socket, peer));
    expectHandshake(second->socket, true);
}

INSTANTIATE_TEST_SUITE_P(, Tls13Resumption, testing::Bool(),
                         [](const auto& info) { return info.param ? "AfterRetry" : "Direct"; });

class Tls13Interop : public testing::Test, protected Tls13Ends {
protected:
    Tls13Interop() { both(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE); }

    // Counts both directions, as the transcript holds the messages that we send as well as those
    // that we receive.
    static long keyUpdates(Socket& socket) {
        return std::ranges::count(transcriptTypes(socket), HandshakeType::KeyUpdate);
    }

    // An update and its answer count as two. Ours is answered during the first conversation, which
    // gives 2. The peer's order then adds its own update, which we read in the next conversation,
    // and our answer, which gives 4. Without the conversations the messages would still be under
    // way when they are counted.
    static void updateKeysBothWays(Socket& socket, Process& peer, const char* order, const char* orderTaken) {
        EXPECT_EQ(socket.misc(ZEL_MISC_REFRESH_KEYS), ZEL_OK);
        EXPECT_TRUE(converses(socket, peer, "our update"));
        EXPECT_EQ(keyUpdates(socket), 2);
        peer.type(order);
        EXPECT_TRUE(peer.prints(orderTaken));
        EXPECT_TRUE(converses(socket, peer, "their update"));
        EXPECT_TRUE(converses(socket, peer, "our answer"));
        EXPECT_EQ(keyUpdates(socket), 4);
    }

    // The certificate must be absent before the request, or its presence afterwards would prove
    // nothing. The conversation makes the peer read the request and lets us read its answer.
    static void askForCertificate(Socket& socket, Process& peer) {
        EXPECT_EQ(socket.peerCertificate(), Bytes());
        EXPECT_EQ(socket.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
        EXPECT_TRUE(converses(socket, peer, "asked"));
        EXPECT_EQ(socket.peerCertificate(), clientIdentity().certificate);
    }
};

// A stateless server retries every handshake for its cookie alone when our share suits it (RFC 8446, 4.1.4).
TEST_F(Tls13Interop, ClientOfStatelessOpenSslEchoesTheCookie) {
    const int port = freePort();
    Process peer(opensslServer(port, sharedIdentity(), "-stateless"));
    const auto link = connect(clients, port);
    EXPECT_TRUE(converses(link->socket, peer));
    EXPECT_TRUE(wasRetried(link->socket));
}

TEST_F(Tls13Interop, ClientOfOpenSslUpdatesKeys) {
    const int port = freePort();
    Process peer(opensslServer(port, sharedIdentity()));
    const auto link = connect(clients, port);
    updateKeysBothWays(link->socket, peer, "K\n", "SSL_do_handshake -> 1");
}

TEST_F(Tls13Interop, ClientOfOpenSslAuthenticatesLate) {
    const int port = freePort();
    Process peer(opensslServer(port, sharedIdentity()));
    const auto link = connect(clients, port);
    Socket& socket = link->socket;
    EXPECT_TRUE(converses(socket, peer));
    peer.type("c\n");
    EXPECT_TRUE(peer.prints("SSL_do_handshake -> 1"));
    peer.type("asked\n");
    // Our socket handles the certificate request while it reads, so it is made to read a line that
    // was sent after the request. The six characters are the word and its newline.
    EXPECT_EQ(socket.readExactly(6).data, "asked\n");
    EXPECT_TRUE(converses(socket, peer, "answered"));
    // One is the server's from the handshake, the other is ours in answer to the late request.
    EXPECT_THAT(transcriptTypes(socket), Contains(HandshakeType::CertificateVerify).Times(2));
}

TEST_F(Tls13Interop, ServerOfOpenSslUpdatesKeysAndAuthenticatesLate) {
    const Listener listener;
    Process peer(opensslClient(listener.port(), "-enable_pha" + opensslKey(clientIdentity())));
    const auto link = accept(servers, listener);
    updateKeysBothWays(link->socket, peer, "K\n", "KEYUPDATE");
    askForCertificate(link->socket, peer);
}

TEST_F(Tls13Interop, ClientOfGnuTlsUpdatesKeysAndAuthenticatesLate) {
    const int port = freePort();
    const Process peer(gnutlsServer(port, sharedIdentity(), kGnutls13));
    const auto link = connect(clients, port);
    Socket& socket = link->socket;
    EXPECT_EQ(socket.misc(ZEL_MISC_REFRESH_KEYS), ZEL_OK);
    EXPECT_TRUE(isEchoed(socket));
    EXPECT_EQ(keyUpdates(socket), 2);

    EXPECT_EQ(socket.write("**REAUTH**\n"), ZEL_OK);
    EXPECT_THAT(socket.read().data, HasSubstr("Successfully executed command"));
    // The GnuTLS server already asks once during the handshake, so the late request is the second.
    EXPECT_THAT(transcriptTypes(socket), Contains(HandshakeType::CertificateRequest).Times(2));
}

TEST_F(Tls13Interop, ServerOfGnuTlsUpdatesKeysAndAuthenticatesLate) {
    const Listener listener;
    Process peer(gnutlsClient(listener.port(), kGnutls13,
                              "--inline-commands --post-handshake-auth" + gnutlsKey(clientIdentity())));
    const auto link = accept(servers, listener);
    updateKeysBothWays(link->socket, peer, "^rekey^\n", "Rekey was completed");
    askForCertificate(link->socket, peer);
}

TEST_F(Tls13Interop, ClientFallsBackAndResumesThere) {
    clients.versions(kWithFallback);
    const int opensslPort = freePort();
    Process openssl(opensslServer(opensslPort, sharedIdentity(), "-tls1_2"));
    for (const bool resumed : {false, true}) {
        const auto link = connect(clients, opensslPort);
        EXPECT_TRUE(converses(link->socket, openssl, resumed ? "resumed" : "full"));
        EXPECT_EQ(link->socket.get(ZEL_PROTOCOL_USED), ZEL_PROTOCOL_USED_TLSV12);
        EXPECT_EQ(link->socket.resumed(), resumed);
        // Both sides close in order, ours first, before the next round connects to the same
        // server.
        EXPECT_EQ(link->socket.misc(ZEL_MISC_SEND_CLOSE), ZEL_OK);
        EXPECT_EQ(link->socket.read().status, ZEL_ERROR_SOCKET_CLOSED);
    }
    const int gnutlsPort = freePort();
    const Process gnutls(gnutlsServer(gnutlsPort, sharedIdentity(), "NORMAL:-VERS-TLS1.3"));
    // The temporary link lives until the end of the whole expression, so the socket stays valid
    // during the echo.
    EXPECT_TRUE(isEchoed(connect(clients, gnutlsPort)->socket));
}

TEST_F(Tls13Interop, ServerFallsBack) {
    servers.versions(kWithFallback);
    const Listener listener;
    for (const std::string& command :
         {opensslClient(listener.port(), "-tls1_2"), gnutlsClient(listener.port(), "NORMAL:-VERS-TLS1.3")}) {
        Process peer(command);
        const auto link = accept(servers, listener);
        EXPECT_TRUE(converses(link->socket, peer));
        EXPECT_EQ(link->socket.get(ZEL_PROTOCOL_USED), ZEL_PROTOCOL_USED_TLSV12);
    }
}

void expectBadRecordMacSent(Socket& socket, Process& peer) {
    EXPECT_TRUE(converses(socket, peer));
    // Flips one bit, which is enough to break the authentication of the record. The hook is set
    // after the first conversation, so the handshake and that exchange are left intact, and the
    // next line typed becomes the damaged record. The caller must already have called
    // exposeArrivingRecords().
    spoilArrivingRecords([](std::span<uint8_t> body) { return body[0] ^= 1, true; });
    peer.type("< spoiled\n");
    EXPECT_EQ(socket.read().status, ZEL_ERROR_CRYPTO);
    EXPECT_EQ(socket.alertSent(), toWire(Alert::BadRecordMac));
    EXPECT_TRUE(peer.prints("bad record mac"));
}

TEST_F(Tls13Interop, OpenSslHearsThatItsRecordFailedAuthentication) {
    const int port = freePort();
    Process server(opensslServer(port, sharedIdentity()));
    // connect() is not used here, because it would complete the handshake before the records are
    // exposed.
    Link client(clients, connectTo(port));
    exposeArrivingRecords(client.socket);
    EXPECT_EQ(client.socket.set(ZEL_PEER_ID, "server").init(), ZEL_OK);
    expectBadRecordMacSent(client.socket, server);

    const Listener listener;
    Process peer(opensslClient(listener.port()));
    Link accepted(servers, listener.accept());
    exposeArrivingRecords(accepted.socket);
    EXPECT_EQ(accepted.socket.init(), ZEL_OK);
    expectBadRecordMacSent(accepted.socket, peer);
}

void expectIllegalParameterSent(Socket& socket, Process& peer) {
    // The group and the length of the share lead it.
    exposeArrivingRecords(socket);
    // 0x001D is the number of X25519 and 0x0020 the length of 32. A share looks the same in a
    // ClientHello and in a ServerHello, so one pattern serves both roles. The peer's public value
    // becomes zeros, which would give a secret of zeros.
    spoilArrivingRecords(zeroingAfter({0x00, 0x1D, 0x00, 0x20}, 32));
    EXPECT_EQ(socket.init(), ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(socket.alertSent(), toWire(Alert::IllegalParameter));
    EXPECT_TRUE(peer.prints("illegal parameter"));
}

TEST_F(Tls13Interop, OpenSslHearsThatItsKeyShareIsIllegal) {
    // Our client must offer X25519 at once. In the other role it is enough that the peer has no
    // other group.
    clients.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS, kX25519);
    const int port = freePort();
    Process server(opensslServer(port, sharedIdentity(), "-groups X25519"));
    Link client(clients, connectTo(port));
    expectIllegalParameterSent(client.socket.set(ZEL_PEER_ID, "server"), server);

    const Listener listener;
    Process peer(opensslClient(listener.port(), "-groups X25519"));
    Link accepted(servers, listener.accept());
    expectIllegalParameterSent(accepted.socket, peer);
}

void talkToJava(Socket& socket) {
    // 40000 characters exceed two full records of 16384, so the line takes at least three in each
    // direction.
    EXPECT_TRUE(isEchoed(socket, std::string(40000, 'x')));
    EXPECT_EQ(socket.misc(ZEL_MISC_REFRESH_KEYS), ZEL_OK);
    EXPECT_TRUE(isEchoed(socket, "rekey"));
    EXPECT_TRUE(isEchoed(socket));
    // Our refresh and its answer make two, so the other two must arrive or leave while the lines
    // are echoed.
    EXPECT_THAT(transcriptTypes(socket), Contains(HandshakeType::KeyUpdate).Times(4));
    EXPECT_EQ(socket.peerCertificate(), sharedIdentity().certificate);
    EXPECT_EQ(socket.misc(ZEL_MISC_SEND_CLOSE), ZEL_OK);
    // Waits for the peer to close as well, so that the Java process can finish and the caller can
    // check its exit status.
    EXPECT_EQ(socket.read().status, ZEL_ERROR_SOCKET_CLOSED);
}

TEST_F(Tls13Interop, ClientOfJava) {
    const int port = freePort();
    Process peer(javaPeer("server", port, sharedIdentity(), "TLSv1.3"));
    // A ClientHello without any share forces the server to ask for one, so the retry does not
    // depend on the groups that Java prefers.
    clients.set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE);
    const auto link = connect(clients, port);
    EXPECT_TRUE(wasRetried(link->socket));
    talkToJava(link->socket);
    EXPECT_EQ(peer.wait(), 0) << peer.output();
}

TEST_F(Tls13Interop, ServerOfJava) {
    const Listener listener;
    Process peer(javaPeer("client", listener.port(), sharedIdentity(), "TLSv1.3", 2));
    servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL).set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    for (const bool resumed : {false, true}) {
        // A single Java process makes both connections, so it can keep the session in memory.
        // talkToJava() expects the client's certificate in both rounds, though a resumed handshake
        // does not carry it.
        const auto link = accept(servers, listener);
        EXPECT_EQ(link->socket.resumed(), resumed);
        talkToJava(link->socket);
    }
    EXPECT_EQ(peer.wait(), 0) << peer.output();
}

TEST_F(Tls13Interop, CurlFetchesAPage) {
    const Listener listener;
    // curl trusts our test root only, so it really verifies our certificate. The silent option
    // keeps progress out of its output, which must equal the page below.
    Process curl(concat("curl --silent --show-error --noproxy '*' --tlsv1.3 --cacert ", sharedRoot().certificateFile(),
                        " https://127.0.0.1:", listener.port(), "/page"));
    const auto link = accept(servers, listener);
    EXPECT_THAT(link->socket.read().data, testing::StartsWith("GET /page HTTP/1.1\r\n"));
    const std::string page(50000, 'p');
    // The length tells curl where the page ends, so it can exit while our side is still open.
    // 50000 bytes need at least four records, as three hold 49152.
    EXPECT_EQ(link->socket.write(concat("HTTP/1.1 200 OK\r\nContent-Length: ", page.size(), "\r\n\r\n", page)), ZEL_OK);
    EXPECT_EQ(curl.wait(), 0);
    EXPECT_EQ(curl.output(), page);
}

}  // namespace
}  // namespace zel::test
