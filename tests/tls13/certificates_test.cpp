/*
 * Runs TLS 1.3 handshakes between a client and a server to check how certificates are judged, sent
 * and asked for, both in the handshake and after it. A test sets up the two ends, connects them
 * and compares the statuses they report. Late authentication depends on the order of calls: the
 * server asks, the client's read sends the answer, and the server's next read judges it. The tests
 * that count callbacks share one counter.
 */
#include <gmock/gmock.h>

#include "platform/base/text.h"
#include "support/tls13_ends.h"
#include "wire/tls13/messages.h"

namespace zel::test {
namespace {

using Type = HandshakeType;

// A client without a certificate still connects under the first mode, while under the second the
// server refuses it.
constexpr int kAsking = ZEL_SERVER_SESSION_WITH_CL_AUTH;
constexpr int kRequiring = ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL;

// It keeps its value from one test to the next, so a test sets it to zero just before the part
// that it counts.
int readyCalls = 0;
void countReadyCall(zel_handle, void*) {
    ++readyCalls;
}

/// The server asks, and both ends read until the answer is in. Gives what the server's read gave.
int authenticateLate(ConnectionPair& pair) {
    // The client's read takes in the request and sends the answer, but finds no data and so would
    // block. The "x" gives the server's read something to return once the answer is accepted; a
    // refused answer ends that read with its error.
    EXPECT_EQ(pair.server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
    EXPECT_EQ(pair.client.read().status, ZEL_WOULD_BLOCK);
    EXPECT_EQ(pair.client.write("x"), ZEL_OK);
    return pair.server.read().status;
}

TEST(Tls13Certificates, ServerChainIsJudgedByBothSides) {
    struct Case {
        const char* name;
        CertificateSpec spec;
        std::function<void(Tls13Ends&)> configure;
        Outcome outcome;
    };
    const auto nothing = [](Tls13Ends&) {};
    // The client's status comes first. The end that objects reports its reason, and the other
    // finds the socket closed.
    constexpr Outcome kClientRefuses{ZEL_ERROR_BAD_CERT, ZEL_ERROR_SOCKET_CLOSED};
    constexpr Outcome kServerGivesUp{ZEL_ERROR_SOCKET_CLOSED, ZEL_ERROR_NO_CERTIFICATE};
    // A TLS 1.3 server signs with its key, which this usage does not permit. The strict client's
    // case also shows that a server which is not strict still sends such a certificate.
    const CertificateSpec encipherOnly{.extensions = {{"keyUsage", "keyEncipherment"}}};
    const Case cases[] = {
        {"RSA leaf signed with PSS", {.signWithPss = true}, nothing, kSuccess},
        {"EC leaf signed with PSS", {.key = KeyKind::P256, .signWithPss = true}, nothing, kServerGivesUp},
        {"SHA-1", {.hash = "SHA1"}, nothing, kServerGivesUp},
        {"short key", {.key = KeyKind::Rsa1024}, nothing, {ZEL_ERROR_SOCKET_CLOSED, ZEL_ERROR_UNUSABLE_CERTIFICATE}},
        {"short key, allowed by the server",
         {.key = KeyKind::Rsa1024},
         [](Tls13Ends& ends) { ends.servers.set(ZEL_MIN_RSA_KEY_SIZE, 1024); },
         kClientRefuses},
        {"short key, allowed by both",
         {.key = KeyKind::Rsa1024},
         [](Tls13Ends& ends) {
             // The server checks its own key before it sends the chain and the client checks it
             // again, so both limits must come down. With the server's alone lowered, the client
             // refuses, as in the case before.
             ends.servers.set(ZEL_MIN_RSA_KEY_SIZE, 1024);
             ends.clients.set(ZEL_MIN_RSA_KEY_SIZE, 1024);
         },
         kSuccess},
        {"strict client", encipherOnly, [](auto& e) { e.clients.set(ZEL_STRICT_EE_KEYUSAGE_CHECK); }, kClientRefuses},
        {"strict server", encipherOnly, [](auto& e) { e.servers.set(ZEL_STRICT_EE_KEYUSAGE_CHECK); }, kServerGivesUp},
        {"strict, and fit to sign",
         {.extensions = {{"keyUsage", "digitalSignature"}}},
         [](Tls13Ends& ends) { ends.both(ZEL_STRICT_EE_KEYUSAGE_CHECK); },
         kSuccess},
        {"no scheme for the key",
         {.key = KeyKind::P521},
         [](Tls13Ends& ends) {
             // One scheme needs a P-256 key and the other an RSA key, so the server's P-521 key
             // can sign under neither.
             ends.clients.set(ZEL_TLS_EXTN_SIG_SCHEME,
                              "ZEL_TLS_SIG_SCHEME_ECDSA_SECP256R1_SHA256,ZEL_TLS_SIG_SCHEME_RSA_PKCS1_SHA256");
         },
         kServerGivesUp},
    };
    for (const Case& c : cases) {
        // New ends for each case keep its limits out of the next one. The settings have to be in
        // place before the pair is made.
        Tls13Ends ends(sharedRoot().issue(c.spec));
        c.configure(ends);
        EXPECT_EQ(ends.pair()->handshake(), c.outcome) << c.name;
    }
}

TEST(Tls13Certificates, ServerSaysWhyItsKeyCouldNotSign) {
    // The hash and the salt together are longer than the modulus.
    Tls13Ends ends(sharedRoot().issue({.key = KeyKind::Rsa512}));
    // Without this the key would already fail the size check, as the 1024-bit one does above. The
    // modulus has 64 bytes, and even with SHA-256 PSS needs 32 for the hash, 32 for the salt and 2
    // more.
    ends.servers.set(ZEL_MIN_RSA_KEY_SIZE, 512);
    EXPECT_EQ(ends.pair()->handshake().server, ZEL_ERROR_CRYPTO);
}

TEST(Tls13Certificates, RootCanBeLeftOut) {
    Tls13Ends ends;
    // The round that keeps the root proves that the search can find it, so that not finding it in
    // the other round means something.
    for (const bool noRoot : {false, true}) {
        const auto pair = ends.pair();
        pair->server.set(ZEL_CERTIFICATEMESSAGE_NOROOT, noRoot);
        ASSERT_EQ(pair->handshake(), kSuccess);
        const std::string transcript = pair->client.get(ZEL_HANDSHAKE_TRANSCRIPT);
        EXPECT_EQ(transcript.find(asText(sharedRoot().certificate)) == std::string::npos, noRoot);
    }
}

TEST(Tls13Certificates, ClientWithoutAKeyIsRefusedOnlyWhereOneIsRequired) {
    Tls13Ends ends;
    ends.servers.set(ZEL_PEER_CERT_READY_CALLBACK, countReadyCall);
    // With no key under this label the client answers the request with an empty certificate
    // instead of failing by itself.
    ends.clients.set(ZEL_KEYRING_LABEL, "no such key");
    readyCalls = 0;
    EXPECT_EQ(ends.connected(kAsking)->server.peerCertificate(), Bytes());
    EXPECT_EQ(readyCalls, 0);

    const auto required = ends.pair(kRequiring);
    // A TLS 1.3 client is done once it has sent its Finished, before the server has judged its
    // certificate. The refusal therefore reaches it at its next read.
    EXPECT_EQ(required->handshake(), (Outcome{ZEL_OK, ZEL_ERROR_NO_CERTIFICATE}));
    EXPECT_EQ(required->client.read().status, ZEL_ERROR_SOCKET_CLOSED);
    EXPECT_EQ(required->client.alertReceived(), toWire(Alert::BadCertificate));
}

TEST(Tls13Certificates, ValidationEventsSuspendTheHandshakeButNotLateAuthentication) {
    Tls13Ends ends;
    ends.both(ZEL_USE_IO_EVENTS_HANDSHAKE)
        .both(ZEL_USE_VALIDATION_EVENTS)
        .both(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE);
    const auto pair = ends.pair(kRequiring);
    EXPECT_EQ(pair->client.init(), ZEL_EVENT_IO_WANT_READ);
    EXPECT_EQ(pair->server.init(), ZEL_EVENT_IO_WANT_READ);
    // The client goes first, because the server is waiting for its certificate and Finished.
    for (Socket* socket : {&pair->client, &pair->server}) {
        for (const int status : {ZEL_EVENT_WANT_VALIDATE, ZEL_EVENT_WANT_HANDSHAKE, ZEL_OK}) {
            EXPECT_EQ(socket->init(), status);
        }
    }
    EXPECT_EQ(pair->server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
    // Two exchanges let the request reach the client and the answer come back to the server.
    EXPECT_TRUE(pair->exchange());
    EXPECT_TRUE(pair->exchange());
    // Each end sent one in the handshake, and the third closes the client's late answer.
    EXPECT_THAT(transcriptTypes(pair->server), testing::Contains(Type::Finished).Times(3));
}

// A refusal in the handshake reports its own code. After it, a read reports a refused certificate only on a server, and
// anything else as a bad message.
TEST(Tls13LateAuthentication, RefusalReportsWhatItsMomentReports) {
    struct Case {
        const char* name;
        std::function<void(Tls13Ends&)> configure;
        // Chooses the end whose status and alert are compared.
        bool clientRefuses;
        int inHandshake;
        int late;
        Alert alert;
    };
    const Case cases[] = {
        {"no scheme for the client's key",
         [](Tls13Ends& ends) {
             ends.servers.set(ZEL_TLS_EXTN_SIG_SCHEME, "ZEL_TLS_SIG_SCHEME_ECDSA_SECP256R1_SHA256")
                 .set(ZEL_TLS_EXTN_SIG_SCHEME_CERT_SELECT_ALL);
         },
         true, ZEL_ERROR_NO_CERTIFICATE, ZEL_ERROR_BAD_MESSAGE, Alert::HandshakeFailure},
        {"client's chain too long", [](Tls13Ends& ends) { ends.servers.set(ZEL_VALIDATION_MAX_CHAIN_LEN, 1); }, false,
         ZEL_ERROR_NO_CERTIFICATE, ZEL_ERROR_BAD_CERT, Alert::BadCertificate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tls13Ends ends;
        ends.both(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE);
        c.configure(ends);
        const auto during = ends.pair(kAsking);
        const Outcome outcome = during->handshake();
        EXPECT_EQ(c.clientRefuses ? outcome.client : outcome.server, c.inHandshake);
        EXPECT_EQ((c.clientRefuses ? during->client : during->server).alertSent(), toWire(c.alert));

        // The same settings do no harm to this handshake, since it does not ask the client for a
        // certificate.
        const auto after = ends.connected();
        if (c.clientRefuses) {
            // Here the client's own read fails, so authenticateLate, which expects that read to
            // block, cannot be used.
            EXPECT_EQ(after->server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
            EXPECT_EQ(after->client.read().status, c.late);
        } else {
            EXPECT_EQ(authenticateLate(*after), c.late);
        }
        EXPECT_EQ((c.clientRefuses ? after->client : after->server).alertSent(), toWire(c.alert));
    }
}

TEST(Tls13LateAuthentication, RequestsAreAnsweredInAnyNumberButOnlyFourMayBeOpen) {
    Tls13Ends ends;
    ends.both(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE).servers.set(ZEL_PEER_CERT_READY_CALLBACK, countReadyCall);
    const auto pair = ends.connected();
    readyCalls = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pair->server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
        // The fifth request must leave nothing behind: the twelve callbacks counted below are
        // three rounds of four answers.
        EXPECT_EQ(pair->server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_ERROR_TOO_MANY_CERT_REQUESTS);
        // More messages than the connection remembers pass between the requests and their answers.
        for (int i = 0; i < 35; ++i) EXPECT_EQ(pair->server.misc(ZEL_MISC_REFRESH_KEYS), ZEL_OK);
        EXPECT_TRUE(pair->exchange());
        EXPECT_TRUE(pair->exchange());
    }
    EXPECT_EQ(readyCalls, 12);
    EXPECT_EQ(pair->server.peerCertificate(), Tls13Ends::clientIdentity().certificate);
    // The seven are ClientHello, ServerHello, EncryptedExtensions, the server's Certificate,
    // CertificateVerify and Finished, and the client's Finished. Of the far more numerous messages
    // that follow, thirty are kept.
    EXPECT_EQ(transcriptTypes(pair->server).size(), 7U + 30U);
}

int chooseNextKey(zel_handle socket) {
    // Each request takes the next label, so the order here has to match the results that the test
    // below expects. No key is stored as "none", which makes that answer empty.
    static const char* const kLabels[] = {"first", "second", "none", "large", "untrusted"};
    static size_t next = 0;
    const char* label = kLabels[next++ % std::size(kLabels)];
    return zel_attribute_set_buffer(socket, ZEL_KEYRING_LABEL, label, 0) == ZEL_OK ? 0 : 1;
}

TEST(Tls13LateAuthentication, EachAnswerStandsAlone) {
    const Identity& first = sharedIdentity(KeyKind::P256);
    const Identity& second = sharedIdentity(KeyKind::P384);
    // The comment alone exceeds the 16384 bytes that a record can hold, so this Certificate
    // message has to span records.
    const Identity large =
        sharedRoot().issue({.key = KeyKind::P256, .extensions = {{"nsComment", std::string(20000, 'x')}}});
    Tls13Ends ends;
    Environment clients;
    // The key "untrusted" comes from a root of its own, which the server does not know.
    clients.store(TestStore()
                      .addKey("first", first, false)
                      .addKey("second", second, false)
                      .addKey("large", large, false)
                      .addKey("untrusted", makeRoot().issue({.key = KeyKind::P256}), false));
    clients.only(Protocol::Tls13)
        .set(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE)
        .set(ZEL_CLIENT_CERT_CALLBACK, chooseNextKey);
    ConnectionPair pair(clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);

    // An empty answer leaves the last proved certificate.
    for (const Identity* proved : {&first, &second, &second, &large}) {
        EXPECT_EQ(authenticateLate(pair), ZEL_OK);
        EXPECT_EQ(pair.server.peerCertificate(), proved->certificate);
    }
    EXPECT_EQ(authenticateLate(pair), ZEL_ERROR_BAD_CERT);
    EXPECT_EQ(pair.client.read().status, ZEL_ERROR_SOCKET_CLOSED);
    EXPECT_EQ(pair.client.alertReceived(), toWire(Alert::BadCertificate));
}

}  // namespace
}  // namespace zel::test
