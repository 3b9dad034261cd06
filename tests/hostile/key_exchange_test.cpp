// Forged, degenerate and truncated certificate and key-exchange messages, up to TLS 1.2.

#include <gmock/gmock.h>

#include "platform/base/text.h"
#include "platform/base/trace.h"
#include "support/connection_pair.h"
#include "support/hellos.h"
#include "support/suites.h"
#include "tls12/key_exchange/rsa_premaster.h"
#include "wire/tls12/key_exchange.h"

namespace zel::test {
namespace {

using enum HandshakeType;
using Change = std::function<void(Bytes&)>;

constexpr int kNoAlert = -1;
constexpr int kHandshakeFailure = toWire(Alert::HandshakeFailure);
constexpr int kBadCertificate = toWire(Alert::BadCertificate);
constexpr char kExportSuite[] = "TLS_RSA_EXPORT_WITH_RC4_40_MD5";
// Their ServerKeyExchange is not signed, so a change reaches the checks of its values.
constexpr char kEcdhePskSuite[] = "TLS_ECDHE_PSK_WITH_AES_128_GCM_SHA256";
constexpr char kDhePskSuite[] = "TLS_DHE_PSK_WITH_AES_128_CCM";

void flipLast(Bytes& body) {
    body.back() ^= 1;
}

Change flipping(size_t offset) {
    return [=](Bytes& body) { body.at(offset) ^= 1; };
}

Change cutting(size_t count) {
    return [=](Bytes& body) { body.resize(body.size() - count); };
}

Change replacedBy(const std::string& hex) {
    return [=](Bytes& body) { body = fromHex(hex); };
}

struct Tampering {
    const char* what;
    const char* suite;
    HandshakeType type;
    Change change;
    int status;
    int alert;
    Protocol version = Protocol::Tls12;
};

enum class Victim { Client, Server };

void expectRefused(Victim victim, const std::vector<Tampering>& cases) {
    for (const Tampering& tampering : cases) {
        SCOPED_TRACE(tampering.what);
        SuiteEnds ends(tampering.suite, tampering.version);
        if (tampering.type == CertificateRequest || tampering.type == CertificateVerify) ends.authenticateClient();
        ConnectionPair pair(ends.clients, ends.servers);
        (victim == Victim::Client ? pair.toClient : pair.toServer).onMessage =
            altering(tampering.type, tampering.change);
        const Outcome outcome = pair.handshake();
        EXPECT_EQ(victim == Victim::Client ? outcome.client : outcome.server, tampering.status);
        EXPECT_EQ((victim == Victim::Client ? pair.client : pair.server).alertSent(), tampering.alert);
    }
}

TEST(HostileServer, ForgedOrMissingSignature) {
    constexpr size_t kEcdheSignature = 4 + 65;
    const Change withoutSignature = [](Bytes& body) { body.resize(kEcdheSignature); };
    const Change emptySignature = [](Bytes& body) {
        body.resize(kEcdheSignature);
        append(body, fromHex("0000 0000"));
    };
    const Change md5 = [](Bytes& body) { body.at(kEcdheSignature) = 1; };
    expectRefused(
        Victim::Client,
        {{"RSA signature", kEcdheSuite, ServerKeyExchange, flipLast, ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"ECDSA signature", kEcdsaSuite, ServerKeyExchange, flipLast, ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"signed point", kEcdsaSuite, ServerKeyExchange, flipping(10), ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"signed prime", kDheSuite, ServerKeyExchange, flipping(10), ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"signed random", kEcdheSuite, ServerHello, flipping(10), ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"none", kEcdheSuite, ServerKeyExchange, withoutSignature, ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"anonymous", kEcdheSuite, ServerKeyExchange, emptySignature, ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"other hash", kEcdheSuite, ServerKeyExchange, md5, ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"export key", kExportSuite, ServerKeyExchange, flipping(10), ZEL_ERROR_BAD_CERT, kHandshakeFailure,
          Protocol::Tls10},
         {"export signature", kExportSuite, ServerKeyExchange, flipLast, ZEL_ERROR_CRYPTO, kHandshakeFailure,
          Protocol::Ssl3}});
}

/// Changes the group of a DHE_PSK ServerKeyExchange, which has an empty hint and no signature.
Change withGroup(std::function<void(zelsslProtocolDissector::ServerRSADHParams&)> change) {
    return [=](Bytes& body) {
        auto key = decodeWire<zelsslProtocolDissector::ServerRSADHParams>(ByteView(body).subspan(2));
        change(key);
        body = encodeWire(uint16_t{0}, key);
    };
}
Change withGenerator(const std::string& hex) {
    return withGroup([=](auto& key) { key.dh_g = fromHex(hex); });
}
const Change evenPrime = withGroup([](auto& key) {
    Bytes prime = key.dh_p;
    prime.back() ^= 1;
    key.dh_p = prime;
});

TEST(HostileServer, DegenerateKeyExchangeParameters) {
    const Change hugePrime = replacedBy("0000 0401 01" + std::string(2048, 'F') + "0001 02 0001 04");
    expectRefused(
        Victim::Client,
        {{"unknown curve", kEcdhePskSuite, ServerKeyExchange, flipping(1), ZEL_ERROR_BAD_MESSAGE, kHandshakeFailure},
         {"explicit curve", kEcdhePskSuite, ServerKeyExchange, flipping(0), ZEL_ERROR_BAD_MESSAGE, kHandshakeFailure},
         {"X25519 unasked", kEcdhePskSuite, ServerKeyExchange, replacedBy("03 001D 0109 00000000"),
          ZEL_ERROR_BAD_MESSAGE, kHandshakeFailure},
         {"8193 bits", kDhePskSuite, ServerKeyExchange, hugePrime, ZEL_ERROR_UNKNOWN_ERROR, kNoAlert},
         // A group that is none fails where the client makes its key, which sends no alert.
         {"generator 0", kDhePskSuite, ServerKeyExchange, withGenerator("00"), ZEL_ERROR_CRYPTO, kNoAlert},
         {"generator 1", kDhePskSuite, ServerKeyExchange, withGenerator("01"), ZEL_ERROR_CRYPTO, kNoAlert},
         {"even prime", kDhePskSuite, ServerKeyExchange, evenPrime, ZEL_ERROR_CRYPTO, kNoAlert}});
}

/// A share that is no value of its group, as the key exchange messages carry it: a point behind its length byte, or
/// a DH value (RFC 8422 section 5.11, RFC 7748 section 6, RFC 7919 section 5.1).
struct BadShare {
    const char* what;
    /// None for a finite field.
    std::optional<NamedGroup> curve;
    std::function<Bytes(Bytes prime)> value;
};

std::function<Bytes(Bytes)> fixed(const std::string& hex) {
    return [=](const Bytes&) { return fromHex(hex); };
}

std::string repeated(const std::string& hex, size_t count) {
    std::string all;
    for (size_t i = 0; i < count; ++i) all += hex;
    return all;
}

const BadShare kBadShares[] = {
    {"X25519 zero", NamedGroup::X25519, fixed("20" + repeated("00", 32))},
    {"X25519 short", NamedGroup::X25519, fixed("1F 09" + repeated("00", 30))},
    {"X448 zero", NamedGroup::X448, fixed("38" + repeated("00", 56))},
    {"X448 long", NamedGroup::X448, fixed("39 05" + repeated("00", 56))},
    {"P-256 off the curve", NamedGroup::Secp256r1, fixed("41 04" + repeated("01", 64))},
    {"P-256 compressed", NamedGroup::Secp256r1, fixed("21 02" + repeated("01", 32))},
    {"P-256 infinity", NamedGroup::Secp256r1, fixed("01 00")},
    {"P-384 off the curve", NamedGroup::Secp384r1, fixed("61 04" + repeated("01", 96))},
    {"P-521 off the curve", NamedGroup::Secp521r1, fixed("85 04" + repeated("01", 132))},
    {"DH zero", std::nullopt, fixed("00")},
    {"DH one", std::nullopt, fixed("01")},
    {"DH p - 1", std::nullopt, [](Bytes prime) { return --prime.back(), prime; }},
};

using zelsslProtocolDissector::ServerRSADHParams;

void expectBadShareRefused(int status, const Socket& refuser) {
    EXPECT_EQ(status, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(refuser.alertSent(), toWire(Alert::IllegalParameter));
}

TEST(HostileServer, KeyShareThatIsNoValueOfItsGroup) {
    for (const BadShare& share : kBadShares) {
        SCOPED_TRACE(share.what);
        // Their ServerKeyExchange is not signed.
        SuiteEnds ends(share.curve ? kEcdhePskSuite : kDhePskSuite);
        ends.set(ZEL_TLSV12_SAFE_CURVES_ENABLE);
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toClient.onMessage = altering(ServerKeyExchange, [&](Bytes& body) {
            if (share.curve) {
                body = {toWire(zelsslProtocolDissector::ECCurveType::NamedCurve)};
                append(body, encodeWire(*share.curve));
                append(body, share.value({}));
                append(body, Bytes(4));
                return;
            }
            auto key = decodeWire<ServerRSADHParams>(ByteView(body).subspan(2));
            key.dh_Ys = share.value(key.dh_p);
            body = encodeWire(uint16_t{0}, key);
        });
        expectBadShareRefused(pair.handshake().client, pair.client);
    }
}

TEST(HostileClient, KeyShareThatIsNoValueOfItsGroup) {
    for (const BadShare& share : kBadShares) {
        SCOPED_TRACE(share.what);
        SuiteEnds ends(share.curve ? kEcdheSuite : kDheSuite);
        ends.set(ZEL_TLSV12_SAFE_CURVES_ENABLE);
        ConnectionPair pair(ends.clients, ends.servers);
        // The server takes the first group that the client names.
        const MessageFilter onlyThisCurve = replacingExtension(
            ExtensionType::SupportedGroups, "0002" + toHex(encodeWire(share.curve.value_or(NamedGroup::None))));
        pair.toServer.onMessage = [&](Message message) {
            if (message.type == ClientHello && share.curve) return onlyThisCurve(message);
            if (message.type != ClientKeyExchange) return std::vector{message};
            if (share.curve) {
                message.body = share.value({});
            } else {
                const Bytes serverKey = pair.toClient.message(ServerKeyExchange);
                const Bytes prime = zelsslData(serverKey).read<ServerRSADHParams>().dh_p;
                message.body = encodeWire(zelsslDissector_Vector<2>(share.value(prime)));
            }
            return std::vector{message};
        };
        expectBadShareRefused(pair.handshake().server, pair.server);
    }
}

TEST(HostileServer, FieldsThatRunPastTheMessage) {
    expectRefused(
        Victim::Client,
        {{"no list length", kEcdheSuite, Certificate, replacedBy("0000"), ZEL_ERROR_BAD_CERT, kBadCertificate},
         {"no entry length", kEcdheSuite, Certificate, replacedBy("000002 0000"), ZEL_ERROR_BAD_CERT, kBadCertificate},
         {"long entry", kEcdheSuite, Certificate, replacedBy("000004 000002 30"), ZEL_ERROR_BAD_CERT, kBadCertificate},
         {"no curve", kEcdheSuite, ServerKeyExchange, replacedBy("0300"), ZEL_ERROR_BAD_MESSAGE, kNoAlert},
         {"signature", kEcdheSuite, ServerKeyExchange, cutting(1), ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"export", kExportSuite, ServerKeyExchange, cutting(1), ZEL_ERROR_BAD_MESSAGE, kNoAlert, Protocol::Tls10},
         {"types", kEcdheSuite, CertificateRequest, replacedBy("0501"), ZEL_ERROR_BAD_MESSAGE, kNoAlert},
         {"pairs", kEcdheSuite, CertificateRequest, replacedBy("0101 0004 0401"), ZEL_ERROR_BAD_MESSAGE, kNoAlert},
         {"authorities", kEcdheSuite, CertificateRequest, cutting(1), ZEL_ERROR_BAD_MESSAGE, kNoAlert},
         {"no RSA", kEcdheSuite, CertificateRequest, replacedBy("0140 0002 0403 0000"),
          ZEL_ERROR_UNSUPPORTED_CERTIFICATE_TYPE, toWire(Alert::UnsupportedCertificate)}});
}

TEST(HostileServer, AuthorityNamesThatDoNotParseReachNoKeyChoice) {
    static int asked;
    for (const char* authorities : {"0003 0005 30", "0001 00", "0004 0002 3001"}) {
        SCOPED_TRACE(authorities);
        asked = 0;
        SuiteEnds ends;
        ends.authenticateClient().clients.set(
            ZEL_CLIENT_CERT_CALLBACK, +[](zel_handle) { return ++asked, ZEL_OK; });
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toClient.onMessage =
            altering(CertificateRequest, replacedBy(std::string("0101 0002 0401 ") + authorities));
        EXPECT_EQ(pair.handshake().client, ZEL_ERROR_UNKNOWN_ERROR);
        EXPECT_EQ(pair.client.alertSent(), kNoAlert);
        EXPECT_EQ(asked, 0);
    }
}

TEST(HostileServer, TemporaryRsaKeyOutsideAnExportSuite) {
    SuiteEnds ends(kRsaSuite, Protocol::Tls10);
    ConnectionPair pair(ends.clients, ends.servers);
    pair.toClient.onMessage = [](Message message) -> std::vector<Message> {
        if (message.type != ServerHelloDone) return {message};
        return {{ServerKeyExchange, fromHex("0001 FF 0001 03 0000")}, message};
    };
    EXPECT_EQ(pair.handshake().client, ZEL_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(pair.client.alertSent(), kHandshakeFailure);
}

TEST(HostileClient, ForgedProofOrMalformedKeyExchange) {
    using enum Protocol;
    expectRefused(
        Victim::Server,
        {{"signature", kRsaSuite, CertificateVerify, flipLast, ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"short", kRsaSuite, CertificateVerify, cutting(1), ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"PSS", kRsaSuite, CertificateVerify, replacedBy("0804 0000"), ZEL_ERROR_BAD_PEER, kHandshakeFailure},
         {"old signature", kRsaSuite, CertificateVerify, flipLast, ZEL_ERROR_BAD_PEER, kNoAlert, Tls10},
         {"old and short", kRsaSuite, CertificateVerify, cutting(1), ZEL_ERROR_BAD_MESSAGE, kNoAlert, Ssl3},
         {"short point", kEcdheSuite, ClientKeyExchange, cutting(1), ZEL_ERROR_BAD_MESSAGE, kNoAlert},
         {"no ciphertext", kRsaSuite, ClientKeyExchange, replacedBy("00"), ZEL_ERROR_BAD_PEER, kNoAlert},
         {"short ciphertext", kRsaSuite, ClientKeyExchange, cutting(1), ZEL_ERROR_BAD_MESSAGE, kNoAlert}});
}

TEST(HostileClient, ProofThatWasMadeForAnotherHandshake) {
    for (const Protocol version : {Protocol::Ssl3, Protocol::Tls11, Protocol::Tls12}) {
        SuiteEnds ends(kRsaSuite, version);
        ends.authenticateClient();
        ConnectionPair genuine(ends.clients, ends.servers);
        ASSERT_EQ(genuine.handshake(), kSuccess);

        ConnectionPair replay(ends.clients, ends.servers);
        replay.toServer.onMessage =
            altering(CertificateVerify, [&](Bytes& body) { body = genuine.toServer.message(CertificateVerify); });
        EXPECT_EQ(replay.handshake().server, version == Protocol::Tls12 ? ZEL_ERROR_BAD_PEER : ZEL_ERROR_BAD_CERT);
        EXPECT_EQ(replay.server.alertSent(), kHandshakeFailure);
    }
}

TEST(HostileClient, CertificateThatNobodyAskedForMustBeProvedRightAfterTheKeyExchange) {
    SuiteEnds asked;
    asked.authenticateClient();
    ConnectionPair genuine(asked.clients, asked.servers);
    ASSERT_EQ(genuine.handshake(), kSuccess);
    const Message certificate{Certificate, genuine.toServer.message(Certificate)};
    const Message proof{CertificateVerify, genuine.toServer.message(CertificateVerify)};

    const struct {
        const char* what;
        bool proofFirst;
        std::optional<Message> proof;
        int status;
        int alert;
    } cases[] = {
        {"proof before the key exchange", true, proof, ZEL_ERROR_BAD_MESSAGE, toWire(Alert::UnexpectedMessage)},
        {"no proof", false, std::nullopt, ZEL_ERROR_BAD_MESSAGE, toWire(Alert::UnexpectedMessage)},
        {"proof of another handshake", false, proof, ZEL_ERROR_BAD_PEER, kHandshakeFailure},
    };
    SuiteEnds unasked;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ConnectionPair pair(unasked.clients, unasked.servers);
        pair.toServer.onMessage = [&](Message message) -> std::vector<Message> {
            if (message.type != ClientKeyExchange) return {message};
            if (!test.proof) return {certificate, message};
            return test.proofFirst ? std::vector{certificate, *test.proof, message}
                                   : std::vector{certificate, message, *test.proof};
        };
        EXPECT_EQ(pair.handshake().server, test.status);
        EXPECT_EQ(pair.server.alertSent(), test.alert);
    }
}

// Also when the chain is judged between calls, whose verdict comes back without an alert; and a failure stays.
TEST(HostilePeer, UntrustedChainInEitherRole) {
    const Identity stranger = makeRoot().issue();
    for (const int events : {ZEL_FALSE, ZEL_TRUE}) {
        SCOPED_TRACE(events);
        SuiteEnds honest;
        SuiteEnds hostile;
        honest.authenticateClient().set(ZEL_USE_IO_EVENTS_HANDSHAKE, events).set(ZEL_USE_VALIDATION_EVENTS, events);
        hostile.authenticateClient(stranger).servers.server(stranger);
        const int status = events ? ZEL_ERROR_CERT_VALIDATION : ZEL_ERROR_BAD_CERT;
        const int alert = events ? kNoAlert : kBadCertificate;

        ConnectionPair badServer(honest.clients, hostile.servers);
        EXPECT_EQ(badServer.handshake().client, status);
        EXPECT_EQ(badServer.client.alertSent(), alert);
        EXPECT_NE(badServer.client.init(), ZEL_OK);
        ConnectionPair badClient(hostile.clients, honest.servers);
        EXPECT_EQ(badClient.handshake().server, status);
        EXPECT_EQ(badClient.server.alertSent(), alert);
        EXPECT_NE(badClient.server.init(), ZEL_OK);
    }
}

/// Without encryption or MAC, the records of a second handshake can be changed like those of the first.
class HostileRenegotiation : public testing::Test {
protected:
    /// The client's status, when the first occurrence of `target` in the server's new flight becomes `replacement`.
    static int renegotiate(ConnectionPair& pair, const Bytes& target, const Bytes& replacement) {
        pair.toClient.onRecord = [=](Record record) -> std::vector<Record> {
            const auto found = std::ranges::search(record.body, target);
            if (!found.empty()) std::ranges::copy(replacement, found.begin());
            return {record};
        };
        return pair.renegotiate().client;
    }

    SuiteEnds ends{"TLS_RSA_WITH_NULL_NULL"};
};

TEST_F(HostileRenegotiation, OtherCertificateIsRefusedWhereThePeerMustStayTheSame) {
    ends.clients.set(ZEL_RENEGOTIATION_PEER_IDENTITY_CHECK);
    for (const bool changed : {false, true}) {
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        Bytes shown = sharedIdentity().certificate;
        if (changed) flipLast(shown);
        EXPECT_EQ(renegotiate(pair, sharedIdentity().certificate, shown), changed ? ZEL_ERROR_BAD_MESSAGE : ZEL_OK);
        EXPECT_EQ(pair.client.alertSent(), changed ? kHandshakeFailure : kNoAlert);
    }
}

TEST_F(HostileRenegotiation, ReplyMustNameTheLastHandshake) {
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    const Bytes header = fromHex("FF01 0019 18");
    EXPECT_EQ(renegotiate(pair, header, encodeWire(header, Bytes(24))), ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(pair.client.alertSent(), kHandshakeFailure);
}

/// Ciphertexts for the shared RSA key whose plaintext block is right but for one change.
class RsaPremaster : public testing::Test {
protected:
    static constexpr size_t kSize = 256;
    static constexpr size_t kPremaster = kSize - 48;
    static constexpr ProtocolVersion kOffered{3, 3};

    static Bytes block(const Change& change) {
        Bytes bytes(kSize, 0x55);
        bytes[0] = bytes[kPremaster - 1] = 0;
        bytes[1] = 2;
        bytes[kPremaster] = bytes[kPremaster + 1] = 3;
        change(bytes);
        return bytes;
    }
    static Bytes encrypt(const Change& change) {
        return sharedIdentity().parsed()->publicKey()->rsaPublicRaw(block(change));
    }
    static Change setting(size_t offset, uint8_t value) {
        return [=](Bytes& bytes) { bytes[offset] = value; };
    }

    static bool isTaken(const Change& change, PremasterVersionRule rule) {
        return sameBytes(
            decryptRsaPremaster(defaultAlgorithmFactory(), *sharedIdentity().key(), encrypt(change), kOffered, rule),
            ByteView(block(change)).subspan(kPremaster));
    }

    const Change unchanged = setting(0, 0);
    const std::vector<Change> faults = {
        setting(0, 1),         setting(1, 1), setting(2, 0), setting(kPremaster - 2, 0), setting(kPremaster - 1, 1),
        setting(kPremaster, 2)};
};

TEST_F(RsaPremaster, IsTakenOnlyWhenPaddingAndVersionAreRight) {
    using enum PremasterVersionRule;
    EXPECT_TRUE(isTaken(unchanged, AsInClientHello));
    EXPECT_TRUE(isTaken(setting(kPremaster + 1, 0), Ssl3OrLater));
    EXPECT_FALSE(isTaken(setting(kPremaster + 1, 0), AsInClientHello));
    for (const Change& fault : faults) EXPECT_FALSE(isTaken(fault, Ssl3OrLater));
}

TEST_F(RsaPremaster, EveryBadOneLooksLikeAGoodOneWithAnotherSecret) {
    SuiteEnds ends("TLS_RSA_WITH_AES_128_GCM_SHA256");
    ends.set(ZEL_USE_IO_EVENTS_HANDSHAKE);

    // All that can be seen of the server from the ClientKeyExchange on.
    const auto observe = [&](const Bytes& ciphertext) {
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toServer.onMessage =
            altering(ClientKeyExchange, [&](Bytes& body) { body = encodeWire(zelsslDissector_Vector<2>(ciphertext)); });
        for (Socket* socket : {&pair.client, &pair.server, &pair.client}) EXPECT_TRUE(isEvent(socket->init()));

        std::vector<std::string> seen;
        ZELTrace::setFilter(ZELTrace::kEverything, ZELTrace::kEverything);
        ZELTrace::setHook([&](const TraceRecord& record) {
            // Addresses and dumps of the wire differ from one connection to the next.
            const bool varies = record.text.find("HEX") != std::string::npos || record.text.starts_with("Handle: ");
            seen.push_back(concat(record.line, ' ', record.level, ' ', varies ? "" : record.text));
        });
        const int status = pair.server.init();
        ZELTrace::setHook({});

        EXPECT_EQ(pair.server.alertSent(), toWire(Alert::BadRecordMac));
        seen.push_back(concat(status));
        for (const Record& record : pair.toClient.records()) {
            seen.push_back(concat(record.type, ' ', record.body.size()));
        }
        return seen;
    };

    const std::vector<std::string> reference = observe(encrypt(unchanged));
    EXPECT_THAT(reference, testing::Contains(testing::HasSubstr("RcvClientKeyExchange")));
    for (const Change& fault : faults) EXPECT_EQ(observe(encrypt(fault)), reference);
    EXPECT_EQ(observe(Bytes(kSize, 0xFF)), reference);
    EXPECT_EQ(observe(Bytes(kSize, 0)), reference);
}

}  // namespace
}  // namespace zel::test
