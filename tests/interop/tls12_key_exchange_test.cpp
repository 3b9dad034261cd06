// The key exchanges, certificates and extensions of TLS 1.2 against other implementations, in both roles.

#include "interop/peers.h"
#include "platform/base/text.h"
#include "support/suites.h"

namespace zel::test {
namespace {

/// A peer's command line, given its port.
using Command = std::function<std::string(int port)>;

// Runs our side of the handshake and, when it fails, adds the peer's output to the message,
// because the peer often knows better than we do why it refused.
testing::AssertionResult shakesHands(Socket& socket, const Process& peer) {
    const int status = socket.init();
    if (status == ZEL_OK) return testing::AssertionSuccess();
    return testing::AssertionFailure() << zel_strerror(status) << "; the peer said:\n" << peer.output();
}

/// A peer's server, which echoes lines and takes one connection after another.
struct PeerServer {
    explicit PeerServer(const Command& command) : process(command(port)) {}

    // Makes the connection only. The handshake waits for init(), so a test can still change the
    // socket before it passes it to serves().
    Link connect(Environment& clients) const { return {clients, connectTo(port)}; }
    /// The line reads the same backwards, because that is how OpenSSL echoes.
    testing::AssertionResult serves(Socket& client, size_t lineSize = 4) const {
        // A failed handshake is returned as it is, so no echo is tried on a dead connection and
        // the peer's output stays in the message.
        const auto connected = shakesHands(client, process);
        return connected ? isEchoed(client, std::string(lineSize, 'x')) : connected;
    }
    // The link is gone when this returns. Tests that ask the socket about the outcome call
    // connect() themselves and use the other overload.
    testing::AssertionResult serves(Environment& clients) const {
        Link link = connect(clients);
        return serves(link.socket);
    }

    // Must stay above process: members are initialised in the order of their declaration, and the
    // command line needs the port.
    const int port = freePort();
    Process process;
};

/// A peer's client, and the socket of ours that it has connected to.
struct PeerClient {
    // The listener is open before the process starts, so the client finds a port to connect to,
    // and accept() then takes that connection. This relies on the members being declared as
    // listener, process, server. No handshake has run yet, so options and record hooks can still
    // be set on the socket.
    PeerClient(Environment& servers, const Command& command)
        : process(command(listener.port())), server(servers, listener.accept()) {}

    testing::AssertionResult isServed() {
        const auto connected = shakesHands(server.socket, process);
        return connected ? converses(server.socket, process) : connected;
    }

    Listener listener;
    Process process;
    Link server;
};

// The peers speak TLS 1.2 with every algorithm that they have, or with one group only.

std::string opensslOptions(const std::string& group) {
    // The leading blank lets this follow other options directly. ALL leaves out the suites without
    // encryption, hence eNULL, and security level 0 admits what the default level would refuse. An
    // empty group keeps OpenSSL's own list, while X448 appends " -groups X448".
    return " -no_tls1_3 -cipher ALL:eNULL:@SECLEVEL=0" + (group.empty() ? "" : " -groups " + group);
}

// NORMAL leaves out weak algorithms such as NULL and ARCFOUR, so they are added by name. For a
// single group the whole list is cleared first: X25519 appends ":-GROUP-ALL:+GROUP-X25519". In the
// other order the group would be removed again.
std::string gnutlsPriority(const std::string& group) {
    return "NORMAL:-VERS-TLS1.3:+NULL:+ARCFOUR-128:+3DES-CBC:+AES-128-CCM-8:+AES-256-CCM-8:+SHA256:+SHA384:+PSK:+DHE-"
           "PSK" +
           (group.empty() ? "" : ":-GROUP-ALL:+GROUP-" + group);
}

/// How to ask one implementation for what the tests need.
struct Implementation {
    // The lambda copies the identity and the strings but holds only a pointer to this object,
    // which must therefore outlive the command. The constants below and the test parameter do.
    Command server(const Identity& identity, const std::string& options = "", const std::string& group = "") const {
        return [=, this](int port) {
            return isOpenssl ? opensslServer(port, identity, "-rev " + options + opensslOptions(group))
                             : gnutlsServer(port, identity, gnutlsPriority(group), options);
        };
    }
    Command client(const std::string& options = "", const std::string& group = "") const {
        return [=, this](int port) {
            return isOpenssl ? opensslClient(port, options + opensslOptions(group))
                             : gnutlsClient(port, gnutlsPriority(group), options);
        };
    }
    std::string either(const std::string& openssl, const std::string& gnutls) const {
        return isOpenssl ? openssl : gnutls;
    }

    std::string key(const Identity& identity) const { return either(opensslKey(identity), gnutlsKey(identity)); }
    // With a small v, OpenSSL requests a certificate but goes on without one. The GnuTLS server
    // requests one unasked and needs no option.
    std::string askForCertificate() const { return either("-verify 2 -verify_return_error", ""); }
    // With a capital V, OpenSSL ends the handshake of a client that sends no certificate. The
    // second option makes a failed verification fatal too, instead of merely printed.
    std::string requireCertificate() const {
        return either("-Verify 2 -verify_return_error", "--require-client-cert --verify-client-cert");
    }
    std::string pskClient() const {
        return either(concat("-psk_identity ", kPskLabel, " -psk ", kPskHex),
                      concat("--pskusername ", kPskLabel, " --pskkey ", kPskHex));
    }
    // OpenSSL takes the label and key in the same options on both sides. The GnuTLS server reads
    // them from a file with a line of label, colon and hexadecimal key.
    std::string pskServer() const {
        return either(pskClient(), "--pskpasswd " + writeTemporaryFile(asBytes(concat(kPskLabel, ':', kPskHex, '\n'))));
    }

    bool isOpenssl;
};

constexpr Implementation kOpenssl{true};
constexpr Implementation kGnutls{false};

class Tls12Peer : public testing::TestWithParam<Implementation> {
protected:
    /// What the peer has depends on its system's policy. ECDHE_PSK is left out: ours is not the form of RFC 5489.
    std::vector<const SuiteInfo*> sharedSuites() const {
        // Both tools print the two bytes of a suite's number, but GnuTLS puts a blank after the
        // comma, which tr removes. The capitals below then even out the case, so one form of the
        // code can be looked up in either list.
        std::string listed =
            runCommand(peer.either("openssl ciphers -V ALL:eNULL:@SECLEVEL=0",
                                   "gnutls-cli --list --priority " + gnutlsPriority("") + " | tr -d ' '"));
        std::ranges::transform(listed, listed.begin(), toupper);
        std::vector<const SuiteInfo*> shared;
        for (const SuiteInfo& suite : suiteTable()) {
            // The suite 0xC02F is looked up as 0XC0,0X2F. The X is a capital because the whole
            // list has been converted, prefixes included.
            const std::string code = concat("0X", toHex(suite.id >> 8, 2), ",0X", toHex(suite.id, 2));
            if (suite.allowed.has(Protocol::Tls12) && suite.keyExchange != KeyExchange::EcdhePsk &&
                listed.find(code) != std::string::npos) {
                shared.push_back(&suite);
            }
        }
        // Without a lower bound, a failed command or a changed output format would give an empty
        // list, and the tests that loop over it would pass without a single handshake.
        EXPECT_GE(shared.size(), 30U);
        return shared;
    }

    const Implementation& peer = GetParam();
};

INSTANTIATE_TEST_SUITE_P(, Tls12Peer, testing::Values(kOpenssl, kGnutls),
                         [](const auto& info) { return info.param.either("OpenSSL", "GnuTLS"); });

TEST_P(Tls12Peer, ServesEverySharedSuite) {
    // Both servers outlive the loop and take its connections in turn, so the peer is started twice
    // and not once for each suite. The first one also has the pre-shared key and serves everything
    // but ECDHE_ECDSA, which needs the P-256 certificate of the second.
    const PeerServer rsa(peer.server(sharedIdentity(), peer.pskServer()));
    const PeerServer ecdsa(peer.server(sharedIdentity(KeyKind::P256)));
    for (const SuiteInfo* suite : sharedSuites()) {
        SuiteEnds ends(suite->name);
        ends.set(ZEL_SSL_PRE_SHARED_KEY_LABEL, kPskLabel);
        const PeerServer& server = suite->keyExchange == KeyExchange::EcdheEcdsa ? ecdsa : rsa;
        Link client = server.connect(ends.clients);
        EXPECT_TRUE(server.serves(client.socket)) << suite->name;
    }
}

TEST_P(Tls12Peer, IsServedEverySharedSuite) {
    for (const SuiteInfo* suite : sharedSuites()) {
        SuiteEnds ends(suite->name);
        // A client process makes one connection here, so each suite gets its own. It is given the
        // pre-shared key in every round, so the PSK suites need no case of their own.
        PeerClient client(ends.servers, peer.client(peer.pskClient()));
        EXPECT_TRUE(client.isServed()) << suite->name;
    }
}

TEST_P(Tls12Peer, AgreesOnEveryGroup) {
    for (const std::string group : {"secp256r1", "secp384r1", "secp521r1", "X25519", "X448"}) {
        SuiteEnds ends;
        ends.set(ZEL_TLSV12_SAFE_CURVES_ENABLE);
        // OpenSSL knows this curve as P-256 or prime256v1. The other names are understood by both
        // peers.
        const std::string name = peer.isOpenssl && group == "secp256r1" ? "P-256" : group;

        // The peer has this one group and no other, so the handshakes can succeed only if we
        // support it in that role.
        const PeerServer server(peer.server(sharedIdentity(), "", name));
        EXPECT_TRUE(server.serves(ends.clients)) << group;
        EXPECT_TRUE(PeerClient(ends.servers, peer.client("", name)).isServed()) << group;
    }
}

// A point that gives a secret of zeros (RFC 8422, section 5.11).
TEST_P(Tls12Peer, HearsThatItsKeyShareIsIllegal) {
    SuiteEnds ends;
    ends.set(ZEL_TLSV12_SAFE_CURVES_ENABLE);
    PeerClient client(ends.servers, peer.client("", "X25519"));
    // The header of the ClientKeyExchange and the length of the point lead it.
    exposeArrivingRecords(client.server.socket);
    // 0x10 is the message type, 0x000021 its length of 33, and 0x20 the length of the point: 1 +
    // 32 = 33. The 32 bytes after this prefix become zeros. The hook has to be in place before
    // init(), which reads the message.
    spoilArrivingRecords(zeroingAfter({0x10, 0x00, 0x00, 0x21, 0x20}, 32));
    EXPECT_EQ(client.server.socket.init(), ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(client.server.socket.alertSent(), toWire(Alert::IllegalParameter));
    EXPECT_TRUE(client.process.prints(peer.either("illegal parameter", "Illegal parameter")));
}

TEST_P(Tls12Peer, SignsAndVerifiesWithEveryKindOfKeyOnBothSides) {
    for (const KeyKind key : {KeyKind::Rsa2048, KeyKind::P256, KeyKind::P384, KeyKind::P521}) {
        SCOPED_TRACE(static_cast<int>(key));
        const Identity& identity = sharedIdentity(key);
        // The suite must fit the certificate: an RSA key signs for ECDHE_RSA, and the three
        // elliptic-curve keys for ECDHE_ECDSA.
        SuiteEnds ends(key == KeyKind::Rsa2048 ? kEcdheSuite : kEcdsaSuite);
        ends.authenticateClient(identity).servers.store(TestStore().addKey("server", identity));

        const PeerServer server(peer.server(identity, peer.requireCertificate()));
        EXPECT_TRUE(server.serves(ends.clients));
        PeerClient client(ends.servers, peer.client(peer.key(identity)));
        EXPECT_TRUE(client.isServed());
        // A successful handshake alone would not show that we asked for a certificate. This proves
        // that the client's arrived and is the one expected.
        EXPECT_EQ(client.server.socket.peerCertificate(), identity.certificate);
    }
}

TEST_P(Tls12Peer, ClientWithoutCertificatePassesOnlyWhereNoneIsRequired) {
    SuiteEnds ends;
    const PeerServer asking(peer.server(sharedIdentity(), peer.askForCertificate()));
    EXPECT_TRUE(asking.serves(ends.clients));
    const PeerServer requiring(peer.server(sharedIdentity(), peer.requireCertificate()));
    // In TLS 1.2 the server refuses before it sends its Finished, so the failure already shows in
    // init(). The exact status is left open here, unlike for our own server below.
    EXPECT_NE(requiring.connect(ends.clients).socket.init(), ZEL_OK);

    PeerClient asked(ends.servers, peer.client());
    // Set on the socket and not on the environment, so both cases can share the same servers. It
    // has to come before init(), which decides whether to ask for a certificate.
    asked.server.socket.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
    EXPECT_TRUE(asked.isServed());
    PeerClient required(ends.servers, peer.client());
    required.server.socket.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
    EXPECT_EQ(required.server.socket.init(), ZEL_ERROR_BAD_CERT);
}

TEST_P(Tls12Peer, ExchangesChainsThatSpanRecords) {
    // A record carries at most 16384 bytes, so a certificate with a comment of 20000 forces the
    // Certificate message into at least two records. Both ends use it, so we have to split such a
    // message as well as join it.
    const Identity large = sharedRoot().issue({.extensions = {{"nsComment", std::string(20000, 'c')}}});
    SuiteEnds ends;
    ends.authenticateClient(large).servers.store(TestStore().addKey("server", large));

    const PeerServer server(peer.server(large, peer.requireCertificate()));
    EXPECT_TRUE(server.serves(ends.clients));
    EXPECT_TRUE(PeerClient(ends.servers, peer.client(peer.key(large))).isServed());
}

TEST_P(Tls12Peer, AgreesOnMasterSecretAndMacExtensions) {
    for (const int on : {ZEL_TRUE, ZEL_FALSE}) {
        // Encrypt-then-MAC is defined for block ciphers only (RFC 7366). With an AEAD suite it
        // would not be negotiated, and the checks for ZEL_TRUE would fail.
        SuiteEnds ends(kRsaSuite);
        ends.clients.set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE, on);
        ends.clients.set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE, on);
        ends.servers.set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_SERVER_ENABLE, on);
        ends.servers.set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_SERVER_ENABLE, on);

        // The peers get no option for either extension and support both by default, so our setting
        // alone decides the outcome.
        const PeerServer server(peer.server(sharedIdentity()));
        Link ours = server.connect(ends.clients);
        EXPECT_TRUE(server.serves(ours.socket));
        PeerClient client(ends.servers, peer.client());
        EXPECT_TRUE(client.isServed());
        for (const Socket* socket : {&ours.socket, &client.server.socket}) {
            EXPECT_EQ(socket->get(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_NEGOTIATED), on);
            EXPECT_EQ(socket->get(ZEL_SSL_EXTN_ENCRYPTTHENMAC_NEGOTIATED), on);
        }
    }
}

TEST_P(Tls12Peer, AgreesOnServerNameAndApplicationProtocol) {
    // The blanks at both ends matter, since other options are appended directly. Our list below
    // shares only h2 with this one, so the expected protocol does not depend on whose preference
    // counts.
    const std::string alpn = peer.either(" -alpn spdy/3,h2 ", " --alpn spdy/3 --alpn h2 ");
    const Identity named = sharedRoot().issue({.subject = "CN=named"});
    SuiteEnds ends;
    ends.set(ZEL_SSL_EXTN_ALPN, "http/1.1,h2");
    ends.clients.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("localhost"));
    ends.servers.store(TestStore().addKey("server", sharedIdentity()).addKey("named", named, false));
    // The list pairs a host name with the label of the key to use for it. A client that asks for
    // localhost must therefore see the subject CN=named and not the key stored as server.
    ends.servers.set(ZEL_SSL_EXTN_SERVERNAME_LIST, terminated("localhost") + terminated("named"));

    const std::string serverName =
        peer.either(concat("-servername localhost -cert2 ", named.certificateFile(), " -key2 ", named.keyFile()),
                    "--sni-hostname localhost --sni-hostname-fatal");
    const PeerServer server(peer.server(sharedIdentity(), serverName));
    Link ours = server.connect(ends.clients);
    EXPECT_TRUE(server.serves(ours.socket));
    // OpenSSL switches to its second certificate for the name. GnuTLS only compares the name, and
    // would end the handshake if it differed, so its certificate stays the same.
    EXPECT_EQ(ours.socket.peerCertificate(), (peer.isOpenssl ? named : sharedIdentity()).certificate);
    // OpenSSL's server has no application protocols under its second name.
    const PeerServer unnamed(peer.server(sharedIdentity(), alpn));
    Link other = unnamed.connect(ends.clients);
    EXPECT_TRUE(unnamed.serves(other.socket));
    EXPECT_EQ(other.socket.get(ZEL_SSL_EXTN_SELECTED_ALPN_PROTOCOL), "h2");

    PeerClient client(ends.servers,
                      peer.client(alpn + peer.either("-servername localhost", "--sni-hostname localhost")));
    EXPECT_TRUE(client.isServed());
    EXPECT_TRUE(client.process.prints(peer.either("subject=CN = named", "subject `CN=named'")));
    // The common tail of the two peers' messages, which introduce the protocol in different words.
    EXPECT_TRUE(client.process.prints("protocol: h2"));
}

TEST_P(Tls12Peer, KeepsToMaximumFragmentLength) {
    SuiteEnds ends;
    ends.clients.set(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE, 512);
    const PeerServer server(peer.server(sharedIdentity()));
    Link ours = server.connect(ends.clients);
    // 900 characters do not fit into one fragment of 512, so the line takes at least two records
    // in each direction.
    EXPECT_TRUE(server.serves(ours.socket, 900));

    PeerClient client(ends.servers, peer.client(peer.either("-maxfraglen 512", "--recordsize 512")));
    EXPECT_TRUE(client.isServed());
    // The conversation in isServed() does not send a line of this length, so a long one is written
    // here to make our server split it.
    const std::string line = std::string(900, 'x') + '\n';
    EXPECT_EQ(client.server.socket.write(line), ZEL_OK);
    EXPECT_TRUE(client.process.prints(line));
    for (const Socket* socket : {&ours.socket, &client.server.socket}) {
        EXPECT_LE(socket->get(ZEL_MTU), 512);
    }
}

TEST_P(Tls12Peer, ResumesWithOurTicket) {
    SuiteEnds ends;
    ends.servers.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE).set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE_EPHEMERAL);
    // Without a cache of session IDs, the ticket is the only way left to resume.
    ends.servers.set(ZEL_V3_SIDCACHE_SIZE, 0);
    PeerClient client(ends.servers, peer.client(peer.either("-reconnect", "--resume")));
    // The options above make the client connect a second time by itself. If the first handshake
    // fails there may be nothing more to accept, so the test stops here.
    ASSERT_EQ(client.server.socket.init(), ZEL_OK);
    client.server.socket.close();

    // The client returns to the same port, which works because its PeerClient still holds the
    // listener open.
    Link again(ends.servers, client.listener.accept());
    EXPECT_EQ(again.socket.init(), ZEL_OK);
    EXPECT_TRUE(again.socket.resumed());
}

TEST_P(Tls12Peer, AcceptsTheEmptyTicketOfAnEphemeralKeyExchange) {
    SuiteEnds ends;
    // Unlike in the test above, tickets are not enabled for ephemeral key exchanges. A server that
    // has already promised a ticket may then send one of length zero (RFC 5077), which the peer
    // has to accept.
    ends.servers.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
    EXPECT_TRUE(PeerClient(ends.servers, peer.client()).isServed());
}

// Our client offers the ticket together with its hint and length, so a standard server runs a full handshake, in which
// the extensions of the offered session must not be demanded.
TEST_P(Tls12Peer, IssuesATicketAndDeclinesItsReturn) {
    SuiteEnds ends(kRsaSuite);
    ends.clients.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE).set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE);
    const PeerServer server(peer.server(sharedIdentity()));
    for (int round = 0; round < 3; ++round) {
        Link ours = server.connect(ends.clients);
        // The rounds share one environment and one peer ID, so the second and third can offer a
        // session that an earlier one has stored.
        ours.socket.set(ZEL_PEER_ID, "server");
        EXPECT_TRUE(server.serves(ours.socket)) << round;
    }
}

TEST_P(Tls12Peer, IgnoresOurPrivateExtensions) {
    SuiteEnds ends("TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384");
    // Only our client sends these. A server must ignore extensions that it does not know, so an
    // ordinary handshake is all that is expected.
    ends.clients.set(ZEL_SSL_EXTN_EXTENDEDRANDOM_SIZE, 200).set(ZEL_SSL_EXTN_LONG_TERM_SUPPORT);
    ends.clients.set(ZEL_SSL_EXTN_PADDING_ENABLE);
    const PeerServer server(peer.server(sharedIdentity()));
    EXPECT_TRUE(server.serves(ends.clients));
}

TEST(Tls12Openssl, AgreesOnNextProtocol) {
    SuiteEnds ends;
    ends.set(ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION, "http/1.1,spdy/3");
    const PeerServer server(kOpenssl.server(sharedIdentity(), "-nextprotoneg spdy/3,http/1.1"));
    Link ours = server.connect(ends.clients);
    EXPECT_TRUE(server.serves(ours.socket));
    // Both lists hold both names in opposite orders. The result is the server's first choice, so
    // our client follows the server's preference and not its own.
    EXPECT_EQ(ours.socket.get(ZEL_SSL_EXTN_SELECTED_PROTOCOL), "spdy/3");

    PeerClient client(ends.servers, kOpenssl.client("-nextprotoneg spdy/2,spdy/3"));
    EXPECT_TRUE(client.isServed());
    // Here spdy/3 is the only name that the two lists have in common.
    EXPECT_EQ(client.server.socket.get(ZEL_SSL_EXTN_SELECTED_PROTOCOL), "spdy/3");
}

TEST(Tls12Openssl, AuthenticatesClientsBeforeTls12) {
    // Before TLS 1.2, an RSA client signs a joined MD5 and SHA-1 hash and names no algorithm, so
    // its CertificateVerify takes another form than in the tests above.
    SuiteEnds ends(kRsaSuite, Protocol::Tls10);
    ends.authenticateClient();
    const PeerServer server(kOpenssl.server(sharedIdentity(), "-Verify 2 -verify_return_error"));
    EXPECT_TRUE(server.serves(ends.clients));
    EXPECT_TRUE(PeerClient(ends.servers, kOpenssl.client(opensslKey(sharedIdentity()))).isServed());
}

TEST(Tls12Openssl, SignsWithPssForAClientThatAlsoHasTls13) {
    const PeerServer server(kOpenssl.server(sharedIdentity(), "-sigalgs rsa_pss_rsae_sha384"));
    SuiteEnds ends;
    // The peer may sign with PSS only, and our client offers PSS only when it also has TLS 1.3.
    // The peer has TLS 1.3 turned off, so the connection still ends up at TLS 1.2.
    EXPECT_TRUE(server.serves(ends.clients.versions(ProtocolMask::of(Protocol::Tls12, Protocol::Tls13))));
}

// Without the extension, RFC 5246 gives the client SHA-1 alone to verify the ServerKeyExchange with.
TEST(Tls12Peers, ServeAClientThatSendsNoSignatureAlgorithms) {
    const Command peers[] = {
        [](int port) { return gnutlsClient(port, "NORMAL:-VERS-TLS1.3:+DHE-RSA:%NO_EXTENSIONS"); },
        [](int port) {
            // The assignment in front of the command puts the option into the environment, where
            // the java launcher picks it up.
            return "JDK_JAVA_OPTIONS=-Djdk.tls.client.disableExtensions=signature_algorithms " +
                   javaPeer("client", port, sharedIdentity(), "TLSv1.2");
        },
    };
    for (const Command& peer : peers) {
        SuiteEnds ends(kDheSuite);
        ends.servers.suites(Protocol::Tls12, concat(kDheSuite, ',', kEcdheSuite));
        PeerClient client(ends.servers, peer);
        // The signature is checked during the handshake, so no data needs to follow.
        EXPECT_TRUE(shakesHands(client.server.socket, client.process));
    }
}

// A system's policy may deny finite-field DH to the other peers.
TEST(Tls12Nss, AgreesOnDheInBothRoles) {
    const std::string options = " -V tls1.2:tls1.2 -c :009E -d " + nssDatabase();
    for (const std::string schemes : {"rsa_pkcs1_sha256", "rsa_pss_rsae_sha256"}) {
        const PeerServer server(
            [&](int port) { return concat("selfserv -n server -p ", port, " -J ", schemes, options); });
        SuiteEnds ends(kDheSuite);
        // Only a client that also has TLS 1.3 offers PSS.
        if (schemes == "rsa_pss_rsae_sha256") ends.clients.versions(ProtocolMask::of(Protocol::Tls12, Protocol::Tls13));
        Link ours = server.connect(ends.clients);
        ASSERT_TRUE(shakesHands(ours.socket, server.process)) << schemes;
        EXPECT_EQ(ours.socket.write("GET / HTTP/1.0\r\n\r\n"), ZEL_OK);
        // selfserv answers HTTP requests and does not echo, so the start of its status line stands
        // in for the echo: 8 characters of version, a blank and 3 digits make 12.
        EXPECT_EQ(ours.socket.readExactly(12).data, "HTTP/1.0 200");
    }
    SuiteEnds ends(kDheSuite);
    EXPECT_TRUE(PeerClient(ends.servers, [&](int port) {
                    // stdbuf makes the client write its output line by line. Into a pipe it would
                    // otherwise be held back in a buffer, and the conversation would wait for it.
                    return concat("stdbuf -oL tstclnt -h 127.0.0.1 -p ", port, options);
                }).isServed());
}

class Tls12Java : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(, Tls12Java, testing::Values(kRsaSuite, kEcdheSuite, kEcdsaSuite),
                         [](const auto& info) { return info.param; });

TEST_P(Tls12Java, AuthenticatesBothWaysInBothRoles) {
    const Identity& identity = identityFor(*findSuite(GetParam()));
    SuiteEnds ends(GetParam());
    ends.authenticateClient(identity).set(ZEL_SSL_EXTN_ALPN, "h2").set(ZEL_TLSV12_SAFE_CURVES_ENABLE);
    ends.set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE).set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CRITICAL);
    ends.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
    ends.clients.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("localhost"));
    ends.servers.set(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_LIST, terminated("localhost") + terminated("server"));
    const auto java = [&](const char* role) {
        // The role is captured by value because the inner lambda runs after the outer one has
        // returned, when a reference to its parameter would dangle.
        return [&, role](int port) {
            return "ALPN=http/1.1,h2 SERVER_NAME=localhost " + javaPeer(role, port, identity, "TLSv1.2");
        };
    };

    const PeerServer server(java("server"));
    PeerClient client(ends.servers, java("client"));
    ASSERT_TRUE(shakesHands(client.server.socket, client.process));
    // The Java peer echoes as a client too, so the connection to our server is tested by echo and
    // not by isServed().
    EXPECT_TRUE(isEchoed(client.server.socket));
    Link ours = server.connect(ends.clients);
    EXPECT_TRUE(server.serves(ours.socket));
    for (const Socket* socket : {&ours.socket, &client.server.socket}) {
        EXPECT_EQ(socket->get(ZEL_SSL_EXTN_SELECTED_ALPN_PROTOCOL), "h2");
    }
    EXPECT_EQ(client.server.socket.get(ZEL_SSL_EXTN_SERVERNAME), terminated("localhost"));
}

}  // namespace
}  // namespace zel::test
