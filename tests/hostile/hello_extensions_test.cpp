// Malformed, unasked-for and unacceptable hello extensions, up to TLS 1.2.

#include "platform/base/text.h"
#include "support/connection_pair.h"
#include "support/hellos.h"
#include "support/suites.h"
#include "wire/tls12/hello.h"

namespace zel::test {
namespace {

using enum ExtensionType;
using enum Alert;

struct BadExtension {
    ExtensionType type;
    const char* data;
    Alert alert;
    int status = ZEL_ERROR_BAD_MESSAGE;
    size_t copies = 1;
};

TEST(HostileExtensions, ServerRefusesBadOffers) {
    const BadExtension offers[] = {
        {ServerName, "00", DecodeError},
        {ServerName, "0004 01 0001 61", DecodeError},
        {ServerName, "0003 00 0000", DecodeError},
        {ServerName, "0004 00 0002 61", DecodeError},
        {ServerName, "0040 00 0020 61", DecodeError},
        {ServerName, "0040", DecodeError},
        {MaxFragmentLength, "0200", DecodeError},
        {MaxFragmentLength, "00", IllegalParameter},
        {MaxFragmentLength, "05", IllegalParameter},
        {TrustedCaKeys, "04", DecodeError},
        {TrustedCaKeys, "01 0014 00", DecodeError},
        {SupportedGroups, "0002 00", DecodeError},
        {SupportedGroups, "0000", HandshakeFailure},
        {EcPointFormats, "", DecodeError},
        {EcPointFormats, "00", HandshakeFailure},
        {SignatureAlgorithms, "00", DecodeError},
        {SignatureAlgorithms, "0004 0401", DecodeError},
        {SignatureAlgorithms, "0002 0101", HandshakeFailure, ZEL_ERROR_CERTIFICATE_INVALIDSIGALG},
        {Alpn, "0005 02 6832", DecodeError},
        {Alpn, "0003 02 4832", NoApplicationProtocol},
        {Alpn, "0000", NoApplicationProtocol},
        {NextProtocolNegotiation, "00", DecodeError},
        {Padding, "0001", DecodeError},
        {LongTermSupport, "00", DecodeError},
        {ExtendedRandom, "01", DecodeError},
        {RenegotiationInfo, "", DecodeError},
        {RenegotiationInfo, "02 01", DecodeError},
        {RenegotiationInfo, "01 01", HandshakeFailure},
        // One type twice, also where the offer is one that could be answered.
        {ExtendedMasterSecret, "", IllegalParameter, ZEL_ERROR_BAD_MESSAGE, 2},
        {NextProtocolNegotiation, "", IllegalParameter, ZEL_ERROR_BAD_MESSAGE, 6000},
    };
    SuiteEnds ends;
    ends.servers.set(ZEL_SSL_EXTN_ALPN, "h2").set(ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION, "http/1.1");
    for (const BadExtension& offer : offers) {
        SCOPED_TRACE(concat(offer.type, ": ", offer.data));
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toServer.onMessage = replacingExtension(offer.type, offer.data, offer.copies);
        EXPECT_EQ(pair.handshake().server, offer.status);
        EXPECT_EQ(pair.server.alertSent(), toWire(offer.alert));
    }
}

void expectRefusedReplies(SuiteEnds& ends, const std::vector<BadExtension>& replies) {
    for (const BadExtension& reply : replies) {
        SCOPED_TRACE(concat(reply.type, ": ", reply.data));
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toClient.onMessage = replacingExtension(reply.type, reply.data, reply.copies);
        EXPECT_EQ(pair.handshake().client, reply.status);
        EXPECT_EQ(pair.client.alertSent(), toWire(reply.alert));
    }
}

TEST(HostileExtensions, ClientRefusesRepliesThatItDidNotAskFor) {
    std::vector<BadExtension> replies = {{KeyShare, "", IllegalParameter},
                                         {SupportedVersions, "0303", IllegalParameter}};
    for (const ExtensionType type :
         {ServerName, MaxFragmentLength, SignatureAlgorithms, Alpn, EncryptThenMac, ExtendedMasterSecret,
          LongTermSupport, SessionTicket, ExtendedRandom, NextProtocolNegotiation}) {
        replies.push_back({type, "", UnsupportedExtension});
    }
    SuiteEnds current;
    expectRefusedReplies(current, replies);
    SuiteEnds older(kRsaSuite, Protocol::Tls11);
    expectRefusedReplies(older, {{TrustedCaKeys, "", IllegalParameter}, {SupportedVersions, "", IllegalParameter}});
}

TEST(HostileExtensions, ClientRefusesMalformedReplies) {
    SuiteEnds ends;
    ends.clients.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("host"))
        .set(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE, 512)
        .set(ZEL_SSL_EXTN_EXTENDEDRANDOM_SIZE, 4)
        .set(ZEL_SSL_EXTN_ALPN, "h2")
        .set(ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION, "spdy/3")
        .set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE)
        .set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE)
        .set(ZEL_SSL_EXTN_LONG_TERM_SUPPORT)
        .set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
    std::vector<BadExtension> replies = {
        {MaxFragmentLength, "", DecodeError},
        {MaxFragmentLength, "05", IllegalParameter},
        {ExtendedRandom, "0102", IllegalParameter},
        {EcPointFormats, "00", HandshakeFailure},
        {NextProtocolNegotiation, "05", DecodeError},
        {RenegotiationInfo, "01 01", HandshakeFailure},
        {ExtendedMasterSecret, "", IllegalParameter, ZEL_ERROR_BAD_MESSAGE, 2},
    };
    for (const ExtensionType type : {ServerName, TrustedCaKeys, Alpn, EncryptThenMac, ExtendedMasterSecret,
                                     LongTermSupport, SessionTicket, ExtendedRandom}) {
        replies.push_back({type, "00", DecodeError});
    }
    expectRefusedReplies(ends, replies);
}

TEST(HostileExtensions, ServerFindsARepeatAmongManyTypes) {
    // Forty types nobody knows, and then perhaps one of them again: from the first, from the last few, or none.
    constexpr uint16_t kFirstUnknown = 0xFA00;
    constexpr size_t kDistinct = 40;
    for (const std::optional<size_t> repeated : {std::optional<size_t>(), std::optional<size_t>(0),
                                                 std::optional<size_t>(31), std::optional<size_t>(kDistinct - 1)}) {
        SCOPED_TRACE(repeated ? concat("repeats ", *repeated) : std::string("no repeat"));
        SuiteEnds ends;
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toServer.onMessage = altering(HandshakeType::ClientHello, [&](Bytes& body) {
            auto hello = decodeWire<zelsslProtocolDissector::SSLV3ClientHello>(body);
            for (size_t i = 0; i < kDistinct; ++i)
                hello.extensions.push_back({ExtensionType{static_cast<uint16_t>(kFirstUnknown + i)}, {}});
            if (repeated)
                hello.extensions.push_back({ExtensionType{static_cast<uint16_t>(kFirstUnknown + *repeated)}, {}});
            body = encodeWire(hello);
        });
        // A hello that passes fails only at the client's Finished, which covers the hello that the client sent.
        EXPECT_EQ(pair.handshake().server, repeated ? ZEL_ERROR_BAD_MESSAGE : ZEL_ERROR_BAD_PEER);
        EXPECT_EQ(pair.server.alertSent(), toWire(repeated ? IllegalParameter : HandshakeFailure));
    }
}

TEST(HostileExtensions, BlockMustHoldWholeExtensions) {
    // Both hellos end in their block, and have none here before one is appended.
    for (const char* block : {"0000", "0003 FF01 00", "0005 FF01 0002 00", "0007 FF01 0001 00 0000"}) {
        for (const bool toServer : {true, false}) {
            SuiteEnds ends(kRsaSuite, Protocol::Tls11);
            ends.set(ZEL_EXTENDED_RENEGOTIATION_INDICATION_ENABLE, ZEL_FALSE);
            // Or else the search for supported_versions would stumble first.
            ends.servers.set(ZEL_TLS_EXTN_SUPPORTEDVERSION_SERVER_ENABLE, ZEL_FALSE);
            ConnectionPair pair(ends.clients, ends.servers);
            const auto addBlock = [&](Bytes& hello) { append(hello, fromHex(block)); };
            if (toServer) pair.toServer.onMessage = altering(HandshakeType::ClientHello, addBlock);
            if (!toServer) pair.toClient.onMessage = altering(HandshakeType::ServerHello, addBlock);
            const Outcome outcome = pair.handshake();
            EXPECT_EQ(toServer ? outcome.server : outcome.client, ZEL_ERROR_BAD_MESSAGE) << block;
            EXPECT_EQ((toServer ? pair.server : pair.client).alertSent(), toWire(DecodeError)) << block;
        }
    }
}

TEST(HostileExtensions, SearchForSupportedVersionsReadsNoFurtherThanItMust) {
    constexpr int kNoAlert = -1;
    const struct {
        const char* block;
        int status;
        int alert;
    } hellos[] = {
        // The search gives up where the block or the list of versions is broken, and sends no alert.
        {"0003 FF01 00", ZEL_ERROR_ASN, kNoAlert},
        {"0008 FF01 0001 00 002B 00", ZEL_ERROR_ASN, kNoAlert},
        {"00", ZEL_ERROR_ASN, kNoAlert},
        {"0005 002B 0001 03", ZEL_ERROR_UNKNOWN_ERROR, kNoAlert},
        // What it passes is left to the hello's handler.
        {"0000", ZEL_ERROR_BAD_MESSAGE, toWire(DecodeError)},
        {"0005 FF01 0001 00 00", ZEL_ERROR_BAD_PEER, kNoAlert},
    };
    for (const auto& hello : hellos) {
        SuiteEnds ends(kRsaSuite, Protocol::Tls11);
        ends.set(ZEL_EXTENDED_RENEGOTIATION_INDICATION_ENABLE, ZEL_FALSE);
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toServer.onMessage =
            altering(HandshakeType::ClientHello, [&](Bytes& body) { append(body, fromHex(hello.block)); });
        EXPECT_EQ(pair.handshake().server, hello.status) << hello.block;
        EXPECT_EQ(pair.server.alertSent(), hello.alert) << hello.block;
    }
}

}  // namespace
}  // namespace zel::test
