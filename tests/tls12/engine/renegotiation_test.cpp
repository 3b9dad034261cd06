/*
 * Runs further handshakes over connections that already have one and checks what both ends then
 * report: session ids, certificates, suites and alerts. Each test completes a first handshake and
 * then starts another, mostly through misc(), which the two ends carry forward inside their
 * ordinary reads. Many tests take these steps by hand, so that they can hold back records, send
 * data or change settings between two flights; there a would-block or want-read status marks a
 * step that waits for the peer. Callbacks are plain function pointers that can capture nothing, so
 * they report through static variables that a test must reset first.
 */
#include "connection/ssl_handle.h"
#include "manager/protocol_manager.h"
#include "support/rogue_peer.h"
#include "support/two_environments.h"

namespace zel::test {
namespace {

/// Lets both ends read by turns until neither has anything to do.
void settle(ConnectionPair& pair) {
    // A renegotiation asked for by the server needs three turns: the client answers the request
    // and the server sends its flight, both send their last flights, and the client reads the
    // server's Finished. Application data on the way would fail the check, as read() would then
    // return it.
    for (int turn = 0; turn < 4; ++turn)
        for (Socket* socket : {&pair.client, &pair.server}) EXPECT_EQ(socket->read().status, ZEL_WOULD_BLOCK);
}

TEST(Renegotiation, EitherSideRenewsTheKeysOrTheSession) {
    for (const Protocol version : {Protocol::Ssl3, Protocol::Tls10, Protocol::Tls12}) {
        TwoEnvironments ends(version);
        static int announced;
        announced = 0;
        ends.authenticateClients().servers.set(
            ZEL_CIPHER_SESSION_RESET, +[](zel_handle) { ++announced; });
        ResumingPair pair(ends);
        ASSERT_EQ(pair.handshake(), kSuccess);
        const std::string firstId = pair.server.get(ZEL_SID_VALUE);

        // Refreshing the keys resumes the session, so the id must stay the same.
        ASSERT_EQ(pair.renegotiate(ZEL_MISC_REFRESH_KEYS), kSuccess);
        EXPECT_TRUE(pair.server.resumed());
        EXPECT_EQ(pair.server.get(ZEL_SID_VALUE), firstId);

        // A connection that has resumed does not take a hello without an id for another resumption.
        ASSERT_EQ(pair.renegotiate(), kSuccess);
        EXPECT_FALSE(pair.server.resumed());
        const std::string secondId = pair.server.get(ZEL_SID_VALUE);
        EXPECT_NE(secondId, firstId);

        // The server's call only sends its request and returns; the handshake itself takes place
        // in the reads of settle().
        ASSERT_EQ(pair.server.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_OK);
        settle(pair);
        EXPECT_NE(pair.server.get(ZEL_SID_VALUE), secondId);
        EXPECT_EQ(pair.server.peerCertificate(), ends.clientIdentity().certificate);
        // Four handshakes have run, but the callback counts only the three that followed the
        // first.
        EXPECT_EQ(announced, 3);
        EXPECT_TRUE(pair.exchange());
    }
}

TEST(Renegotiation, ABlockedCallCanBeRepeated) {
    TwoEnvironments ends;
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    // Each round moves one flight each way. The first client call sends the hello and the second
    // sends the client's closing flight; after both, the server's answer is still to be read, so
    // it takes a third call to return ZEL_OK.
    for (int flight = 0; flight < 2; ++flight) {
        ASSERT_EQ(pair.client.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_WOULD_BLOCK);
        ASSERT_EQ(pair.server.read().status, ZEL_WOULD_BLOCK);
    }
    ASSERT_EQ(pair.client.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_OK);
    EXPECT_EQ(pair.client.get(ZEL_SID_VALUE), pair.server.get(ZEL_SID_VALUE));
}

TEST(Renegotiation, AHelloThatCannotBeSentEndsTheConnection) {
    TwoEnvironments ends;
    ConnectionPair pair(ends.authenticateClients().clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    // The switch is set only now so that the first handshake succeeds and the failure comes when
    // the client prepares its next hello.
    connectionOf(pair.client).environment().d_suiteB128Mode = true;
    EXPECT_EQ(pair.client.misc(ZEL_MISC_REFRESH_KEYS), ZEL_ERROR_BAD_CERTIFICATE);
    // The same call now gets another status: the failure has ended the connection, and neither a
    // repeated renegotiation nor a write can use it.
    EXPECT_EQ(pair.client.misc(ZEL_MISC_REFRESH_KEYS), ZEL_INVALID_STATE);
    EXPECT_EQ(pair.client.write("data"), ZEL_INVALID_STATE);
}

TEST(Renegotiation, ThePolicyDecidesWithoutRfc5746) {
    // The settings go to the server only. Neither of the first two switches is enough alone;
    // together they allow even a new session. The abbreviated switch, with the extended-only rule
    // off, allows a key refresh but not a new session.
    const struct {
        std::vector<std::pair<zel_enum_id, int>> settings;
        int operation;
        bool allowed;
    } cases[] = {
        {{}, ZEL_MISC_REFRESH_KEYS, false},
        {{{ZEL_ALLOW_ANY_RENEGOTIATION, ZEL_TRUE}}, ZEL_MISC_REFRESH_KEYS, false},
        {{{ZEL_ALLOW_ONLY_EXTENDED_RENEGOTIATION, ZEL_FALSE}}, ZEL_MISC_REFRESH_KEYS, false},
        {{{ZEL_ALLOW_ONLY_EXTENDED_RENEGOTIATION, ZEL_FALSE}, {ZEL_ALLOW_ANY_RENEGOTIATION, ZEL_TRUE}},
         ZEL_MISC_RENEGOTIATE_NEW_SESSION,
         true},
        {{{ZEL_ALLOW_ONLY_EXTENDED_RENEGOTIATION, ZEL_FALSE}, {ZEL_ALLOW_ABBREVIATED_RENEGOTIATION, ZEL_TRUE}},
         ZEL_MISC_REFRESH_KEYS,
         true},
        {{{ZEL_ALLOW_ONLY_EXTENDED_RENEGOTIATION, ZEL_FALSE}, {ZEL_ALLOW_ABBREVIATED_RENEGOTIATION, ZEL_TRUE}},
         ZEL_MISC_RENEGOTIATE_NEW_SESSION,
         false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        TwoEnvironments ends(Protocol::Tls11);
        // This keeps the client from announcing RFC 5746 support, so the first handshake ends
        // without the indication and the server's policy has to decide.
        ends.clients.set(ZEL_EXTENDED_RENEGOTIATION_INDICATION_ENABLE, ZEL_FALSE);
        for (const auto& [id, value] : row.settings) ends.servers.set(id, value);
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.renegotiate(row.operation).server, row.allowed ? ZEL_OK : ZEL_ERROR_BAD_MESSAGE);
        EXPECT_EQ(pair.server.alertSent(), row.allowed ? -1 : toWire(Alert::NoRenegotiation));
    }
}

TEST(Renegotiation, ASecureOneNeedsTheServersIndication) {
    TwoEnvironments ends;
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    Bytes hello = pair.toClient.message(HandshakeType::ServerHello);
    // These are the version, random, id length, id, suite and compression, 70 bytes. Cutting there
    // removes all extensions, the renegotiation indication among them.
    hello.resize(2 + 32 + 1 + 32 + 2 + 1);
    // The reply is sent before the client asks, so the client finds it waiting as soon as its
    // hello is out and fails within the one call.
    sendRogue(pair.server, {HandshakeType::ServerHello, hello});
    EXPECT_EQ(pair.client.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_ERROR_NO_RI_INDICATION);
}

TEST(Renegotiation, TheNewPeerShowsOnlyAfterItsFinishedAndABadOneEndsTheRead) {
    TwoEnvironments ends;
    ends.authenticateClients(ZEL_SERVER_SESSION_WITH_CL_AUTH);
    const Identity second = sharedRoot().issue({.subject = "CN=second"});
    ends.clients.store(TestStore().addKey("client", ends.clientIdentity()).addKey("second", second, false));
    for (const bool honest : {true, false}) {
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        ASSERT_EQ(pair.client.misc(ZEL_MISC_SELECT_SECOND_KEY), ZEL_OK);
        ASSERT_EQ(pair.client.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_WOULD_BLOCK);
        ASSERT_EQ(pair.server.read().status, ZEL_WOULD_BLOCK);

        std::vector<Record> flight;
        // The record is kept before it is counted, so the first two pass and everything from the
        // third on is held back. Index 2 is then the client's Finished and index 3 the data
        // written after it.
        pair.toServer.onRecord = [&](Record record) {
            flight.push_back(record);
            return std::vector(flight.size() < 3, record);
        };
        ASSERT_EQ(pair.client.read().status, ZEL_WOULD_BLOCK);
        ASSERT_EQ(pair.server.read().status, ZEL_WOULD_BLOCK);
        // The server has read the second certificate by now but must go on showing the first,
        // since no Finished has confirmed the new handshake.
        EXPECT_EQ(pair.server.peerCertificate(), ends.clientIdentity().certificate);

        // This changes only what the server expects in the Finished. The records stay intact, so
        // the failure comes from that comparison and not from a MAC.
        if (!honest) connectionOf(pair.server).handshake->transcript.append({}, asBytes("other"));
        ASSERT_EQ(pair.client.write("data"), ZEL_OK);
        // The order must be kept, because the record sequence number enters the protection of each
        // record.
        pair.toServer.inject(flight.at(2).encode());
        pair.toServer.inject(flight.at(3).encode());
        EXPECT_EQ(pair.server.read().status, honest ? ZEL_OK : ZEL_ERROR_BAD_PEER);
        if (honest) {
            EXPECT_EQ(pair.server.peerCertificate(), second.certificate);
        }
    }
}

TEST(Renegotiation, DataKeepsFlowingWhileTheRecordProtectionChanges) {
    TwoEnvironments ends;
    ends.suite("TLS_RSA_WITH_AES_128_CBC_SHA256,TLS_RSA_WITH_AES_128_GCM_SHA256");
    ConnectionPair pair(ends.clients.set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE), ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    ASSERT_TRUE(pair.client.get(ZEL_SSL_EXTN_ENCRYPTTHENMAC_NEGOTIATED));
    // Only this connection's list is changed. Its next handshake must therefore leave the CBC
    // suite, and with it encrypt-then-MAC, for GCM.
    connectionOf(pair.server)
        .settings()
        .d_cipherSuite.setCipherString(Protocol::Tls12, {"TLS_RSA_WITH_AES_128_GCM_SHA256"});

    ASSERT_EQ(pair.client.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_WOULD_BLOCK);
    ASSERT_EQ(pair.server.read().status, ZEL_WOULD_BLOCK);
    // This arrives under the old keys after the client has switched its own.
    ASSERT_EQ(pair.server.write("old"), ZEL_OK);
    EXPECT_EQ(pair.client.misc(ZEL_MISC_UNCACHE_SESSION), ZEL_OK);
    // This one read takes the server's flight, sends the client's own, and still opens the data
    // with the old read keys.
    EXPECT_EQ(pair.client.read().data, "old");
    settle(pair);
    EXPECT_EQ(pair.client.suite(), "TLS_RSA_WITH_AES_128_GCM_SHA256");
    EXPECT_FALSE(pair.client.get(ZEL_SSL_EXTN_ENCRYPTTHENMAC_NEGOTIATED));
    EXPECT_TRUE(pair.exchange());
}

TEST(Renegotiation, DataInterruptsAHandshakeCallAndWritesWaitForItsEnd) {
    TwoEnvironments ends;
    ConnectionPair pair(ends.setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE).clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    ASSERT_EQ(pair.client.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_EVENT_IO_WANT_READ);
    ASSERT_EQ(pair.server.read().status, ZEL_EVENT_IO_WANT_READ);
    // The data is queued behind the server's flight, so the client meets it in the middle of the
    // handshake.
    sendRogue(pair.server, ContentType::ApplicationData, asBytes("early"));
    EXPECT_EQ(pair.client.init(), ZEL_EVENT_IO_WANT_READ);
    // Want-read does not mean that the text was refused: the server later receives "one " although
    // it is passed only here. The waiting data has to be read before the handshake can go on.
    EXPECT_EQ(pair.client.write("one "), ZEL_EVENT_IO_WANT_READ);
    EXPECT_EQ(pair.client.read().data, "early");

    ASSERT_EQ(pair.server.read().status, ZEL_EVENT_IO_WANT_READ);
    EXPECT_EQ(pair.client.write("two"), ZEL_EVENT_IO_WANT_WRITE);
    EXPECT_EQ(pair.client.read().status, ZEL_EVENT_IO_WANT_WRITE);
    // An empty write adds nothing and pushes out what the earlier calls left pending, so exactly 7
    // bytes reach the server.
    EXPECT_EQ(pair.client.write(""), ZEL_OK);
    EXPECT_EQ(pair.server.readExactly(7).data, "one two");

    // With handshake events a client leaves a HelloRequest unanswered.
    ASSERT_EQ(pair.server.misc(ZEL_MISC_REFRESH_KEYS), ZEL_OK);
    EXPECT_EQ(pair.client.read().status, ZEL_EVENT_IO_WANT_READ);
    EXPECT_TRUE(pair.toServer.empty());
}

TEST(Renegotiation, StepUpLeavesAnExportSuiteWhenTheCertificateAllowsIt) {
    constexpr char kExport[] = "TLS_RSA_EXPORT_WITH_RC4_40_MD5";
    TwoEnvironments ends(Protocol::Tls10);
    // The server prefers the 128-bit suite, but the first client hello offers only the export
    // suite, so every connection starts with that.
    ends.suite(kExport).servers.suites(Protocol::Tls10, std::string("TLS_RSA_WITH_RC4_128_SHA,") + kExport);
    for (const bool approved : {false, true}) {
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        // Sets by hand what the client would otherwise take from the server's certificate. Without
        // approval the call below still succeeds and simply changes nothing.
        connectionOf(pair.client).stepUpApproved = approved;
        pair.run({[&] {
                      const std::lock_guard lock(asSocket(pair.client)->d_socMutex);
                      EXPECT_TRUE(renegotiateForStepUp(connectionOf(pair.client)).ok());
                      pair.client.write("done");
                  },
                  [&] { EXPECT_EQ(pair.server.read().data, "done"); }});
        EXPECT_EQ(pair.server.suite(), approved ? "TLS_RSA_WITH_RC4_128_SHA" : kExport);
    }
}

TEST(Renegotiation, ManyInOneReadDoNotNest) {
    TwoEnvironments ends;
    static std::vector<const void*> frames;
    frames.clear();
    // The callback notes the address of its own stack frame. If each renegotiation ran inside the
    // one before, the addresses would differ; twenty equal ones show that the server returns to
    // the same depth each time.
    ends.servers.set(
        ZEL_CIPHER_SESSION_RESET, +[](zel_handle) { frames.push_back(__builtin_frame_address(0)); });
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    pair.run({[&] {
                  for (int round = 0; round < 20; ++round) EXPECT_EQ(pair.client.misc(ZEL_MISC_REFRESH_KEYS), ZEL_OK);
                  pair.client.write("done");
              },
              [&] { EXPECT_EQ(pair.server.read().data, "done"); }});
    EXPECT_EQ(std::ranges::count(frames, frames.at(0)), 20);
}

}  // namespace
}  // namespace zel::test
