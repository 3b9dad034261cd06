// Key exchange and certificates between two of our own ends.

#include <gmock/gmock.h>

#include <functional>

#include "environment/chain_entries.h"
#include "platform/base/text.h"
#include "support/connection_pair.h"
#include "support/hellos.h"
#include "support/peer.h"
#include "support/suites.h"
#include "tls12/key_exchange/key_agreement.h"
#include "tls12/key_exchange/named_groups.h"
#include "tls12/key_exchange/signatures.h"
#include "wire/tls12/key_exchange.h"

namespace zel::test {
namespace {

using enum HandshakeType;
using namespace zelsslProtocolDissector;
using testing::StartsWith;

// Runs a handshake on a pair that is gone when the call returns, so it suits checks of the outcome
// alone. Tests that look at messages, alerts or attributes afterwards keep a ConnectionPair of
// their own.
Outcome handshake(SuiteEnds& ends) {
    return ConnectionPair(ends.clients, ends.servers).handshake();
}

// Counts matching messages in one direction: pass toServer for what the client sent and toClient
// for what the server sent.
bool wasSent(const Pipe& pipe, HandshakeType type) {
    return std::ranges::count(pipe.messages(), type, &Message::type) != 0;
}

// Crosses the four versions with the suite table and skips the pairs that a suite does not allow.
// The trace names version and suite, since the assertions alone would not tell which round failed.
TEST(KeyExchange, EverySuiteOfEveryVersionWorks) {
    for (const Protocol version : {Protocol::Ssl3, Protocol::Tls10, Protocol::Tls11, Protocol::Tls12}) {
        for (const SuiteInfo& suite : suiteTable()) {
            if (!suite.allowed.has(version)) continue;
            SCOPED_TRACE(concat(nameOf(version), ' ', suite.name));
            SuiteEnds ends(suite.name, version);
            ConnectionPair pair(ends.clients, ends.servers);
            // A failed ASSERT leaves the whole test, so the first suite that cannot connect hides
            // the ones after it. The checks below need a finished handshake and let the loop go on
            // when they fail.
            ASSERT_EQ(pair.handshake(), kSuccess);
            EXPECT_TRUE(pair.exchange());
            EXPECT_EQ(pair.client.suite(), suite.name);
        }
    }
}

TEST(KeyExchange, DefaultSignatureListsSufficeForEcdhe) {
    Environment clients, servers;
    for (Environment* end : {&clients.client(), &servers.server()}) {
        end->set(ZEL_PROTOCOL_TLSV12).set(ZEL_SSLV2HELLO_ENABLE, ZEL_FALSE).suites(Protocol::Tls12, kEcdheSuite);
    }
    ConnectionPair pair(clients, servers);
    pair.client.set(ZEL_PROTOCOL_SSLV2, ZEL_PROTOCOL_SSLV2_OFF);
    EXPECT_EQ(pair.handshake(), kSuccess);
    EXPECT_EQ(pair.client.suite(), kEcdheSuite);
    // The handshake succeeded although the client named no signature pairs, so the server had to
    // sign its ServerKeyExchange with a default.
    // ServerSignsWithSha1ForAClientThatSentNoSignatureAlgorithms checks which one that is.
    EXPECT_FALSE(helloExtension(pair.toServer, ExtensionType::SignatureAlgorithms));
}

TEST(KeyExchange, Export40SuitesShareATemporaryKeyAndSsl3SendsItsCiphertextBare) {
    // A 512-bit RSA key yields a ciphertext of 64 bytes. TLS puts a two-byte length before it,
    // which makes 66, while SSL 3.0 sends the 64 bytes alone.
    for (const auto& [version, size] : {std::pair(Protocol::Ssl3, 64U), std::pair(Protocol::Tls10, 66U)}) {
        SuiteEnds ends("TLS_RSA_EXPORT_WITH_RC4_40_MD5", version);
        std::set<std::string> moduli;
        for (int round = 0; round < 2; ++round) {
            // The pair is new in each round but the ends are not, so a key seen in both rounds
            // must outlive a single connection.
            ConnectionPair pair(ends.clients, ends.servers);
            ASSERT_EQ(pair.handshake(), kSuccess);
            // The message starts with a two-byte length and the 64-byte modulus, and each byte
            // takes two hex digits: 2 * (2 + 64) = 132 characters. The rest has to be cut off,
            // because the signature covers the randoms of the connection and differs even when the
            // key is the same.
            moduli.insert(toHex(pair.toClient.message(ServerKeyExchange)).substr(0, 2 * (2 + 64)));
            EXPECT_EQ(pair.toServer.message(ClientKeyExchange).size(), size);
        }
        // One matcher means exactly one element, so both rounds must have inserted the same
        // modulus. 0040 is its length, 64 bytes or 512 bits.
        EXPECT_THAT(moduli, testing::ElementsAre(StartsWith("0040")));
    }
}

TEST(KeyExchange, PreSharedKeyMessages) {
    // On the wire the label follows its two-byte length. 000A is ten, so kPskLabel has to stay ten
    // bytes long for these checks to match.
    const std::string label = "000A" + toHex(asBytes(kPskLabel));
    SuiteEnds unlabelled("TLS_PSK_WITH_AES_128_CCM");
    ConnectionPair bare(unlabelled.clients, unlabelled.servers);
    EXPECT_EQ(bare.handshake(), kSuccess);
    // With plain PSK and no label the server has nothing to tell, so it leaves the message out.
    // The client must still send its own, which is then just the zero length of an empty label.
    EXPECT_FALSE(wasSent(bare.toClient, ServerKeyExchange));
    EXPECT_EQ(toHex(bare.toServer.message(ClientKeyExchange)), "0000");

    SuiteEnds labelled("TLS_DHE_PSK_WITH_AES_128_CCM");
    labelled.set(ZEL_SSL_PRE_SHARED_KEY_LABEL, kPskLabel);
    ConnectionPair dhe(labelled.clients, labelled.servers);
    EXPECT_EQ(dhe.handshake(), kSuccess);
    // After the label comes the two-byte length of the first Diffie-Hellman value: 0100 is 256
    // bytes, the prime from the server here and the public value from the client below.
    EXPECT_THAT(toHex(dhe.toClient.message(ServerKeyExchange)), StartsWith(label + "0100"));
    EXPECT_THAT(toHex(dhe.toServer.message(ClientKeyExchange)), StartsWith(label + "0100"));

    SuiteEnds elliptic("TLS_ECDHE_PSK_WITH_AES_128_GCM_SHA256");
    elliptic.set(ZEL_SSL_PRE_SHARED_KEY_LABEL, kPskLabel);
    ConnectionPair ecdhe(elliptic.clients, elliptic.servers);
    EXPECT_EQ(ecdhe.handshake(), kSuccess);
    // MatchesRegex has to match the whole message. 03 is a named curve, 0017 is secp256r1, 41 is a
    // length of 65 bytes, and 04 starts an uncompressed point whose two coordinates take 64 bytes,
    // or 128 digits. The label is not at the front here, and four zero bytes end the message.
    EXPECT_THAT(toHex(ecdhe.toClient.message(ServerKeyExchange)), testing::MatchesRegex("0300174104.{128}00000000"));
    // The client's message is the point with its one-byte length and nothing else, although a
    // label is set.
    EXPECT_THAT(toHex(ecdhe.toServer.message(ClientKeyExchange)), testing::MatchesRegex("4104.{128}"));
}

TEST(KeyExchange, PreSharedKeysMustExistAndAgree) {
    for (const char* suite :
         {"TLS_PSK_WITH_AES_128_CCM", "TLS_DHE_PSK_WITH_AES_128_CCM", "TLS_ECDHE_PSK_WITH_AES_128_GCM_SHA256"}) {
        SuiteEnds different(suite);
        // Replaces the client's store by one with another key, while the server keeps its own.
        different.clients.store(TestStore().trust(sharedRoot()).addPreSharedKey(Bytes(16, 7)));
        ConnectionPair mismatch(different.clients, different.servers);
        mismatch.handshake();
        // Neither end can see from the key exchange that the keys differ. Each derives its own
        // record keys, and the mismatch shows when the server cannot verify the client's first
        // protected record, so the alert is about a MAC and not about the key.
        EXPECT_EQ(mismatch.server.alertSent(), toWire(Alert::BadRecordMac)) << suite;

        SuiteEnds missing(suite);
        ConnectionPair pair(missing.clients.client(), missing.servers);
        EXPECT_NE(pair.handshake().client, ZEL_OK) << suite;
        // A client without a key has no secret to compute, so it must stop before its
        // ClientKeyExchange and not send one that cannot work.
        EXPECT_FALSE(wasSent(pair.toServer, ClientKeyExchange));
    }
}

TEST(KeyExchange, OnlyDheSecretsLoseTheirLeadingZeros) {
    // Stands in for a real key pair: it ignores the peer's value and returns a fixed secret with
    // two leading zero bytes, which real keys would produce only by rare chance.
    struct FixedKey : EphemeralKey {
        ByteView publicValue() const override { return {}; }
        SecretBytes agree(ByteView) const override { return {0, 0, 1, 0}; }
    };
    // TLS 1.2 strips leading zero bytes from a Diffie-Hellman secret before deriving keys: 00 00
    // 01 00 becomes 01 00, and the zero at the end stays. An ECDH secret keeps the full length of
    // its field. Mixing the two up would break only the few handshakes whose secret happens to
    // start with a zero.
    EXPECT_EQ(toHex(agreeOnSecret(KeyExchange::DheRsa, FixedKey(), {})), "0100");
    EXPECT_EQ(toHex(agreeOnSecret(KeyExchange::DhePsk, FixedKey(), {})), "0100");
    EXPECT_EQ(toHex(agreeOnSecret(KeyExchange::EcdheRsa, FixedKey(), {})), "00000100");
}

TEST(KeyExchange, ClientRefusesASmallDhPrime) {
    SuiteEnds ends(kDheSuite);
    ends.servers.store(TestStore().addKey("server", sharedIdentity()).addDhParameters(1024));
    // Lowers the minimum for the server alone. The client keeps its default and is the end that
    // has to refuse the 1024-bit prime.
    ends.servers.set(ZEL_SSL_DH_PARAMS_MINIMUM_BITS, 1024);
    ConnectionPair pair(ends.clients, ends.servers);
    EXPECT_EQ(pair.handshake().client, ZEL_ERROR_BAD_PEER);
    EXPECT_EQ(pair.client.alertSent(), toWire(Alert::HandshakeFailure));
}

TEST(KeyExchange, GroupSuitsTheHashOfTheSuite) {
    using enum NamedGroup;
    // Builds the client's list in the given order, so that the cases below can show where the
    // choice departs from that order.
    const auto select = [](std::initializer_list<NamedGroup> offered, PrfHash hash, bool safeCurves) {
        NamedGroups groups;
        for (const NamedGroup group : offered) groups.push_back(group);
        return TLSv12SupportedGroupSelector(groups, hash, safeCurves);
    };
    // With safe curves on, X25519 wins over Secp256r1 although it is listed second.
    EXPECT_EQ(select({Secp256r1, X25519}, PrfHash::Sha256, true), X25519);
    // With safe curves off X25519 is passed over. Secp256r1 is not offered, so the next larger
    // curve is taken, Secp384r1, even though Secp521r1 stands before it.
    EXPECT_EQ(select({X25519, Secp521r1, Secp384r1}, PrfHash::Sha256, false), Secp384r1);
    // A SHA-384 suite wants a stronger group than Secp256r1 or X25519, which leaves Secp521r1.
    EXPECT_EQ(select({Secp256r1, X25519, Secp521r1}, PrfHash::Sha384, true), Secp521r1);
    // Without a hash to match, the first group offered comes out, though the smaller Secp256r1 is
    // on the list too.
    EXPECT_EQ(select({Secp521r1, Secp256r1}, PrfHash::None, false), Secp521r1);
    // An empty list does not fail: it leaves the choice to the server, which takes X448 for
    // SHA-384 with safe curves and Secp256r1 in the plain case below.
    EXPECT_EQ(select({}, PrfHash::Sha384, true), X448);
    EXPECT_EQ(select({}, PrfHash::None, false), Secp256r1);
    // A list that holds no usable group is different from an empty one: it throws and does not
    // fall back to a group the client did not name.
    EXPECT_ANY_THROW(select({X25519}, PrfHash::Sha384, false));
}

TEST(KeyExchange, EcdsaHashIsNoLongerThanTheCurve) {
    SignatureAlgorithmPairs offered;
    // The high byte is the hash (06 SHA-512, 05 SHA-384) and the low byte the signature (01 RSA,
    // 03 ECDSA). For 512 bits 0601 is skipped as RSA and 0603 fits. For 384 bits SHA-512 is too
    // long, so 0503 is next. For 256 bits both ECDSA hashes are too long and nothing is left.
    for (const uint16_t code : {0x0601, 0x0603, 0x0503}) offered.push_back(SigAlgPair::fromWire(code));
    EXPECT_EQ(choosePair(offered, SigAlgPair::Ecdsa, 512), SigAlgPair::fromWire(0x0603));
    EXPECT_EQ(choosePair(offered, SigAlgPair::Ecdsa, 384), SigAlgPair::fromWire(0x0503));
    EXPECT_EQ(choosePair(offered, SigAlgPair::Ecdsa, 256), std::nullopt);
}

TEST(KeyExchange, DssSignsItsKeyExchangeOverSha1Only) {
    const auto choose = [](std::initializer_list<uint16_t> codes, SigAlgPair::Signature signature) {
        SignatureAlgorithmPairs offered;
        for (const uint16_t code : codes) offered.push_back(SigAlgPair::fromWire(code));
        return chooseKeyExchangePair(offered, signature, 2048);
    };
    // All three pairs are DSA (02), over SHA-256, SHA-224 and SHA-1. The last is chosen in spite
    // of its place, because the other hashes are not used with DSS here.
    EXPECT_EQ(choose({0x0402, 0x0302, 0x0202}, SigAlgPair::Dsa), SigAlgPair::fromWire(0x0202));
    // Without a SHA-1 pair there is no result, even though the client offered DSA twice.
    EXPECT_EQ(choose({0x0402, 0x0602}, SigAlgPair::Dsa), std::nullopt);
    // The limit to SHA-1 does not touch RSA: 0402 is skipped for its signature type and 0401,
    // SHA-256, is taken.
    EXPECT_EQ(choose({0x0402, 0x0401}, SigAlgPair::Rsa), SigAlgPair::fromWire(0x0401));
}

TEST(KeyExchange, ServerWithoutAFittingSignaturePairGivesUp) {
    SuiteEnds ends(kEcdsaSuite);
    // The RSA pair is of no use to an ECDSA suite, and the ECDSA pair has a 384-bit hash, too long
    // for a 256-bit key by the rule in EcdsaHashIsNoLongerThanTheCurve.
    ends.clients.set(ZEL_SSL_EXTN_SIGALG, "ZEL_TLS_SIGALG_RSA_WITH_SHA256,ZEL_TLS_SIGALG_ECDSA_WITH_SHA384");
    ConnectionPair pair(ends.clients, ends.servers);
    // The server finds this out about itself, so its own status speaks of a certificate while the
    // client is told of a handshake failure.
    EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_CERTIFICATE);
    EXPECT_EQ(pair.server.alertSent(), toWire(Alert::HandshakeFailure));
    EXPECT_EQ(pair.server.get(ZEL_LAST_VALIDATION_ERROR), ZELVAL_ERROR_INCORRECT_SIGALG);
}

/// The hello's random, after its version.
ByteView randomOf(ByteView hello) {
    // ClientHello and ServerHello both begin with the version and 32 bytes of random, so one
    // offset serves for both.
    return hello.subspan(sizeof(ProtocolVersion), 32);
}

/// The pair that the ServerKeyExchange names, in hex, if openssl finds it signed by the server's certificate.
std::string verifiedServerKeyExchangePair(const ConnectionPair& pair, const Identity& server, const char* digest) {
    const Bytes body = pair.toClient.message(ServerKeyExchange);
    zelsslData in(body);
    // Looks at the first byte without moving the reader. An elliptic curve message starts with the
    // curve type, 3 for a named curve, and a Diffie-Hellman one with the high byte of the prime's
    // length, which is 1 for 2048 bits. A prime of 768 to 1023 bytes would start with 3 as well
    // and be misread.
    if (decodeWire<ECCurveType>(body) == ECCurveType::NamedCurve) {
        // The parameters themselves are not used. Reading them moves the offset to their end,
        // where the signature begins.
        in.read<ServerECDHParams>();
    } else {
        in.read<ServerRSADHParams>();
    }
    const Bytes hello = pair.toServer.message(ClientHello);
    const Bytes reply = pair.toClient.message(ServerHello);
    // The signature covers the client's random, the server's random and the parameters exactly as
    // sent, in that order. This has to come before the signature is read, or the offset would take
    // it in too.
    const Bytes data = encodeWire(randomOf(hello), randomOf(reply), ByteView(body).first(in.getOffset()));
    const auto signature = in.read<TLSV12DigitallySignedStruct>();
    // The verify option of openssl dgst takes a public key and not a certificate, so the key is
    // extracted first.
    const std::string key = runCommand(concat("openssl x509 -noout -pubkey -in ", server.certificateFile()));
    const std::string verdict =
        runCommand(concat("openssl dgst -", digest, " -verify ", writeTemporaryFile(asBytes(key)), " -signature ",
                          writeTemporaryFile(signature.signature), ' ', writeTemporaryFile(data)));
    // On failure the output of openssl is returned in place of the pair. It cannot equal a hex
    // code, so the caller's comparison fails and prints the reason.
    if (verdict != "Verified OK\n") return verdict;
    return toHex(encodeWire(signature.algorithm));
}

TEST(KeyExchange, ServerSignsWithSha1ForAClientThatSentNoSignatureAlgorithms) {
    // 0201 is SHA-1 with RSA and 0203 is SHA-1 with ECDSA, the defaults that TLS 1.2 lays down for
    // a client that sends no list.
    for (const auto& [suite, pair] :
         {std::pair(kEcdheSuite, "0201"), std::pair(kDheSuite, "0201"), std::pair(kEcdsaSuite, "0203")}) {
        SCOPED_TRACE(suite);
        SuiteEnds ends(suite);
        ends.clients.set(ZEL_SSL_EXTN_SIGALG_SELECT_ALL, ZEL_FALSE);
        ConnectionPair connection(ends.clients, ends.servers);
        ASSERT_EQ(connection.handshake(), kSuccess);
        // Checks the premise: if the client did send its list, the pair below would prove nothing
        // about the default.
        EXPECT_FALSE(helloExtension(connection.toServer, ExtensionType::SignatureAlgorithms));
        // The digest is given to openssl separately, so this checks both the pair that the message
        // names and the hash that was really signed.
        EXPECT_EQ(verifiedServerKeyExchangePair(connection, identityFor(*findSuite(suite)), "sha1"), pair);
    }
}

TEST(KeyExchange, ModesAndListsWithoutSha1RefuseAClientThatSentNoSignatureAlgorithms) {
    // Declared before the table because the Suite B entry captures it by reference.
    const Identity suiteBRoot = makeRoot({.key = KeyKind::P256, .hash = "SHA256"});
    // Each entry leaves the server without SHA-1, by a mode or by a list of its own. As the client
    // sends no list, SHA-1 is what the server would have to use, and it must give up instead of
    // choosing a pair that the client never named.
    const std::tuple<const char*, const char*, std::function<void(SuiteEnds&)>> servers[] = {
        {"SP 800-131A", kEcdheSuite, [](SuiteEnds& ends) { ends.servers.set(ZEL_NIST_SP800_131A_MODE, ZEL_TRUE); }},
        {"FIPS", kEcdheSuite,
         [](SuiteEnds& ends) { ends.servers.set(ZEL_SSL_FIPS_MODE_PROCESSING, ZEL_SSL_FIPS_MODE_PROCESSING_ON); }},
        {"Suite B", kEcdsaSuite,
         [&](SuiteEnds& ends) {
             // This entry replaces the chain on both ends, so that all its keys are P-256 and its
             // signatures SHA-256, as the mode demands. The refusal then comes from the missing
             // pair and not from the certificates.
             ends.clients.client(suiteBRoot);
             ends.servers.server(suiteBRoot.issue({.key = KeyKind::P256, .hash = "SHA256"}));
             ends.servers.set(ZEL_SSL_SUITEB_128BIT_MODE_PROCESSING, ZEL_TRUE);
         }},
        {"a list of its own", kEcdheSuite,
         [](SuiteEnds& ends) { ends.servers.set(ZEL_SSL_EXTN_SIGALG, "ZEL_TLS_SIGALG_RSA_WITH_SHA256"); }},
    };
    for (const auto& [what, suite, configure] : servers) {
        SCOPED_TRACE(what);
        SuiteEnds ends(suite);
        ends.clients.set(ZEL_SSL_EXTN_SIGALG_SELECT_ALL, ZEL_FALSE);
        configure(ends);
        ConnectionPair pair(ends.clients, ends.servers);
        EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_CERTIFICATE);
        EXPECT_EQ(pair.server.alertSent(), toWire(Alert::HandshakeFailure));
        EXPECT_EQ(pair.server.get(ZEL_LAST_VALIDATION_ERROR), ZELVAL_ERROR_INCORRECT_SIGALG);
    }
}

TEST(ClientAuthentication, WorksInEveryVersionWithAndWithoutACertificate) {
    for (const Protocol version : {Protocol::Ssl3, Protocol::Tls10, Protocol::Tls11, Protocol::Tls12}) {
        SCOPED_TRACE(nameOf(version));
        SuiteEnds ends(kRsaSuite, version);
        ends.authenticateClient();
        ConnectionPair with(ends.clients, ends.servers);
        EXPECT_EQ(with.handshake(), kSuccess);
        // The server must end up with the very certificate that the client presented, not just
        // with a successful handshake.
        EXPECT_EQ(with.server.peerCertificate(), sharedIdentity().certificate);

        SuiteEnds anonymous(kRsaSuite, version);
        // The server asks for a certificate but goes on without one, as the working exchange at
        // the end shows.
        anonymous.servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
        ConnectionPair without(anonymous.clients, anonymous.servers);
        without.handshake();
        // A TLS client that has no certificate answers with an empty Certificate message. SSL 3.0
        // has no such form and uses an alert instead, so no message of that type is seen.
        EXPECT_EQ(wasSent(without.toServer, Certificate), version != Protocol::Ssl3);
        // Without a certificate there is no key to prove, so this message must be absent in every
        // version.
        EXPECT_FALSE(wasSent(without.toServer, CertificateVerify));
        EXPECT_TRUE(without.exchange());
    }
}

TEST(ClientAuthentication, RequestNamesTypesPairsAndAuthorities) {
    SuiteEnds old(kRsaSuite, Protocol::Tls11);
    old.authenticateClient().servers.set(ZEL_CERTREQ_DNLIST_ENABLE, ZEL_FALSE);
    ConnectionPair first(old.clients, old.servers);
    EXPECT_EQ(first.handshake(), kSuccess);
    // One certificate type, 01 for RSA signing, then 0000 for an empty list of authorities because
    // the names are switched off. TLS 1.1 has no signature pairs between the two.
    EXPECT_EQ(toHex(first.toClient.message(CertificateRequest)), "01010000");

    SuiteEnds ends;
    ends.authenticateClient();
    ends.servers.set(ZEL_SSL_EXTN_SIGALG, "ZEL_TLS_SIGALG_RSA_WITH_SHA384,ZEL_TLS_SIGALG_RSA_WITH_SHA256");
    ConnectionPair second(ends.clients, ends.servers);
    EXPECT_EQ(second.handshake(), kSuccess);
    const std::string request = toHex(second.toClient.message(CertificateRequest));
    // Three types follow the count 03: RSA 01, DSS 02 and ECDSA 40. 0004 is the length of the
    // pairs in bytes, and 0501 and 0401 are SHA-384 and SHA-256 with RSA, in the order of the
    // server's setting.
    EXPECT_THAT(request, StartsWith("03010240000405010401"));
    EXPECT_THAT(request, testing::HasSubstr(toHex(sharedRoot().parsed()->subject().der())));
    // The client signs with the first pair of the request, 0501. 0100 is the length of the
    // signature, 256 bytes, as from a 2048-bit RSA key.
    EXPECT_THAT(toHex(second.toServer.message(CertificateVerify)), StartsWith("05010100"));
}

TEST(Certificates, RootOrAllIssuersCanBeLeftOut) {
    const Identity leaf = sharedRoot().issueCa().issue();
    // Returns how many certificates the server sent. The outcome of the handshake is not looked
    // at, because the message is already recorded by the time the client judges it.
    const auto sent = [&](const std::function<void(Environment&)>& configure) {
        SuiteEnds ends;
        configure(ends.servers.server(leaf));
        ConnectionPair pair(ends.clients, ends.servers);
        pair.handshake();
        const Bytes body = pair.toClient.message(Certificate);
        // Skips the length of the whole list, so that the split starts at the first entry.
        return splitChainEntries(ByteView(body).subspan(kCertificateLengthSize)).size();
    };
    // The full chain is leaf, issuing CA and root. Without the root two are left, and without any
    // issuers just the leaf.
    EXPECT_EQ(sent([](Environment&) {}), 3U);
    EXPECT_EQ(sent([](Environment& server) { server.set(ZEL_CERTIFICATEMESSAGE_NOROOT); }), 2U);
    EXPECT_EQ(sent([](Environment& server) { server.set(ZEL_USER_ENVPTR, "ZEL_CERTIFICATEMESSAGE_NOCHAIN"); }), 1U);
}

/// A server chain that passes by default, and a setting under which one end refuses it.
struct ChainRule {
    const char* name;
    // A function and not a value, so each certificate is made when its rule runs.
    std::function<Identity()> identity;
    std::function<void(Environment&)> tighten;
    // What the refusing client reports as its last validation error. It is 0 for the rules that
    // refuse without setting one.
    int validationError;
    /// The status of a server with that setting; 0 if it is for receivers only.
    int senderStatus;
    // An ECDHE suite needs a certificate that can sign. The rule about encryption replaces it with
    // an RSA suite, where the client encrypts to the certificate's key.
    const char* suite = kEcdheSuite;
};

TEST(Certificates, OptionalRulesRefuseOwnAndPeerChains) {
    const auto usage = [](const char* bits) {
        // The inner function copies the pointer, not the text, so the bits must be string literals
        // or live as long as the rule.
        return [=] { return sharedRoot().issue({.extensions = {{"keyUsage", bits}}}); };
    };
    const auto on = [](zel_enum_id id) { return [=](Environment& environment) { environment.set(id); }; };
    // The two key usage rules mirror each other: each certificate has just the usage that its
    // suite does not need. The last rule sends leaf, CA and root, three certificates against a
    // limit of two, and expects the sender to succeed because its limit counts for received
    // chains.
    const ChainRule rules[] = {
        {"cannot sign", usage("keyEncipherment"), on(ZEL_STRICT_EE_KEYUSAGE_CHECK), 0, ZEL_ERROR_NO_CERTIFICATE},
        {"cannot encrypt", usage("digitalSignature"), on(ZEL_STRICT_EE_KEYUSAGE_CHECK), 0, ZEL_ERROR_NO_CERTIFICATE,
         kRsaSuite},
        {"small issuer key", [] { return sharedRoot().issueCa({.key = KeyKind::Rsa1024}).issue(); },
         [](Environment& environment) { environment.set(ZEL_MIN_RSA_KEY_SIZE, 2048); }, ZELVAL_ERROR_INCORRECT_KEYSIZE,
         ZEL_ERROR_UNUSABLE_CERTIFICATE},
        {"issuer signed with MD5", [] { return sharedRoot().issueCa({.hash = "MD5"}).issue(); },
         [](Environment& environment) { environment.set(ZEL_STRICT_SIGALG); }, ZELVAL_ERROR_INCORRECT_CURVE,
         ZEL_ERROR_CERTIFICATE_INVALIDSIGALG},
        {"too long", [] { return sharedRoot().issueCa().issue(); },
         [](Environment& environment) { environment.set(ZEL_VALIDATION_MAX_CHAIN_LEN, 2); }, 0, 0},
    };
    for (const ChainRule& rule : rules) {
        SCOPED_TRACE(rule.name);
        const Identity identity = rule.identity();
        SuiteEnds lax(rule.suite);
        SuiteEnds strict(rule.suite);
        lax.servers.server(identity);
        rule.tighten(strict.clients);
        rule.tighten(strict.servers.server(identity));
        // The baseline: without the setting the same chain must pass, or the refusals below could
        // have another cause.
        EXPECT_EQ(handshake(lax), kSuccess);

        // One strict end at a time. First the client refuses what a lax server sends, then a
        // strict server judges its own chain before a lax client.
        ConnectionPair received(strict.clients, lax.servers);
        EXPECT_EQ(received.handshake().client, ZEL_ERROR_BAD_CERT);
        EXPECT_EQ(received.client.alertSent(), toWire(Alert::BadCertificate));
        EXPECT_EQ(received.client.get(ZEL_LAST_VALIDATION_ERROR), rule.validationError);
        EXPECT_EQ(ConnectionPair(lax.clients, strict.servers).handshake().server, rule.senderStatus);
    }
}

TEST(Certificates, PssAndSha3SignaturesNeedTheirSwitchOnBothSides) {
    const std::pair<CertificateSpec, zel_enum_id> cases[] = {{{.signWithPss = true}, ZEL_ALLOW_RSASSAPSS_CERTIFICATES},
                                                             {{.hash = "SHA3-256"}, ZEL_ALLOW_SHA3_CERTIFICATES}};
    for (const auto& [spec, allow] : cases) {
        const Identity identity = sharedRoot().issue(spec);
        SuiteEnds off;
        SuiteEnds on;
        off.servers.server(identity);
        // Sets the switch on both ends, so that pairing them crosswise below leaves it off at
        // exactly one end.
        on.set(allow).servers.server(identity);
        EXPECT_EQ(handshake(on), kSuccess);
        // A server without the switch refuses to use its own certificate, so the failure is its
        // own and the client's switch does not help.
        EXPECT_EQ(ConnectionPair(on.clients, off.servers).handshake().server, ZEL_ERROR_CERTIFICATE_INVALIDSIGALG);
        EXPECT_EQ(ConnectionPair(off.clients, on.servers).handshake().client, ZEL_ERROR_BAD_CERT);
    }
}

TEST(Certificates, EnablingTls13RefusesSha224InOlderVersionsToo) {
    SuiteEnds ends;
    ends.servers.server(sharedRoot().issue({.hash = "SHA224"}));
    SuiteEnds modern;
    modern.clients.versions(ProtocolMask::of(Protocol::Tls12, Protocol::Tls13));
    // Shows that SHA-224 passes with the ordinary client, so the refusal below comes from adding
    // TLS 1.3 to the client's versions.
    EXPECT_EQ(handshake(ends), kSuccess);
    ConnectionPair pair(modern.clients, ends.servers);
    // Without the client's list the server sends any certificate.
    pair.toServer.onMessage = removingExtension(ExtensionType::SignatureAlgorithms);
    EXPECT_EQ(pair.handshake().client, ZEL_ERROR_BAD_CERT);
}

TEST(Certificates, ChainCheckWantsEachIssuerInOrderAndOnlyTheRootMissing) {
    const Identity issuer = sharedRoot().issueCa();
    const Identity leaf = issuer.issue();
    const auto accepts = [&](std::vector<const Identity*> chain) {
        SuiteEnds ends;
        ends.servers.server(leaf);
        // The client trusts the issuer as well as the root, so a leaf on its own could still be
        // validated. What refuses it below is the check of the chain as sent.
        ends.clients.store(TestStore().trust(sharedRoot()).trust(issuer)).set(ZEL_CHECK_PEER_CERT_CHAIN);
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toClient.onMessage = altering(Certificate, [&](Bytes& body) {
            Bytes entries;
            for (const Identity* identity : chain) appendChainEntry(entries, identity->certificate);
            // Rebuilds the message body: the entries need the three-byte length of the whole list
            // before them.
            body = encodeWire(zelsslDissector_Length3ByteVector(entries));
        });
        pair.handshake();
        // An altered Certificate makes the two ends hash different transcripts, so the handshake
        // can fail at Finished even when the chain was accepted. The client sends its
        // ClientKeyExchange after accepting the chain, so that message is the sign to look for.
        return wasSent(pair.toServer, ClientKeyExchange);
    };
    EXPECT_TRUE(accepts({&leaf, &issuer, &sharedRoot()}));
    // The root may be left out, since the client has it already. The two refusals below lack the
    // issuer or have it after the root.
    EXPECT_TRUE(accepts({&leaf, &issuer}));
    EXPECT_FALSE(accepts({&leaf}));
    EXPECT_FALSE(accepts({&leaf, &sharedRoot(), &issuer}));
}

TEST(Certificates, SignatureAlgorithmsAreCheckedAfterAnEventDrivenValidationToo) {
    SuiteEnds ends;
    ends.servers.server(sharedRoot().issue({.hash = "SHA384"}));
    ends.set(ZEL_USE_IO_EVENTS_HANDSHAKE);
    // The client validates through events and lists SHA-256 alone, while the leaf is signed with
    // SHA-384. The check against the list must still run when validation finishes outside the
    // handshake call.
    ends.clients.set(ZEL_USE_VALIDATION_EVENTS).set(ZEL_SSL_EXTN_SIGALG, "ZEL_TLS_SIGALG_RSA_WITH_SHA256");
    ConnectionPair pair(ends.clients, ends.servers);
    pair.toServer.onMessage = removingExtension(ExtensionType::SignatureAlgorithms);
    EXPECT_EQ(pair.handshake().client, ZEL_ERROR_BAD_CERT);
    EXPECT_EQ(pair.client.alertSent(), toWire(Alert::BadCertificate));
    // This code is what the client reports here for a signature algorithm outside its list,
    // although its name speaks of a curve.
    EXPECT_EQ(pair.client.get(ZEL_LAST_VALIDATION_ERROR), ZELVAL_ERROR_INCORRECT_CURVE);
}

TEST(Certificates, SignatureAlgorithmsAreCheckedOnceTheChainIsStoredEvenIfItFailedLaterChecks) {
    struct Case {
        const char* what;
        Identity leaf;
        std::function<void(Environment&)> tighten;
        int validationError;
    };
    // Each leaf is signed with SHA-1, which the client's list does not have, and has a second
    // defect. For the small key and the wrong usage the signature check has the last word and
    // replaces the earlier verdict: a small key alone would give ZELVAL_ERROR_INCORRECT_KEYSIZE,
    // as in OptionalRulesRefuseOwnAndPeerChains.
    const Case cases[] = {
        // An untrusted chain is never stored, so the validator's verdict stands.
        {"untrusted", makeRoot().issue({.hash = "SHA1"}), [](Environment&) {}, ZELVAL_ERROR_NO_CHAIN_BUILT},
        {"small key", sharedRoot().issue({.key = KeyKind::Rsa1024, .hash = "SHA1"}),
         [](Environment& client) { client.set(ZEL_MIN_RSA_KEY_SIZE, 2048); }, ZELVAL_ERROR_INCORRECT_CURVE},
        {"cannot sign", sharedRoot().issue({.hash = "SHA1", .extensions = {{"keyUsage", "keyEncipherment"}}}),
         [](Environment& client) { client.set(ZEL_STRICT_EE_KEYUSAGE_CHECK); }, ZELVAL_ERROR_INCORRECT_CURVE},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SuiteEnds ends;
        ends.servers.server(test.leaf);
        ends.clients.set(ZEL_SSL_EXTN_SIGALG, "ZEL_TLS_SIGALG_RSA_WITH_SHA256");
        test.tighten(ends.clients);
        ConnectionPair pair(ends.clients, ends.servers);
        // Without the client's list the server sends any certificate.
        pair.toServer.onMessage = removingExtension(ExtensionType::SignatureAlgorithms);
        EXPECT_EQ(pair.handshake().client, ZEL_ERROR_BAD_CERT);
        EXPECT_EQ(pair.client.alertSent(), toWire(Alert::BadCertificate));
        EXPECT_EQ(pair.client.get(ZEL_LAST_VALIDATION_ERROR), test.validationError);
    }
}

TEST(Certificates, SuiteB192RefusesAPeerOnP256) {
    const Identity root = makeRoot({.key = KeyKind::P384, .hash = "SHA384"});
    for (const auto& [key, status] :
         {std::pair(KeyKind::P384, +ZEL_OK), std::pair(KeyKind::P256, +ZEL_ERROR_BAD_CERT)}) {
        Environment clients, servers;
        clients.client(root).only(Protocol::Tls12).set(ZEL_SSL_SUITEB_192BIT_MODE_PROCESSING);
        // The server is not put into the Suite B mode, so it is willing to present a P-256
        // certificate and the client has to be the one that refuses.
        servers.server(root.issue({.key = key, .hash = "SHA384"})).only(Protocol::Tls12);
        servers.suites(Protocol::Tls12, "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384");
        ConnectionPair pair(clients, servers);
        // The extension goes only in the P-256 case, where the client's list could keep the server
        // from sending its certificate. In the P-384 case the hello must stay untouched, because a
        // change in transit would make the transcripts differ and the handshake could not end with
        // ZEL_OK.
        pair.toServer.onMessage =
            key == KeyKind::P256 ? removingExtension(ExtensionType::SignatureAlgorithms) : nullptr;
        EXPECT_EQ(pair.handshake().client, status);
        // Two bytes of list with one group, 0018 for secp384r1: the mode narrows the hello as well
        // as the certificates.
        EXPECT_EQ(helloExtension(pair.toServer, ExtensionType::SupportedGroups), "00020018");
    }
}

TEST(KeyExchange, ClientOffersTheGroupsOfItsModes) {
    const Identity root = makeRoot({.key = KeyKind::P256, .hash = "SHA256"});
    // The first two bytes are the length of the list and each group takes two more. 0006 covers
    // secp256r1, secp384r1 and secp521r1 (0017 to 0019). The safe curves add X25519 (001D) at the
    // front and X448 (001E) at the end, which makes ten bytes, 000A. Suite B at 128 bits keeps the
    // first two curves.
    const std::pair<std::optional<zel_enum_id>, const char*> kCases[] = {
        {std::nullopt, "0006001700180019"},
        {ZEL_TLSV12_SAFE_CURVES_ENABLE, "000A001D001700180019001E"},
        {ZEL_SSL_SUITEB_128BIT_MODE_PROCESSING, "000400170018"},
    };
    for (const auto& [mode, groups] : kCases) {
        Environment clients, servers;
        clients.client(root).only(Protocol::Tls12);
        if (mode) clients.set(*mode);
        servers.server(root.issue({.key = KeyKind::P256, .hash = "SHA256"})).only(Protocol::Tls12);
        ConnectionPair pair(clients, servers);
        // The outcome does not matter here, since the groups are in the ClientHello, the first
        // message sent.
        pair.handshake();
        EXPECT_EQ(helloExtension(pair.toServer, ExtensionType::SupportedGroups), groups);
    }
}

}  // namespace
}  // namespace zel::test
