/*
 * Runs TLS 1.3 handshakes in which an end holds a classical identity and an ML-DSA one, and checks
 * what each side accepts, reports and refuses. A test builds an Ends, which fills a client and a
 * server environment, then adjusts the session type or events and makes a ConnectionPair from the
 * two. Settings have to be made before the handshake, on the environment or on the socket. In a
 * pair, index 0 is the classical identity and index 1 the ML-DSA one, and the order carries
 * through to the key labels.
 */
#include <gmock/gmock.h>

#include "platform/base/text.h"
#include "platform/crypto/digest.h"
#include "support/tls13_ends.h"
#include "tls13/crypto/signature_schemes.h"
#include "wire/tls13/messages.h"

namespace zel::test {
namespace {

using namespace zelsslTLS13;
using Keys = std::vector<Identity>;

// Ends gives its servers this type, so a test that wants optional or no client authentication has
// to override it before the handshake.
constexpr int kRequiring = ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL;

/// A classical identity, and the ML-DSA one that belongs to it.
Keys pairUnder(const Identity& issuer, KeyKind classical = KeyKind::P256) {
    // The second identity is issued to match the first, so halves of two calls cannot be mixed:
    // own[0] beside other[1] is refused below for unrelated serial numbers.
    const auto [first, second] = issuer.issuePair({.key = classical});
    return {first, second};
}

/// Two environments in the mode. Each has one label for each of its identities; an empty one is not in the store.
struct Ends {
    Ends(const Keys& clientKeys, const Keys& serverKeys, const Identity& root = sharedRoot()) {
        equip(clients, clientKeys, root);
        equip(servers, serverKeys, root);
        servers.set(ZEL_SESSION_TYPE, kRequiring);
    }

    // Labels are set in the order of the keys, so the position in Keys decides which identity
    // comes first. With no keys, no label is set at all.
    static void equip(Environment& environment, const Keys& keys, const Identity& root) {
        TestStore store;
        store.trust(root);
        for (size_t i = 0; i < keys.size(); ++i) {
            // The label below is set even when the key is skipped. That lets a test name a
            // certificate that the store cannot supply, as Keys(2) does twice.
            if (!keys[i].certificate.empty()) store.addKey(concat("key", i), keys[i], false);
            environment.set(ZEL_KEYRING_LABEL_EX, concat("key", i));
        }
        environment.store(store).only(Protocol::Tls13).set(ZEL_PQCDEMO_ENABLE);
    }

    void setOnBoth(zel_enum_id id) {
        clients.set(id);
        servers.set(id);
    }

    Environment clients;
    Environment servers;
};

TEST(PostQuantumAuthentication, EachDirectionHasItsOwnForm) {
    const Keys ec = pairUnder(sharedRoot()), rsa = pairUnder(sharedRoot(), KeyKind::Rsa2048);
    // The ML-DSA identity is issued first here and the P-384 one to match it, so the reference
    // between them runs the other way. The client still lists the classical one first.
    const auto [dilithium, referring] = sharedRoot().issuePair({.key = KeyKind::MlDsa87}, {.key = KeyKind::P384});
    struct Case {
        const char* what;
        Keys client, server;
        bool fellBack, usedDilithium;
    };
    // An end without exactly two labels makes fellBack true, and an end with exactly two makes
    // usedDilithium true. One label against two therefore gives true and true, but one against
    // three gives true and false, because three labels do not count as a pair.
    const Case cases[] = {
        {"two each", ec, rsa, false, true},
        {"the classical serial refers", {referring, dilithium}, ec, false, true},
        {"one each", {ec[0]}, {rsa[0]}, true, false},
        {"one on the client", {ec[0]}, rsa, true, true},
        {"one on the server", rsa, {ec[0]}, true, true},
        {"three", {ec[0]}, {rsa[0], rsa[1], ec[0]}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ends ends(c.client, c.server);
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_TRUE(pair.exchange());
        // Index 0 is classical in every case, so the certificate reported for the peer stays the
        // classical one even when an ML-DSA chain was used too.
        EXPECT_EQ(pair.client.peerCertificate(), c.server[0].certificate);
        EXPECT_EQ(pair.server.peerCertificate(), c.client[0].certificate);
        // The flags describe the connection and not one end: both sockets must report the same
        // values, even where only one of them had two labels.
        for (Socket* socket : {&pair.client, &pair.server}) {
            EXPECT_TRUE(socket->get(ZEL_PQCDEMO_NEGOTIATED));
            EXPECT_FALSE(socket->get(ZEL_PQCDEMO_FALLBACK));
            EXPECT_EQ(socket->get(ZEL_PQCDEMO_CERTFALLBACK), c.fellBack);
            EXPECT_EQ(socket->get(ZEL_PQCDEMO_PQCCERTNEGOTIATED), c.usedDilithium);
        }
    }
}

// Rebuilds from the client's transcript what each of the server's two signatures covers. The
// client has no keys and is not asked for any, so the only CertificateVerify to find is the
// server's.
TEST(PostQuantumAuthentication, TheSecondSignatureCoversTheFirst) {
    const Keys keys = pairUnder(sharedRoot());
    Ends ends({}, keys);
    ConnectionPair pair(ends.clients, ends.servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION));
    ASSERT_EQ(pair.handshake(), kSuccess);

    const auto messages = splitMessages(asBytes(pair.client.get(ZEL_HANDSHAKE_TRANSCRIPT)));
    const auto verify = std::ranges::find(messages, HandshakeType::CertificateVerify, &Message::type);
    const auto halves = decodeWire<TLSV13PQCCertificateVerify>(verify->body);
    // Hashes from the given message up to, but not including, the CertificateVerify. The starting
    // point is the only difference between what the two halves sign.
    const auto contentFrom = [&](auto first) {
        Digest digest(defaultAlgorithmFactory(), HashAlgorithm::Sha384);
        std::for_each(first, verify, [&](const Message& message) { digest.update(message.encode()); });
        return certificateVerifyContent(true, digest.finish());
    };
    // The ML-DSA half stands at the front of the transcript as the body of a MessageHash message.
    // Starting at begin() therefore takes it into the classical signature, while begin() + 1
    // leaves it out of the content that it signs itself.
    EXPECT_EQ(messages.front().type, HandshakeType::MessageHash);
    EXPECT_EQ(messages.front().body, encodeWire(halves.pqc));
    // The code point does not tell the algorithm: the same signature is verified below with
    // kMlDsaSignature.
    EXPECT_EQ(halves.pqc.algorithm, 0x0804);
    EXPECT_TRUE(keys[1].parsed()->publicKey()->verify(kMlDsaSignature, contentFrom(messages.begin() + 1),
                                                      halves.pqc.signature));
    EXPECT_TRUE(keys[0].parsed()->publicKey()->verify({SignatureKind::Ecdsa, HashAlgorithm::Sha256},
                                                      contentFrom(messages.begin()), halves.classical.signature));
}

TEST(PostQuantumAuthentication, RefusesAPeerThatDoesNotProveOnePairOfKeys) {
    const Keys own = pairUnder(sharedRoot()), other = pairUnder(sharedRoot());
    const Keys rsa = pairUnder(sharedRoot(), KeyKind::Rsa2048);
    const Keys untrusted = pairUnder(makeRoot({.key = KeyKind::P256}));
    // Joins one identity's certificate to another's private key. The identity is taken by value,
    // so the original pair stays usable in the other cases.
    const auto stolen = [](Identity identity, const Identity& keyHolder) {
        identity.privateKey = keyHolder.privateKey;
        return identity;
    };
    // Both halves are issued together, so the serial number still refers and only the subject
    // differs.
    const auto renamed = sharedRoot().issuePair({.subject = "CN=other", .key = KeyKind::P256});
    const Bytes digest = toBytes(own[1].parsed()->serialNumber());
    // Reuses the serial number of own[1] under an intermediate CA of the same root. The chain
    // still leads to a trusted root, so the issuer is what is left to object to, and the status is
    // ZEL_ERROR_BAD_PEER rather than ZEL_ERROR_BAD_CERT.
    const Identity reissued =
        sharedRoot().issueCa({.key = KeyKind::P256}).issue({.key = KeyKind::MlDsa87, .serialNumber = digest});

    struct Case {
        const char* what;
        Keys keys;
        int status = ZEL_ERROR_BAD_PEER;
        Alert alert = Alert::DecryptError;
    };
    // The halves in the two untrusted cases do not belong together either, yet ZEL_ERROR_BAD_CERT
    // is expected: a chain that fails validation is reported ahead of a mismatch. In the RSA case
    // the certificate is RSA but the private key is the ML-DSA one, so one key makes both
    // signatures.
    const Case cases[] = {
        {"without the Dilithium key", {own[0], stolen(own[1], other[1])}},
        {"without the classical key", {stolen(own[0], other[0]), own[1]}},
        {"the Dilithium key signs both halves", {stolen(rsa[0], rsa[1]), rsa[1]}},
        {"unrelated serial numbers", {own[0], other[1]}},
        {"different subjects", {renamed.first, renamed.second}},
        {"different issuers", {own[0], reissued}},
        {"an untrusted first chain", {own[0], untrusted[1]}, ZEL_ERROR_BAD_CERT, Alert::BadCertificate},
        {"an untrusted second chain", {untrusted[0], own[1]}, ZEL_ERROR_BAD_CERT, Alert::BadCertificate},
        {"a chain beside an empty one", {{}, own[1]}, ZEL_ERROR_NO_CERTIFICATE, Alert::BadCertificate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ends ends(c.keys, own);
        // Client authentication is optional here, so a client with no certificate would get
        // through. A bad pair must still fail the handshake and not be treated as an absent one.
        ConnectionPair pair(ends.clients, ends.servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH));
        EXPECT_EQ(pair.handshake().server, c.status);
        EXPECT_EQ(pair.server.alertSent(), toWire(c.alert));
    }

    // A single stolen key takes the classical path: the status is the same as for a pair, but
    // alertSent() is -1, which is no alert's wire value, where the pairs above give DecryptError.
    Ends single({stolen(own[0], other[0])}, own);
    ConnectionPair pair(single.clients, single.servers);
    EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_PEER);
    EXPECT_EQ(pair.server.alertSent(), -1);
}

TEST(PostQuantumAuthentication, TwoEmptyChainsAreNoCertificate) {
    Ends ends(Keys(2), pairUnder(sharedRoot()));
    // Both pairs are made while the servers still require a certificate. The second is relaxed on
    // its own socket, so the first keeps the strict type.
    ConnectionPair required(ends.clients, ends.servers), optional(ends.clients, ends.servers);
    optional.server.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
    EXPECT_EQ(required.handshake().server, ZEL_ERROR_NO_CERTIFICATE);
    EXPECT_EQ(optional.handshake(), kSuccess);
    EXPECT_EQ(optional.server.peerCertificate(), Bytes());
}

TEST(PostQuantumAuthentication, AKeyPassesOverSchemesThatItCannotSignUnder) {
    // The P-256 key has to pass over two RSA entries to reach the third. The ML-DSA key cannot
    // sign under the first, RSA-PSS with SHA-384, but can under the second, as the
    // DilithiumSchemes test shows.
    Ends ends({}, pairUnder(sharedRoot()));
    ends.clients.set(ZEL_TLS_EXTN_SIG_SCHEME,
                     "ZEL_TLS_SIG_SCHEME_RSA_PSS_RSAE_SHA384,ZEL_TLS_SIG_SCHEME_RSA_PSS_RSAE_SHA256,"
                     "ZEL_TLS_SIG_SCHEME_ECDSA_SECP256R1_SHA256,ZEL_TLS_SIG_SCHEME_RSA_PKCS1_SHA256");
    ConnectionPair pair(ends.clients, ends.servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION));
    EXPECT_EQ(pair.handshake(), kSuccess);
}

TEST(PostQuantumAuthentication, ADilithiumIssuerServesInTheModeAlone) {
    const Identity root = makeRoot({.key = KeyKind::MlDsa87});
    const Keys keys = pairUnder(root);
    Ends ends(keys, keys, root);
    EXPECT_EQ(ConnectionPair(ends.clients, ends.servers).handshake(), kSuccess);

    // The servers are the same as in the handshake that succeeded. Only the client changes, to one
    // that trusts the root but does not enable the mode.
    Environment ordinary;
    ConnectionPair pair(ordinary.client(root).only(Protocol::Tls13), ends.servers);
    EXPECT_NE(pair.handshake().server, ZEL_OK);
    EXPECT_EQ(pair.server.alertSent(), toWire(Alert::BadCertificate));
}

TEST(PostQuantumAuthentication, WithEventsEachChainIsValidatedOnce) {
    const Keys keys = pairUnder(sharedRoot());
    Ends ends(keys, keys);
    ends.setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE);
    ends.setOnBoth(ZEL_USE_VALIDATION_EVENTS);
    ConnectionPair pair(ends.clients, ends.servers);
    // The mode adds a retry, so each end sends two flights before it has chains to validate: two
    // hellos from the client, then the retry request and the full flight from the server.
    for (Socket* socket : {&pair.client, &pair.server, &pair.client, &pair.server}) {
        EXPECT_EQ(socket->init(), ZEL_EVENT_IO_WANT_READ);
    }
    // The client goes first because its last flight brings the server's chains to validate. Each
    // end takes five calls: two for each of its two chains, then one that finishes. A chain
    // validated twice would upset this sequence.
    for (Socket* socket : {&pair.client, &pair.server}) {
        for (int chain = 0; chain < 2; ++chain) {
            EXPECT_EQ(socket->init(), ZEL_EVENT_WANT_VALIDATE);
            EXPECT_EQ(socket->init(), ZEL_EVENT_WANT_HANDSHAKE);
        }
        EXPECT_EQ(socket->init(), ZEL_OK);
    }
}

TEST(PostQuantumAuthentication, WorksAfterTheHandshakeAndResumes) {
    const Keys keys = pairUnder(sharedRoot());
    // The environments are made once, outside the loop, because the second connection resumes from
    // what the first left there. Sockets are new in each round.
    Ends ends(keys, pairUnder(sharedRoot()));
    ends.servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION);
    ends.setOnBoth(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE);
    ends.setOnBoth(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    for (const bool resumed : {false, true}) {
        ConnectionPair pair(ends.clients, ends.servers);
        pair.client.set(ZEL_PEER_ID, "server");
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.server.resumed(), resumed);
        EXPECT_TRUE(pair.server.get(ZEL_PQCDEMO_NEGOTIATED));
        // The server did not ask for a certificate in the handshake, so the client's pair is
        // proved only now. ZEL_OK covers just the request; the outcome is read after the exchanges
        // that follow. The resumed round expects the same proof again.
        EXPECT_EQ(pair.server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
        EXPECT_TRUE(pair.exchange());
        EXPECT_TRUE(pair.exchange());
        EXPECT_EQ(pair.server.peerCertificate(), keys[0].certificate);
        EXPECT_TRUE(pair.server.get(ZEL_PQCDEMO_PQCCERTNEGOTIATED));
    }
}

}  // namespace
}  // namespace zel::test
