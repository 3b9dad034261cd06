// What the TLS 1.3 extensions offer and agree between well-behaved peers.

#include <gmock/gmock.h>

#include "platform/base/text.h"
#include "support/connection_pair.h"
#include "wire/tls13/messages.h"

namespace zel::test {
namespace {

using namespace zelsslTLS13;
using testing::ElementsAre;

constexpr char kP256[] = "ZEL_TLS_SUPPORTED_GROUP_ECDHE_SECP256R1";
constexpr char kP384[] = "ZEL_TLS_SUPPORTED_GROUP_ECDHE_SECP384R1";
constexpr char kX25519[] = "ZEL_TLS_SUPPORTED_GROUP_ECDHE_X25519";

/// The extension lists of the messages of one type, from the transcript of a finished handshake.
template <class Message>
std::vector<TLSV13ExtensionList> listsOf(const Socket& socket) {
    const std::string transcript = socket.get(ZEL_HANDSHAKE_TRANSCRIPT);
    std::vector<TLSV13ExtensionList> lists;
    for (const auto& message : decodeWire<TLSV13HandshakeDissector>(asBytes(transcript))) {
        // The type is checked before the body is decoded, since a body of another type has another
        // layout. A type that never occurred gives an empty list, and the at(0) of the callers
        // then throws and fails the test.
        if (message.msg_type == Message::kType) lists.push_back(decodeWire<Message>(message.body).extensions);
    }
    return lists;
}

// Wire order is kept, so ElementsAre on the result checks order as well as presence.
std::vector<int> typesOf(const TLSV13ExtensionList& list) {
    std::vector<int> types;
    for (const auto& extension : list) types.push_back(toWire(extension.extension_type));
    return types;
}

TLSV13ExtensionList firstOffer(const ConnectionPair& pair) {
    return decodeWire<TLSV13ClientHello>(pair.toServer.message(HandshakeType::ClientHello)).extensions;
}

// Both ends are held to TLS 1.3 until a test widens the client's versions. The server has three
// keys of different kinds, so the peer certificate shows which one was chosen; "default" is the
// one expected for a name that is not listed.
class Tls13Extensions : public testing::Test {
protected:
    Tls13Extensions() {
        clients.client().only(Protocol::Tls13);
        const auto store = TestStore().addKey("default", fallback).addKey("rsa", rsa, false).addKey("ec", ec, false);
        servers.server().store(store).only(Protocol::Tls13);
    }

    // Gives one host name two keys by setting the list twice, once for each label. The test that
    // sends known.test expects "ec", which is named first.
    void nameKeys(zel_buffer_id list = ZEL_SSL_EXTN_SERVERNAME_LIST) {
        for (const char* label : {"ec", "rsa"}) servers.set(list, terminated("known.test") + terminated(label));
    }

    const Identity& fallback = sharedIdentity(KeyKind::P384);
    const Identity& rsa = sharedIdentity(KeyKind::Rsa2048);
    const Identity& ec = sharedIdentity(KeyKind::P256);
    Environment clients, servers;
};

TEST_F(Tls13Extensions, APlainHandshakeCarriesOnlyWhatItNeeds) {
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    // These are extension type numbers in wire order. Nothing optional is set on either side, so a
    // further number here, or anything in EncryptedExtensions, would have been sent unasked.
    EXPECT_THAT(typesOf(firstOffer(pair)), ElementsAre(43, 51, 10, 13));
    EXPECT_THAT(typesOf(listsOf<TLSV13ServerHello>(pair.client).at(0)), ElementsAre(43, 51));
    EXPECT_THAT(listsOf<TLSV13EncryptedExtensions>(pair.client).at(0), testing::IsEmpty());
}

TEST_F(Tls13Extensions, EachMessageKeepsItsOrderThroughARetry) {
    // The client prefers X25519, which the server does not allow, so the handshake needs a
    // HelloRetryRequest and a second ClientHello. P256 is then the first group in the client's
    // list that the server also allows, though the server puts P384 first.
    clients.versions(ProtocolMask::of(Protocol::Tls12, Protocol::Tls13))
        .set(ZEL_TLS_EXTN_SIG_SCHEME_CERT_SELECT_ALL)
        .set(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE)
        .set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE)
        .set(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_REQUEST, terminated("known.test"))
        .set(ZEL_SSL_EXTN_ALPN, "h2,http/1.1")
        .set(ZEL_TLS_EXTN_SUPPORTED_GROUPS, concat(kX25519, ",", kP256, ",", kP384));
    servers.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED, concat(kP384, ",", kP256))
        .set(ZEL_SSL_EXTN_ALPN, "spdy/3,http/1.1,h2")
        .set(ZEL_TLS_EXTN_SIG_SCHEME_CERT_SELECT_ALL)
        .set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
    nameKeys();
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);

    const auto retried = decodeWire<TLSV13ClientHello>(pair.toServer.messages().at(1).body).extensions;
    // Both hellos carry the same ten types, but 11 and 35 move from before 0, 49 and 16 to the
    // very end in the second.
    EXPECT_THAT(typesOf(firstOffer(pair)), ElementsAre(43, 51, 10, 13, 50, 11, 35, 0, 49, 16));
    EXPECT_THAT(typesOf(retried), ElementsAre(43, 51, 10, 13, 50, 0, 49, 16, 11, 35));
    EXPECT_THAT(typesOf(listsOf<TLSV13EncryptedExtensions>(pair.client).at(0)), ElementsAre(10, 0, 16));
    EXPECT_THAT(typesOf(listsOf<TLSV13CertificateRequest>(pair.client).at(0)), ElementsAre(13, 50, 47));

    // The client's order picks the group, the server's the protocol.
    EXPECT_EQ(pair.client.get(ZEL_TLS_EXTN_SUPPORTED_GROUP_USED), kP256);
    // The server's first choice, spdy/3, was not offered by the client, so its second wins over
    // h2, which the client put first.
    EXPECT_EQ(pair.client.get(ZEL_SSL_EXTN_SELECTED_ALPN_PROTOCOL), "http/1.1");
    EXPECT_EQ(pair.server.get(ZEL_SSL_EXTN_SELECTED_ALPN_PROTOCOL), "http/1.1");
    EXPECT_EQ(pair.client.get(ZEL_TLS_EXTN_SUPPORTED_GROUPS_PEER), concat(kP384, ",", kP256));
    EXPECT_EQ(pair.server.get(ZEL_TLS_EXTN_SUPPORTED_GROUPS_PEER), concat(kX25519, ",", kP256, ",", kP384));
    // Nothing here sets this on the server, so the value has to come from the client's hello.
    EXPECT_EQ(pair.server.get(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE), ZEL_TRUE);
}

TEST_F(Tls13Extensions, TheNameAndTheSchemesChooseTheKeyAndARetryKeepsIt) {
    nameKeys();
    clients.set(ZEL_TLS_EXTN_SIG_SCHEME_CERT_SELECT_ALL);
    // KNOWN.test against the listed known.test shows that letter case does not matter to the
    // match. The retry case has to reach the same key by way of a second hello.
    const struct {
        const char* name;
        bool retry;
        const Identity& expected;
    } cases[] = {{"KNOWN.test", false, ec}, {"known.test", true, ec}, {"other.test", false, fallback}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ConnectionPair pair(clients, servers);
        pair.client.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated(test.name));
        // An empty key share gives the server nothing to agree a key with, so it has to answer
        // with a HelloRetryRequest.
        pair.client.set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE, test.retry);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.client.peerCertificate(), test.expected.certificate);
        // Comparing addresses works because both are references to one shared object.
        if (&test.expected == &fallback) continue;
        EXPECT_EQ(pair.client.get(ZEL_SSL_EXTN_SERVERNAME), terminated(test.name));
        EXPECT_EQ(pair.server.get(ZEL_SSL_EXTN_SERVERNAME), terminated(test.name));
    }
}

TEST_F(Tls13Extensions, CandidateKeysAreTriedAgainstTheClientsSchemes) {
    // The one scheme left needs an RSA key. "ec" cannot sign with it and "missing" is not in the
    // store, but neither ends the search, so the third label is taken.
    clients.set(ZEL_TLS_EXTN_SIG_SCHEME, "ZEL_TLS_SIG_SCHEME_RSA_PSS_RSAE_SHA256")
        .set(ZEL_TLS_EXTN_SIG_SCHEME_CERT_SELECT_ALL);
    ConnectionPair suited(clients, servers);
    suited.server.set(ZEL_KEYRING_LABEL_EX, "ec,missing,rsa,default");
    ASSERT_EQ(suited.handshake(), kSuccess);
    EXPECT_EQ(suited.client.peerCertificate(), rsa.certificate);

    // Both labels now name EC keys, P-256 and P-384, so the list runs out and the server gives up.
    ConnectionPair unsuited(clients, servers);
    unsuited.server.set(ZEL_KEYRING_LABEL_EX, "ec,default");
    EXPECT_EQ(unsuited.handshake().server, ZEL_ERROR_UNSUPPORTED);
    EXPECT_EQ(unsuited.server.alertSent(), toWire(Alert::HandshakeFailure));
}

TEST_F(Tls13Extensions, ACandidateKeyCertifiedWithARetiredHashIsPassedOver) {
    // This key is of the same kind as "ec", so the hash behind its certificate is what sets it
    // apart. It is listed first, where it would be chosen if nothing ruled it out.
    const Identity retired = sharedRoot().issue({.key = KeyKind::P256, .hash = "SHA224"});
    servers.store(TestStore().addKey("ec", ec).addKey("retired", retired, false));
    ConnectionPair pair(clients, servers);
    pair.server.set(ZEL_KEYRING_LABEL_EX, "retired,ec");
    ASSERT_EQ(pair.handshake(), kSuccess);
    EXPECT_EQ(pair.client.peerCertificate(), ec.certificate);
}

TEST_F(Tls13Extensions, ACriticalNameMustBeKnown) {
    // The servers have no name list here, so the name goes unacknowledged. It is the client,
    // having called the name critical, that ends the handshake.
    ConnectionPair unacknowledged(clients, servers);
    unacknowledged.client.set(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_REQUEST, terminated("other.test"));
    EXPECT_EQ(unacknowledged.handshake().client, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(unacknowledged.client.alertSent(), toWire(Alert::HandshakeFailure));

    // Now the server's list is critical and the client's request is not, so the failure is the
    // server's and the client learns of it from the alert.
    ConnectionPair refused(clients, servers);
    refused.server.set(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_LIST, terminated("known.test") + terminated("ec"));
    refused.client.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("other.test"));
    EXPECT_EQ(refused.handshake().server, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(refused.client.alertReceived(), toWire(Alert::UnrecognizedName));
}

TEST_F(Tls13Extensions, AResumedSessionsNameIsAcknowledgedOnlyWhenItWasSentAgain) {
    clients.set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    servers.set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE)
        .set(ZEL_SSL_EXTN_SERVERNAME_LIST, terminated("known.test") + terminated("default"));
    int connections = 0;
    for (const bool sendName : {true, false, true}) {
        ConnectionPair pair(clients, servers);
        pair.client.set(ZEL_PEER_ID, "server");
        // A critical name makes the client fail when it is not acknowledged, so success in the
        // first and third connections proves that it was, also while resuming. The second sends no
        // name and must succeed without one.
        if (sendName) pair.client.set(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_REQUEST, terminated("known.test"));
        ASSERT_EQ(pair.handshake(), kSuccess) << "connection " << connections;
        // Tickets follow the handshake, so the client has to read once before the next connection
        // can resume.
        ASSERT_TRUE(pair.exchange());
        EXPECT_EQ(pair.client.resumed(), connections++ > 0);
    }
}

TEST_F(Tls13Extensions, PaddingFillsAHelloAndStaysAheadOfTheTicket) {
    clients.set(ZEL_SSL_EXTN_PADDING_ENABLE).set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    // These tickets are short enough to leave room for padding.
    servers.set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE).set(ZEL_SSL_EXTN_SESSIONTICKET_FORWARDSECRECY);
    for (const bool resuming : {false, true}) {
        ConnectionPair pair(clients, servers);
        pair.client.set(ZEL_PEER_ID, "server").set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated(std::string(100, 'a')));
        ASSERT_EQ(pair.handshake(), kSuccess);
        ASSERT_TRUE(pair.exchange());
        EXPECT_EQ(pair.client.resumed(), resuming);
        EXPECT_EQ(pair.toServer.message(HandshakeType::ClientHello).size(), 512u + 4);
        // The extension with the ticket, 41, has to be the last one in a TLS 1.3 ClientHello, so
        // the padding, 21, goes right before it. The parentheses keep the commas in the braces
        // from splitting the macro's arguments.
        EXPECT_EQ(typesOf(firstOffer(pair)),
                  resuming ? (std::vector{43, 51, 10, 13, 0, 45, 21, 41}) : (std::vector{43, 51, 10, 13, 0, 21}));
    }
}

TEST_F(Tls13Extensions, Tls12AlgorithmsFollowTheSchemesWhenThatVersionIsOffered) {
    clients.versions(ProtocolMask::of(Protocol::Tls12, Protocol::Tls13))
        .set(ZEL_TLS_EXTN_SIG_SCHEME, "ZEL_TLS_SIG_SCHEME_ECDSA_SECP384R1_SHA384,ZEL_TLS_SIG_SCHEME_RSA_PKCS1_SHA256")
        .set(ZEL_SSL_EXTN_SIGALG, "ZEL_TLS_SIGALG_RSA_WITH_SHA256,ZEL_TLS_SIGALG_RSA_WITH_SHA1");
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    const auto offer =
        firstOffer(pair).find(ExtensionType::SignatureAlgorithms)->as<TLSV13Extension_Signature_Schemes>();
    // The schemes come first, in their own order. Of the TLS 1.2 algorithms, RSA with SHA-256 is
    // already there as 0x0401 and is not repeated, so RSA with SHA-1 is the one added, as 0x0201.
    EXPECT_THAT(offer.supported_signature_algorithms, ElementsAre(0x0503, 0x0401, 0x0201));
}

}  // namespace
}  // namespace zel::test
