// Versions, resumption, renegotiation and closing up to TLS 1.2, with real peers and in both I/O modes.

#include <sys/socket.h>

#include "interop/peers.h"
#include "platform/base/text.h"

namespace zel::test {
namespace {

using enum Protocol;

// One run of the suite: the peer's version, and whether handshakes return I/O events instead of
// blocking.
struct Mode {
    Protocol version;
    bool events;
};

// One version as the parties spell it: ours is what ZEL_CONNECT_SEC_TYPE reports, openssl is an
// option without its dash, gnutls follows VERS-TLS. SSL 3.0 has null for the last two, so its
// tests must not call opensslOptions or gnutlsPriority.
struct VersionNames {
    Protocol version;
    const char* ours;
    const char* openssl;
    const char* gnutls;
};

constexpr VersionNames kNames[] = {
    {Ssl3, "SSLV3", nullptr, nullptr},
    {Tls10, "TLSV0", "tls1", "1.0"},
    {Tls11, "TLSV11", "tls1_1", "1.1"},
    {Tls12, "TLSV12", "tls1_2", "1.2"},
};

/// Our side has every version up to TLS 1.2, and so has to fall back to the peer's.
class WithPeer : public testing::TestWithParam<Mode> {
protected:
    WithPeer() {
        for (Environment* environment : {&clients.client(), &servers.server()}) {
            environment->versions(ProtocolMask::of(Ssl3, Tls10, Tls11, Tls12));
            environment->set(ZEL_USE_IO_EVENTS_HANDSHAKE, GetParam().events);
        }
        exactClients.client().only(GetParam().version).set(ZEL_USE_IO_EVENTS_HANDSHAKE, GetParam().events);
    }

    /// Repeats the call through its events, if there are any.
    static int complete(Link& link, const std::function<int()>& call) {
        if (GetParam().events) link.fd.setNonBlocking();
        return pump(link.fd, call);
    }
    int handshake(Link& link) const {
        const int status = complete(link, [&] { return link.socket.init(); });
        // Checking the version after success catches a connection that did not settle on the
        // peer's: with Tls11 the socket must report TLSV11.
        if (status == ZEL_OK) {
            EXPECT_EQ(link.socket.get(ZEL_CONNECT_SEC_TYPE), names.ours);
        }
        return status;
    }
    // The ID has to be set before the handshake. Links that share it can reuse a session, so the
    // first gets a full handshake and a later one is expected to resume.
    int resume(Link& link) const {
        link.socket.set(ZEL_PEER_ID, "peer");
        return handshake(link);
    }
    // misc() starts the renegotiation and may finish it. If it returns an event instead, init()
    // carries on from there; other results go straight back to the caller.
    static int renegotiate(Link& link, int operation) {
        const int status = link.socket.misc(operation);
        return isEvent(status) ? complete(link, [&] { return link.socket.init(); }) : status;
    }
    /// Reads a line, which a peer may have split into several records.
    static Received read(Link& link) {
        // Collects parts until the text ends in a newline or a read fails: "< he" and "llo\n" give
        // one line. After a failure the status is not ZEL_OK and data holds what came before it.
        Received line{ZEL_OK, ""};
        while (line.status == ZEL_OK && !line.data.ends_with('\n')) {
            line.status = complete(link, [&] {
                const Received part = link.socket.read();
                line.data += part.data;
                return part.status;
            });
        }
        return line;
    }
    /// A renegotiation runs inside reads, so this has the peer send lines until there is a new session.
    static testing::AssertionResult readsUntilRenewed(Link& link, Process& peer) {
        // A new session shows as a changed session ID. The limit of 100 lines turns a
        // renegotiation that does not come into a failure instead of an endless loop.
        const std::string before = link.socket.get(ZEL_SID_VALUE);
        for (int lines = 0; lines < 100; ++lines) {
            peer.type("< meanwhile\n");
            if (read(link).data != "< meanwhile\n") break;
            if (link.socket.get(ZEL_SID_VALUE) != before) return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << peer.output();
    }
    static testing::AssertionResult talks(Link& link, Process& peer, const std::string& word) {
        peer.type("< " + word + "\n");
        const Received received = read(link);
        if (received.data != "< " + word + "\n")
            return testing::AssertionFailure() << "read gave " << received.status << '\n' << peer.output();
        // A write that meets a renegotiation is taken, and empty ones complete it.
        std::string line = "> " + word + "\n";
        // exchange hands over the line on the first call and leaves an empty one for repeats, so
        // the text is not sent twice.
        EXPECT_EQ(complete(link, [&] { return link.socket.write(std::exchange(line, "")); }), ZEL_OK);
        return peer.prints("> " + word);
    }
    static std::string echo(Link& link, const std::string& line) {
        EXPECT_EQ(link.socket.write(line), ZEL_OK);
        return read(link).data;
    }

    // Security level 0 is needed because recent OpenSSL refuses TLS 1.0 and 1.1 at its default
    // level. The spaces at both ends let other options be joined on.
    std::string opensslOptions() const { return concat(" -", names.openssl, " -cipher ALL:@SECLEVEL=0 "); }
    // Removes all versions and adds back one, as in NORMAL:-VERS-ALL:+VERS-TLS1.1 for Tls11.
    std::string gnutlsPriority() const { return concat("NORMAL:-VERS-ALL:+VERS-TLS", names.gnutls); }

    // Dereferences the search result, so a version used in a Mode must have its row in kNames.
    const VersionNames& names = *std::ranges::find(kNames, GetParam().version, &VersionNames::version);
    Environment clients;
    /// These have the peer's version alone, and so open in SSL 2.0 format below TLS 1.2.
    Environment exactClients;
    Environment servers;
};

using WithTlsPeer = WithPeer;
using WithSsl3Peer = WithPeer;

TEST_P(WithTlsPeer, OurClientResumesRenegotiatesAndClosesWithOpenssl) {
    const int port = freePort();
    // Without -client_renegotiation, recent OpenSSL servers turn down a renegotiation that the
    // client starts.
    Process peer(opensslServer(port, sharedIdentity(), opensslOptions() + "-client_renegotiation"));
    // The first pass makes the session and the second resumes it, so both must use the same server
    // process and environment.
    for (const bool resumed : {false, true}) {
        Link link(exactClients, connectTo(port));
        ASSERT_EQ(resume(link), ZEL_OK) << peer.output();
        EXPECT_EQ(link.socket.resumed(), resumed);
        // The number differs between passes, so "> opened 0" from the first cannot pass for ">
        // opened 1" in the second.
        ASSERT_EQ(link.socket.write(concat("> opened ", int{resumed}, '\n')), ZEL_OK);
        ASSERT_TRUE(peer.prints(concat("> opened ", int{resumed})));
        if (resumed) {
            ASSERT_EQ(renegotiate(link, ZEL_MISC_REFRESH_KEYS), ZEL_OK) << peer.output();
            ASSERT_EQ(renegotiate(link, ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_OK) << peer.output();
            EXPECT_FALSE(link.socket.resumed());
        }
        ASSERT_TRUE(talks(link, peer, concat("again ", int{resumed})));
        EXPECT_EQ(link.socket.misc(ZEL_MISC_SEND_CLOSE), ZEL_OK);
        EXPECT_EQ(read(link).status, ZEL_ERROR_SOCKET_CLOSED);
    }
}

TEST_P(WithTlsPeer, OurServerResumesRenegotiatesAndClosesWithOpenssl) {
    const Listener listener;
    const std::string session = temporaryPath();
    for (const bool resumed : {false, true}) {
        Process peer(
            opensslClient(listener.port(), opensslOptions() + (resumed ? "-sess_in " : "-sess_out ") + session));
        Link link(servers, listener.accept());
        ASSERT_EQ(handshake(link), ZEL_OK) << peer.output();
        EXPECT_EQ(link.socket.resumed(), resumed);
        ASSERT_TRUE(talks(link, peer, "first"));
        if (resumed) {
            // R makes the openssl client renegotiate. Next our server asks for a renegotiation
            // itself: misc() returns ZEL_OK, and the handshake then runs inside the reads.
            peer.type("R\n");
            ASSERT_TRUE(peer.prints("RENEGOTIATING"));
            ASSERT_TRUE(readsUntilRenewed(link, peer));
            ASSERT_EQ(link.socket.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_OK);
            ASSERT_TRUE(readsUntilRenewed(link, peer));
        }
        peer.closeInput();
        EXPECT_EQ(read(link).status, ZEL_ERROR_SOCKET_CLOSED);
        EXPECT_EQ(link.socket.alertReceived(), toWire(Alert::CloseNotify));
        shutdown(link.fd, SHUT_RDWR);
        EXPECT_EQ(peer.wait(), 0);
    }
}

TEST_P(WithTlsPeer, OurClientAnswersOpensslsHelloRequestUnlessItUsesEvents) {
    const int port = freePort();
    // A resumed renegotiation would keep the session ID, and readsUntilRenewed would not notice
    // it, so the server is told to do a full one.
    Process peer("stdbuf -oL " + opensslServer(port, sharedIdentity(), opensslOptions() + "-no_resumption_on_reneg"));
    Link link(exactClients, connectTo(port));
    ASSERT_EQ(handshake(link), ZEL_OK) << peer.output();
    ASSERT_EQ(link.socket.write("> opened\n"), ZEL_OK);
    ASSERT_TRUE(peer.prints("> opened"));
    peer.type("r\n");
    ASSERT_TRUE(peer.prints("SSL_do_handshake -> 1"));
    // With events the request is left unanswered and the old session carries on; without them the
    // reads renegotiate.
    EXPECT_TRUE(GetParam().events ? talks(link, peer, "unchanged") : readsUntilRenewed(link, peer));
}

TEST_P(WithTlsPeer, OurClientResumesAndRenegotiatesWithGnutls) {
    const int port = freePort();
    Process peer(gnutlsServer(port, sharedIdentity(), gnutlsPriority()));
    for (const bool resumed : {false, true}) {
        Link link(clients, connectTo(port));
        ASSERT_EQ(resume(link), ZEL_OK) << peer.output();
        EXPECT_EQ(link.socket.resumed(), resumed);
        EXPECT_EQ(echo(link, "one\n"), "one\n");
        if (resumed) {
            ASSERT_EQ(renegotiate(link, ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_OK) << peer.output();
        }
        EXPECT_EQ(echo(link, "two\n"), "two\n");
        EXPECT_EQ(link.socket.misc(ZEL_MISC_SEND_CLOSE), ZEL_OK);
        EXPECT_EQ(read(link).status, ZEL_ERROR_SOCKET_CLOSED);
    }
}

TEST_P(WithTlsPeer, OurServerResumesByIdAndByTicketWithGnutls) {
    // Without tickets the client comes back with a session ID that our server must find in its
    // cache; with them it brings the session along in the ticket. Both connections share one
    // environment, which holds what resumption needs.
    for (const int tickets : {ZEL_FALSE, ZEL_TRUE}) {
        Environment environment;
        environment.server().only(GetParam().version).set(ZEL_USE_IO_EVENTS_HANDSHAKE, GetParam().events);
        environment.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE, tickets);
        const Listener listener;
        Process peer("stdbuf -oL " + gnutlsClient(listener.port(), gnutlsPriority(), "--resume"));
        {
            Link first(environment, listener.accept());
            ASSERT_EQ(handshake(first), ZEL_OK) << peer.output();
            EXPECT_EQ(read(first).status, ZEL_ERROR_SOCKET_CLOSED);
        }
        Link second(environment, listener.accept());
        ASSERT_EQ(handshake(second), ZEL_OK) << peer.output();
        EXPECT_TRUE(second.socket.resumed());
        EXPECT_TRUE(talks(second, peer, "resumed"));
    }
}

TEST_P(WithTlsPeer, OurClientAnswersGnutlsHelloRequestUnlessItUsesEvents) {
    const int port = freePort();
    Process peer("stdbuf -oL " + gnutlsServer(port, sharedIdentity(), gnutlsPriority()));
    Link link(clients, connectTo(port));
    ASSERT_EQ(handshake(link), ZEL_OK) << peer.output();
    ASSERT_EQ(link.socket.write("**REHANDSHAKE**\n"), ZEL_OK);
    // The answer arrives while the renegotiation runs. GnuTLS takes no data once it has the new hello, so the
    // renegotiation is finished before anything more is written.
    EXPECT_EQ(read(link).data, "Successfully executed command\n");
    // In event mode our client has not answered the request, so there is nothing to finish.
    if (!GetParam().events) {
        ASSERT_TRUE(peer.prints("Received hello message"));
        ASSERT_EQ(renegotiate(link, ZEL_MISC_REFRESH_KEYS), ZEL_OK) << peer.output();
    }
    EXPECT_EQ(echo(link, "after\n"), "after\n") << peer.output();
    EXPECT_EQ(peer.output().find("Error"), std::string::npos) << peer.output();
}

TEST_P(WithTlsPeer, OurServerAnswersARenegotiationOfGnutls) {
    const Listener listener;
    // Static, because the callback is a plain function pointer made from a lambda without
    // captures. It is set to zero since the value outlives one parameter's run. The first
    // handshake is not counted, hence the 1 expected below.
    static int renegotiations;
    renegotiations = 0;
    Process peer("stdbuf -oL " + gnutlsClient(listener.port(), gnutlsPriority(), "--rehandshake"));
    Link link(servers.set(
                  ZEL_CIPHER_SESSION_RESET, +[](zel_handle) { ++renegotiations; }),
              listener.accept());
    ASSERT_EQ(handshake(link), ZEL_OK) << peer.output();
    ASSERT_TRUE(talks(link, peer, "renewed"));
    EXPECT_EQ(renegotiations, 1);
    peer.closeInput();
    EXPECT_EQ(read(link).status, ZEL_ERROR_SOCKET_CLOSED);
}

TEST_P(WithSsl3Peer, OurClientResumesAndRenegotiatesWithNss) {
    const int port = freePort();
    Process peer(concat("selfserv -V ssl3:ssl3 -n server -c :002F -p ", port, " -d ", nssDatabase()));
    for (const bool resumed : {false, true}) {
        Link link(clients, connectTo(port));
        ASSERT_EQ(resume(link), ZEL_OK) << peer.output();
        EXPECT_EQ(link.socket.resumed(), resumed);
        if (resumed) {
            ASSERT_EQ(renegotiate(link, ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_OK) << peer.output();
        }
        // selfserv speaks HTTP, so a whole request with its empty last line is sent, and the
        // reply's start is checked rather than an echo.
        EXPECT_TRUE(echo(link, "GET / HTTP/1.0\r\n\r\n").starts_with("HTTP/1.0 200"));
    }
}

TEST_P(WithSsl3Peer, OurServerAuthenticatesAndRenegotiatesWithNss) {
    const Listener listener;
    // -r 1 asks for one renegotiation, which the count below must match.
    Process peer(concat("stdbuf -oL tstclnt -V ssl3:ssl3 -n server -c :002F -r 1 -h 127.0.0.1 -p ", listener.port(),
                        " -d ", nssDatabase()));
    static int renegotiations;
    renegotiations = 0;
    // The server insists on a client certificate. The database holds the key of sharedIdentity()
    // alone, so that is what the NSS client shows.
    servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
    Link link(servers.set(
                  ZEL_CIPHER_SESSION_RESET, +[](zel_handle) { ++renegotiations; }),
              listener.accept());
    ASSERT_EQ(handshake(link), ZEL_OK) << peer.output();
    EXPECT_EQ(link.socket.peerCertificate(), sharedIdentity().certificate);
    EXPECT_TRUE(talks(link, peer, "hello"));
    EXPECT_EQ(renegotiations, 1);
}

// The suffix keeps the two runs of a version apart, since GoogleTest needs unique names.
std::string nameOfMode(const testing::TestParamInfo<Mode>& info) {
    return concat(nameOf(info.param.version), info.param.events ? "Events" : "Blocking");
}

INSTANTIATE_TEST_SUITE_P(Engine, WithTlsPeer,
                         testing::Values(Mode{Tls10, false}, Mode{Tls10, true}, Mode{Tls11, false}, Mode{Tls11, true},
                                         Mode{Tls12, false}, Mode{Tls12, true}),
                         nameOfMode);
INSTANTIATE_TEST_SUITE_P(Engine, WithSsl3Peer, testing::Values(Mode{Ssl3, false}, Mode{Ssl3, true}), nameOfMode);

TEST(Engine, OurServerTakesJavasHelloInSsl2Format) {
    const Listener listener;
    Process peer(javaPeer("client", listener.port(), sharedIdentity(), "SSLv2Hello,TLSv1.2"));
    Environment servers;
    Link link(servers.server().only(Tls12).suites(Tls12, "TLS_RSA_WITH_AES_128_CBC_SHA"), listener.accept());
    uint8_t first = 0;
    // Peeking leaves the byte in the socket, so init() still reads the hello from its start.
    ASSERT_EQ(recv(link.fd, &first, 1, MSG_PEEK), 1) << peer.output();
    // An SSL 2.0 record with a two-byte header has the top bit of its first byte set, whereas a
    // TLS handshake record starts with 22, or 0x16.
    EXPECT_GE(first, 0x80);
    ASSERT_EQ(link.socket.init(), ZEL_OK) << peer.output();
    EXPECT_TRUE(isEchoed(link.socket));
}

}  // namespace
}  // namespace zel::test
