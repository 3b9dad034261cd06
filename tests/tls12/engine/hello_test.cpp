/*
 * Runs whole handshakes between a client and a server and checks the status, the alert and
 * sometimes the trace that they end with. Many tests alter one message on its way through the
 * `onMessage` hook of a pair, which must be set before the handshake starts; small helpers find
 * the place to change by reading the lengths in the body. The trace tests also keep the altered
 * bytes, so that a decode of the whole message can be compared with what was traced. The other
 * tests vary versions, certificates and settings instead.
 */
#include <gmock/gmock.h>

#include "connection/ssl_handle.h"
#include "support/rogue_peer.h"
#include "support/traced_calls.h"
#include "support/two_environments.h"
#include "wire/tls12/display.h"

namespace zel::test {
namespace {

using enum HandshakeType;
using enum Protocol;

// Both hellos begin with two bytes of version and 32 of random, so the length byte of the session
// id is at 34 and the id itself starts at 35.
constexpr size_t kSessionIdOffset = 34;
// What `alertSent()` gives for an end that sent no alert.
constexpr int kNoAlert = -1;

/// One byte longer than a session id may be.
void lengthenSessionId(Bytes& body) {
    // `std::exchange` stores the new length and hands back the old one, so `added` is just what is
    // missing. With a limit of 32, an empty id gains 33 bytes and a full one gains a single byte.
    // The fields behind it move along intact, which leaves the id as the only thing wrong.
    constexpr uint8_t kLength = kMaxSessionIdLength + 1;
    const size_t added = kLength - std::exchange(body[kSessionIdOffset], kLength);
    body.insert(body.begin() + kSessionIdOffset + 1, added, 7);
}

TEST(Hello, TheHighestCommonVersionIsChosen) {
    const struct {
        ProtocolMask client, server;
        const char* version;
        // Whether the server random must carry the downgrade marker of TLS 1.3. Only the last row
        // has a server that speaks 1.3 and settles for 1.2.
        bool sentinel = false;
    } cases[] = {
        {ProtocolMask::of(Ssl3, Tls10, Tls11, Tls12), ProtocolMask::of(Ssl3), "SSLV3"},
        {ProtocolMask::of(Ssl3, Tls10), ProtocolMask::of(Ssl3, Tls10, Tls11, Tls12), "TLSV0"},
        {ProtocolMask::of(Tls10, Tls11, Tls12), ProtocolMask::of(Tls10, Tls11), "TLSV11"},
        {ProtocolMask::of(Tls12, Tls13), ProtocolMask::of(Tls11, Tls12), "TLSV12"},
        {ProtocolMask::of(Tls12), ProtocolMask::of(Tls12, Tls13), "TLSV12", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.version);
        Environment clients, servers;
        ConnectionPair pair(clients.client().versions(row.client), servers.server().versions(row.server));
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.client.get(ZEL_CONNECT_SEC_TYPE), row.version);
        EXPECT_EQ(pair.server.get(ZEL_CONNECT_SEC_TYPE), row.version);
        // Two bytes of version and the first 24 of the random make 26, so these are the last eight
        // bytes of the random. The marker ends in 1 when the version chosen is 1.2.
        EXPECT_EQ(asText(pair.toClient.message(ServerHello)).substr(26, 8) == "DOWNGRD\x01", row.sentinel);
        EXPECT_TRUE(pair.exchange());
    }
}

TEST(Hello, AVersionMismatchIsWordedByRole) {
    // Which end objects depends on which is older. A client that stops at 1.0 is turned away by
    // the server, while a server that stops at 1.0 leaves the refusal to the client.
    Environment old, current, oldServers, currentServers;
    ConnectionPair tooOld(old.client().only(Tls10), currentServers.server().only(Tls12));
    EXPECT_EQ(tooOld.handshake().server, ZEL_ERROR_NO_CIPHERS);
    EXPECT_EQ(tooOld.server.alertSent(), toWire(Alert::HandshakeFailure));

    ConnectionPair tooNew(current.client().only(Tls12), oldServers.server().only(Tls10));
    EXPECT_EQ(tooNew.handshake().client, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(tooNew.client.alertSent(), toWire(Alert::UnexpectedMessage));
}

TEST(Hello, ADefaultClientOpensInSsl2Format) {
    Environment clients, servers, strictServers;
    ConnectionPair pair(clients.client(), servers.server());
    ASSERT_EQ(pair.handshake(), kSuccess);
    const ByteView sent = pair.toServer.written();
    // The top bit marks a two-byte record header. The value 0x80 also means that the high bits of
    // the length are zero, so `sent[1]` alone is the length, on which the slice injected below
    // relies.
    EXPECT_EQ(sent[0], 0x80);
    // Message type 1, a ClientHello, then version 3.2, which is TLS 1.1 on the wire.
    EXPECT_THAT(toBytes(sent.subspan(2, 3)), testing::ElementsAre(1, 3, 2));
    // Skips the length of the suites in bytes 5 and 6. Then come a session id length of 0, a
    // challenge length of 16 and the first suite in three bytes, 0x0000FF, which signals secure
    // renegotiation.
    EXPECT_THAT(toBytes(sent.subspan(7, 7)), testing::ElementsAre(0, 0, 0, 16, 0, 0, 0xFF));
    EXPECT_TRUE(pair.exchange());

    // That format cannot start a renegotiation.
    pair.toServer.inject(sent.first(2 + sent[1]));
    EXPECT_EQ(pair.server.read().status, ZEL_ERROR_PROTOCOL_MISMATCH);

    ConnectionPair refused(clients, strictServers.server().set(ZEL_SSLV2HELLO_SERVER_ENABLE, ZEL_FALSE));
    EXPECT_EQ(refused.handshake().server, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(refused.server.alertSent(), toWire(Alert::UnexpectedMessage));
}

TEST(Hello, ASignalledFallbackIsRefusedWhenAskedFor) {
    // The fallback signal travels as a suite, and the two hello formats write suites differently,
    // so each is tried.
    for (const int v2Format : {ZEL_TRUE, ZEL_FALSE}) {
        Environment clients, servers, oldServers;
        clients.client().only(Tls11).set(ZEL_FALLBACK_SCSV_CLIENT).set(ZEL_SSLV2HELLO_ENABLE, v2Format);
        // This server could have spoken 1.2, so a client that claims to fall back to 1.1 is
        // refused.
        servers.server().versions(ProtocolMask::of(Tls11, Tls12)).set(ZEL_FALLBACK_SCSV_SERVER);
        ConnectionPair pair(clients, servers);
        EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_MESSAGE);
        EXPECT_EQ(pair.client.alertReceived(), toWire(Alert::InappropriateFallback));
        // The check is on here too, but 1.1 is the highest version of this server, so the same
        // signal does no harm.
        oldServers.server().only(Tls11).set(ZEL_FALLBACK_SCSV_SERVER);
        EXPECT_EQ(ConnectionPair(clients, oldServers).handshake(), kSuccess);
    }
}

TEST(Hello, MalformedHellosAreRefused) {
    // Makes a change that sets one byte, counted from the end of the session id. In a ServerHello,
    // offset 0 is the high byte of the suite and 2 the compression method; behind a 32-byte id
    // they are at 67 and 69. The inner lambda captures by value because it outlives the
    // parameters.
    const auto setAfterSessionId = [](size_t offset, uint8_t value) {
        return [=](Bytes& body) { body[kSessionIdOffset + 1 + body[kSessionIdOffset] + offset] = value; };
    };
    // The status is that of the end which receives the altered hello. The cut to 68 bytes leaves
    // half a suite when the session id has 32 bytes, as the suite then starts at 67.
    const struct {
        HandshakeType type;
        std::function<void(Bytes&)> change;
        int status;
    } cases[] = {
        {ClientHello, [](Bytes& body) { body.resize(1); }, ZEL_ERROR_BAD_MESSAGE},
        {ClientHello, [](Bytes& body) { body.resize(40); }, ZEL_ERROR_BAD_PEER},
        {ClientHello, [](Bytes& body) { body.push_back(0); }, ZEL_ERROR_BAD_PEER},
        {ClientHello, lengthenSessionId, ZEL_ERROR_BAD_PEER},
        {ServerHello, [](Bytes& body) { body.clear(); }, ZEL_ERROR_BAD_MESSAGE},
        {ServerHello, [](Bytes& body) { body.resize(68); }, ZEL_ERROR_BAD_PEER},
        {ServerHello, lengthenSessionId, ZEL_ERROR_BAD_PEER},
        {ServerHello, setAfterSessionId(0, 0x7A), ZEL_ERROR_BAD_PEER},  // A suite that was not offered
        {ServerHello, setAfterSessionId(2, 1), ZEL_ERROR_BAD_PEER},     // Likewise DEFLATE
    };
    TwoEnvironments ends;
    // With the search on, the hello cut to 40 bytes would end in ZEL_ERROR_ASN, as the next test
    // shows, and not in the status of the handler.
    ends.servers.set(ZEL_TLS_EXTN_SUPPORTEDVERSION_SERVER_ENABLE, ZEL_FALSE);
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        ConnectionPair pair(ends.clients, ends.servers);
        (row.type == ClientHello ? pair.toServer : pair.toClient).onMessage = altering(row.type, row.change);
        const Outcome outcome = pair.handshake();
        EXPECT_EQ(row.type == ClientHello ? outcome.server : outcome.client, row.status);
    }
}

// The search for supported_versions reads the ClientHello before its handler, and ends the handshake only where it
// cannot read on; what it can read is refused by the handler, as without the search.
TEST(Hello, TheSupportedVersionsSearchLeavesToTheHandlerWhatItCanRead) {
    const struct {
        std::function<void(Bytes&)> change;
        int status;
    } cases[] = {
        {lengthenSessionId, ZEL_ERROR_BAD_PEER},
        {[](Bytes& body) { body.push_back(0); }, ZEL_ERROR_BAD_PEER},
        {[](Bytes& body) { body.resize(40); }, ZEL_ERROR_ASN},
    };
    // Nothing switches the search off here, unlike in the test above; the first two rows must
    // still give the same status as there.
    TwoEnvironments ends;
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toServer.onMessage = altering(ClientHello, row.change);
        EXPECT_EQ(pair.handshake().server, row.status);
        EXPECT_EQ(pair.server.alertSent(), kNoAlert);
    }
}

/// Adds `count` to the two-byte length at `at`.
void lengthen(Bytes& body, size_t at, size_t count) {
    // A change that adds bytes uses this to keep the enclosing length in step, or to put it out of
    // step on purpose. The carry is handled: 0x00FF and 1 give 0x0100. The sum must fit in two
    // bytes.
    writeBigEndian(MutableByteView(body).subspan(at, 2), readBigEndian(ByteView(body).subspan(at, 2)) + count);
}

// Where the two-byte length of the suites of a ClientHello stands, 35 when the session id is
// empty.
size_t suitesOffset(const Bytes& body) {
    return kSessionIdOffset + 1 + body[kSessionIdOffset];
}

// Where the two-byte length of the extension block of a ClientHello stands. With an empty session
// id, four bytes of suites and one compression method, the methods start at 35 + 2 + 4 = 41 and
// the block at 41 + 1 + 1 = 43. The lengths are taken from the body unchecked, so it must be well
// formed up to there.
size_t extensionBlockOffset(const Bytes& body) {
    const size_t compression = suitesOffset(body) + 2 + readBigEndian(ByteView(body).subspan(suitesOffset(body), 2));
    return compression + 1 + body[compression];
}

// The handshake with every trace on, and what the trace holds.
std::pair<Outcome, std::string> tracedHandshake(ConnectionPair& pair) {
    Outcome outcome;
    std::string trace = traceFileOf([&] { outcome = pair.handshake(); });
    return {outcome, std::move(trace)};
}

// That the trace shows a received hello, after its heading, as a decode of the whole message would, or warns where
// such a decode fails.
template <class Whole>
void expectShownAsWholeDecode(const std::string& trace, std::string_view heading, const Bytes& received, bool decodes) {
    // Both later searches start at the heading, so that records traced before this hello cannot
    // satisfy or spoil them.
    const size_t shown = trace.find(heading);
    ASSERT_NE(shown, std::string::npos);
    const size_t warning = trace.find("Warning: Dissector Fail - possible corrupt data or attack", shown);
    EXPECT_EQ(warning == std::string::npos, decodes);
    if (decodes) {
        // Decoded only in this branch, as the other rows hold bytes that a whole decode cannot
        // read.
        EXPECT_NE(trace.find(display(decodeWire<Whole>(received)), shown), std::string::npos);
    }
}

// The server decodes a ClientHello once, and its trace shows that hello as a decode of the whole message would,
// down to the warning where such a decode fails.
TEST(Hello, TheTraceShowsAReceivedHelloAsAFullDecodeDoes) {
    const struct {
        const char* name;
        std::function<void(Bytes&)> change;
        bool decodes;
    } cases[] = {
        {"as sent", [](Bytes&) {}, true},
        {"without extensions", [](Bytes& body) { body.resize(extensionBlockOffset(body)); }, true},
        {"with an empty block",
         [](Bytes& body) {
             // Two zero bytes are a block that is present but has length 0, as opposed to the row
             // above, which has no block.
             body.resize(extensionBlockOffset(body)), append(body, Bytes{0, 0});
         },
         true},
        {"with a byte after the block", [](Bytes& body) { body.push_back(0); }, true},
        {"with half a suite",
         [](Bytes& body) {
             const size_t suites = suitesOffset(body);
             // Goes in right behind the last suite. `suites` lies before that place and still
             // points at the length, which the next line makes odd, so the last suite has one byte
             // only.
             body.insert(body.begin() + suites + 2 + readBigEndian(ByteView(body).subspan(suites, 2)), 0);
             lengthen(body, suites, 1);
         },
         false},
        {"with an extension that runs past the block",
         [](Bytes& body) {
             // An extension header that claims nine bytes and has none behind it. The block length
             // grows by the four bytes of the header, so the block itself ends with the message
             // and only the extension overruns.
             append(body, Bytes{0xFA, 0xFA, 0, 9});
             lengthen(body, extensionBlockOffset(body), 4);
         },
         false},
    };
    TwoEnvironments ends;
    // So that the hello reaches its handler however its extensions look.
    ends.servers.set(ZEL_TLS_EXTN_SUPPORTEDVERSION_SERVER_ENABLE, ZEL_FALSE);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ConnectionPair pair(ends.clients, ends.servers);
        Bytes received;
        // Keeps the bytes after the change, since the trace shows what the server received and not
        // what the client sent.
        pair.toServer.onMessage = altering(ClientHello, [&](Bytes& body) {
            row.change(body);
            received = body;
        });
        const std::string trace = tracedHandshake(pair).second;
        expectShownAsWholeDecode<zelsslProtocolDissector::SSLV3ClientHello>(trace, "V3 Client Hello: ", received,
                                                                            row.decodes);
    }
}

// Where the extension block of a ServerHello starts. The server names one suite and one method
// instead of lists, so three fixed bytes follow the session id: with 32 bytes of id the block is
// at 34 + 1 + 32 + 3 = 70.
size_t replyBlockOffset(const Bytes& body) {
    constexpr size_t kSuiteAndCompression = 3;
    return kSessionIdOffset + 1 + body[kSessionIdOffset] + kSuiteAndCompression;
}

// The client decodes a ServerHello once: what it accepts of an odd one, how it refuses the rest, and its trace,
// which shows the hello as a decode of the whole message would, down to the warning where such a decode fails.
TEST(Hello, AnOddServerHelloIsJudgedAndTracedAsAFullDecodeDoes) {
    const int kDecodeError = toWire(Alert::DecodeError);
    // Faults ahead of the block give ZEL_ERROR_BAD_PEER and no alert, faults in or after it
    // ZEL_ERROR_BAD_MESSAGE and decode_error. Being refused and being decodable are separate
    // matters: a long session id and a byte after the block both decode. A hello without
    // extensions draws no alert from the client, which ends on a closed socket instead.
    const struct {
        const char* name;
        std::function<void(Bytes&)> change;
        int status;
        int alert;
        bool decodes;
    } cases[] = {
        {"as sent", [](Bytes&) {}, ZEL_OK, kNoAlert, true},
        {"cut in the random", [](Bytes& body) { body.resize(20); }, ZEL_ERROR_BAD_PEER, kNoAlert, false},
        {"cut before the compression method", [](Bytes& body) { body.resize(replyBlockOffset(body) - 1); },
         ZEL_ERROR_BAD_PEER, kNoAlert, false},
        {"with a long session id", lengthenSessionId, ZEL_ERROR_BAD_PEER, kNoAlert, true},
        {"without extensions", [](Bytes& body) { body.resize(replyBlockOffset(body)); }, ZEL_ERROR_SOCKET_CLOSED,
         kNoAlert, true},
        {"with an empty block",
         [](Bytes& body) {
             // A block of length 0 decodes, yet the client refuses it.
             body.resize(replyBlockOffset(body)), append(body, Bytes{0, 0});
         },
         ZEL_ERROR_BAD_MESSAGE, kDecodeError, true},
        {"with one byte for a block", [](Bytes& body) { body.resize(replyBlockOffset(body)), body.push_back(0); },
         ZEL_ERROR_BAD_MESSAGE, kDecodeError, false},
        {"with a byte after the block", [](Bytes& body) { body.push_back(0); }, ZEL_ERROR_BAD_MESSAGE, kDecodeError,
         true},
        {"with a block longer than the rest", [](Bytes& body) { lengthen(body, replyBlockOffset(body), 1); },
         ZEL_ERROR_BAD_MESSAGE, kDecodeError, false},
        {"with an extension that runs past the block",
         [](Bytes& body) {
             append(body, Bytes{0xFA, 0xFA, 0, 9});
             lengthen(body, replyBlockOffset(body), 4);
         },
         ZEL_ERROR_BAD_MESSAGE, kDecodeError, false},
        {"with a broken extension and a byte after the block",
         [](Bytes& body) {
             // Five bytes are added but the length grows by four, so the last zero lies outside
             // the block. The broken extension must still be what the trace warns of, as a stray
             // byte alone would decode.
             append(body, Bytes{0xFA, 0xFA, 0, 9, 0});
             lengthen(body, replyBlockOffset(body), 4);
         },
         ZEL_ERROR_BAD_MESSAGE, kDecodeError, false},
    };
    TwoEnvironments ends;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ConnectionPair pair(ends.clients, ends.servers);
        Bytes received;
        pair.toClient.onMessage = altering(ServerHello, [&](Bytes& body) {
            row.change(body);
            received = body;
        });
        const auto [outcome, trace] = tracedHandshake(pair);
        EXPECT_EQ(outcome.client, row.status);
        EXPECT_EQ(pair.client.alertSent(), row.alert);
        expectShownAsWholeDecode<zelsslProtocolDissector::SSLV3ServerHello>(trace, "V3 Server Hello: ", received,
                                                                            row.decodes);
    }
}

TEST(Hello, ATamperedTranscriptFailsFinishedAndStaysFailed) {
    TwoEnvironments ends;
    ConnectionPair pair(ends.clients, ends.servers);
    // The server hashed this message as it sent it and the client as it arrived. The transcripts
    // now differ, so the Finished of the client does not verify at the server.
    pair.toClient.onMessage = altering(ServerHelloDone, [](Bytes& body) { body.push_back(0); });
    EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_PEER);
    EXPECT_EQ(pair.server.alertSent(), toWire(Alert::HandshakeFailure));
    // Both ends must refuse further use, also the client, whose own message was not the one at
    // fault.
    for (Socket* socket : {&pair.client, &pair.server}) {
        EXPECT_EQ(socket->write("x"), ZEL_INVALID_STATE);
        EXPECT_EQ(socket->read().status, ZEL_INVALID_STATE);
    }
}

TEST(Hello, AClientWithoutACertificatePassesOnlyWhereNoneIsRequired) {
    // A client without a certificate says so by an alert in SSL 3.0 and by an empty Certificate
    // message in TLS, so both ways are tried.
    for (const Protocol version : {Ssl3, Tls12}) {
        TwoEnvironments ends(version);
        ConnectionPair asked(ends.clients, ends.servers), required(ends.clients, ends.servers);
        // Set on the socket and not on the environment, because the two pairs share one
        // environment and differ in just this.
        asked.server.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
        EXPECT_EQ(asked.handshake(), kSuccess);
        required.server.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
        EXPECT_EQ(required.handshake().server, ZEL_ERROR_BAD_CERT);
        EXPECT_EQ(required.server.alertSent(), toWire(Alert::HandshakeFailure));
    }
}

TEST(Hello, AServersOwnCertificateMayPromiseEveryExtensionThatItKnows) {
    const Identity promising =
        sharedRoot().issue({.extensions = {{"tlsfeature", "0,1,2,3,4,5,10,11,13,16,17,26,100,13172,65281"}}});
    TwoEnvironments ends;
    ConnectionPair pair(ends.clients, ends.servers.server(promising).set(ZEL_TLS_FEATURES_EXTN_ENABLE));
    EXPECT_EQ(pair.handshake(), (Outcome{ZEL_OK, ZEL_OK}));
}

TEST(Hello, AServersOwnCertificateMustFitItsSettings) {
    const auto promising = [](const char* features) {
        return sharedRoot().issue({.extensions = {{"tlsfeature", features}}});
    };
    // The first row fails over feature 9, which is missing from the list accepted in the test
    // above, while 5 is in it; no validation error is recorded for that. The other two fail on the
    // key: one certificate does not have the signature algorithm that Suite B wants, and P-256 is
    // not the curve of its 192-bit level, which is P-384.
    const struct {
        Identity identity;
        zel_enum_id setting;
        int validationError;
    } cases[] = {
        {promising("5,9"), ZEL_TLS_FEATURES_EXTN_ENABLE, 0},
        {sharedIdentity(), ZEL_SSL_SUITEB_128BIT_MODE_PROCESSING, ZELVAL_ERROR_INCORRECT_SIGALG},
        {sharedIdentity(KeyKind::P256), ZEL_SSL_SUITEB_192BIT_MODE_PROCESSING, ZELVAL_ERROR_INCORRECT_CURVE},
    };
    for (const auto& row : cases) {
        TwoEnvironments ends;
        ConnectionPair pair(ends.clients, ends.servers.server(row.identity).set(row.setting));
        EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_CERTIFICATE);
        EXPECT_EQ(pair.server.get(ZEL_LAST_VALIDATION_ERROR), row.validationError);
    }
}

TEST(Finished, SettlesAValidationThatWasPutOff) {
    const Identity mustStaple = sharedRoot().issue({.extensions = {{"tlsfeature", "status_request"}}});
    // One certificate that passes, one from a root of its own that the client was not given, and
    // one that demands a stapled response which does not come.
    for (const auto& [identity, status] : {std::pair<Identity, int>{sharedIdentity(), ZEL_OK},
                                           {makeRoot().issue(), ZEL_ERROR_CERT_VALIDATION},
                                           {mustStaple, ZEL_ERROR_BAD_PEER}}) {
        TwoEnvironments ends;
        ends.setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE).clients.set(ZEL_TLS_FEATURES_EXTN_ENABLE);
        ConnectionPair pair(ends.clients, ends.servers.server(identity));
        // Creates the handshake state that the next line reaches into, so it must come first.
        pair.client.init();
        // Makes the client believe that the server agreed to send a certificate status, so it puts
        // the validation off.
        connectionOf(pair.client).handshake->agreed.statusRequest.acknowledged = true;
        // The server succeeds in each row, as the verdict of the client comes too late to fail it.
        EXPECT_EQ(pair.handshake(), (Outcome{status, ZEL_OK}));
    }
}

TEST(Hello, AServerCanRequireSecureRenegotiation) {
    TwoEnvironments ends;
    // Makes the client look like one that does not know secure renegotiation, which this server
    // insists on.
    ends.clients.set(ZEL_EXTENDED_RENEGOTIATION_INDICATION_ENABLE, ZEL_FALSE);
    ConnectionPair pair(ends.clients, ends.servers.set(ZEL_EXTENDED_RENEGOTIATION_CRITICAL_SERVER));
    EXPECT_EQ(pair.handshake().server, ZEL_ERROR_NO_RI_INDICATION);
}

}  // namespace
}  // namespace zel::test
