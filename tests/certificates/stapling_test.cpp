// OCSP stapling between our own ends, and against peers that abuse it.

#include "connection/ssl_handle.h"
#include "platform/base/text.h"
#include "support/hellos.h"
#include "support/hex.h"
#include "support/rogue_peer.h"
#include "support/stapling_ends.h"
#include "support/tls13_ends.h"
#include "wire/tls13/messages.h"

namespace zel::test {
namespace {

using namespace zelsslProtocolDissector;
using enum ExtensionType;
using enum Protocol;
using Type = HandshakeType;
using Ends = StaplingEnds;

constexpr zel_enum_id kSingle = ZEL_SSL_EXTN_CERTSTATUSREQ_ENABLE;
constexpr zel_enum_id kMultiple = ZEL_SSL_EXTN_MULTIPLECERTSTATUSREQ_ENABLE;
const OcspSpec kRevoked{.status = OcspStatus::Revoked};

// Type, three-byte length, response: the body without a handshake header. In TLS 1.3 the same
// bytes form the status_request extension of a certificate entry.
Bytes singleStatus(ByteView response) {
    return encodeWire(TLSV10CertificateStatus{CertificateStatusType::Ocsp, response, {}});
}

Bytes multipleStatus(const TLSV10CertificateStatus::OCSPResponseList& responses) {
    return encodeWire(TLSV10CertificateStatus{CertificateStatusType::OcspMulti, {}, responses});
}

// The filter runs later, so it holds its own copy of the bytes. TLS 1.3 has no CertificateStatus
// message, and tests that use this filter leave that version out.
MessageFilter replacingStatus(Bytes status) {
    return altering(Type::CertificateStatus, [=](Bytes& body) { body = status; });
}

/// Makes a server staple these bytes, whatever its responder says.
void forceStaple(Environment& servers, ByteView data) {
    // With kSingle the bytes are the response itself; with kMultiple they are a run of entries,
    // each led by a two-byte length.
    servers.set(ZEL_USER_ENVPTR, concat("ZEL_TEST_OCSP_RESPONSEDATA", asText(data)));
}

// Runs the handshake itself, so filters must be in place before the call. Different refusals share
// ZEL_ERROR_BAD_MESSAGE, and the alert tells them apart.
void expectRefusal(ConnectionPair& pair, Alert alert, int status = ZEL_ERROR_BAD_MESSAGE) {
    EXPECT_EQ(pair.handshake().client, status);
    EXPECT_EQ(pair.client.alertSent(), toWire(alert));
}

// Two certificates need a check, the server's own and its CA's, and each is asked about once by
// one side or the other. A single staple leaves the CA to the client (1 + 1), a multiple one
// leaves nothing (2 + 0), and SSL 3.0 leaves both (0 + 2).
TEST(Stapling, AGoodStapleSparesTheClientItsOwnRequest) {
    const struct {
        Protocol version;
        zel_enum_id extension;
        bool withoutRoot;
        size_t stapled;
    } cases[] = {{Tls10, kSingle, false, 1},   {Tls12, kSingle, false, 1},  {Tls13, kSingle, false, 1},
                 {Tls12, kMultiple, false, 2}, {Tls12, kMultiple, true, 1}, {Ssl3, kSingle, false, 0}};
    for (const auto& [version, extension, withoutRoot, stapled] : cases) {
        SCOPED_TRACE(concat(nameOf(version), ' ', extension, ' ', withoutRoot));
        Ends ends(version, extension);
        // Without the root in the server's message the list covers one certificate instead of two,
        // so one request falls back to the client.
        if (withoutRoot) ends.servers.set(ZEL_CERTIFICATEMESSAGE_NOROOT);
        ConnectionPair pair(ends.clients, ends.servers);
        EXPECT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(ends.serversResponder.requests().size(), stapled);
        EXPECT_EQ(ends.clientsResponder.requests().size(), 2 - stapled);
    }
}

// The server's responder reports a revocation, and the server sends a short substitute response in
// its place. The client then asks for itself, and the first handshake succeeds because its
// responder still says good.
TEST(Stapling, WithoutAGoodResponseTheClientChecksForItself) {
    const std::tuple<Protocol, zel_enum_id, const char*> cases[] = {
        {Tls12, kSingle, "0100000530030A0106"}, {Tls12, kMultiple, "0200000530030A0106"}, {Tls13, kSingle, nullptr}};
    for (const auto& [version, extension, fallback] : cases) {
        SCOPED_TRACE(concat(nameOf(version), ' ', extension));
        Ends ends(version, extension);
        ends.serversResponder.answer(Ends::server(), Ends::ca(), kRevoked);
        ConnectionPair pair(ends.clients, ends.servers);
        EXPECT_EQ(pair.handshake(), kSuccess);
        if (fallback) {
            EXPECT_EQ(pair.toClient.message(Type::CertificateStatus), fromHex(fallback));
        }

        // Now the client's responder reports the revocation too. The failure proves that the
        // client really asked, and that the first success was not a check left out.
        ends.clientsResponder.answer(Ends::server(), Ends::ca(), kRevoked);
        ConnectionPair second(ends.clients, ends.servers);
        EXPECT_NE(second.handshake().client, ZEL_OK);
        EXPECT_EQ(second.client.get(ZEL_LAST_VALIDATION_ERROR), ZELVAL_ERROR_REVOKED_CERT);
    }
}

TEST(Stapling, BothOffersAreAcknowledgedAndTheFirstIsAnswered) {
    Ends ends(Tls12);
    ConnectionPair pair(ends.clients.set(kMultiple), ends.servers.set(kMultiple));
    ASSERT_EQ(pair.handshake(), kSuccess);
    EXPECT_EQ(helloExtension(pair.toServer, StatusRequest), "0100000000");
    EXPECT_EQ(helloExtension(pair.toServer, StatusRequestV2), "000702000400000000");
    // An empty string means present without data; an absent extension would compare unequal.
    EXPECT_EQ(helloExtension(pair.toClient, StatusRequest), "");
    EXPECT_EQ(helloExtension(pair.toClient, StatusRequestV2), "");
    EXPECT_EQ(pair.toClient.message(Type::CertificateStatus).front(), toWire(CertificateStatusType::Ocsp));
}

TEST(Stapling, TheClientsNonceReachesTheResponderAndIsChecked) {
    const ProtocolMask both = ProtocolMask::of(Tls12, Tls13);
    for (const auto& [version, extension] : {std::pair{Tls12, kSingle}, {Tls12, kMultiple}, {Tls13, kSingle}}) {
        SCOPED_TRACE(concat(nameOf(version), ' ', extension));
        Ends ends(both, extension);
        ends.clients.set(ZEL_OCSP_NONCE_GENERATION_ENABLE).set(ZEL_OCSP_NONCE_SIZE, 16);
        // A TLS 1.3 client needs a second hello, and is asked for a staple of its own.
        ends.servers.only(version).set(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED, kP256);
        ends.servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);

        Bytes hello;
        // Keeps the last ClientHello. After a retry that is the second one, and its nonce is the
        // one that the staple must answer.
        for (const Message& message : pair.toServer.messages()) {
            if (message.type == Type::ClientHello) hello = message.body;
        }
        // The nonce closes the encoded OCSP request, so its last 16 bytes, the size set above,
        // must appear somewhere in the hello.
        const Bytes request = ocspRequestOf(ends.serversResponder.requests().at(0));
        EXPECT_FALSE(std::ranges::search(hello, ByteView(request).last(16)).empty());
        if (version == Tls13) continue;

        // The same staple is of no use for another hello.
        ConnectionPair replay(ends.clients, ends.servers);
        // The second connection draws a new nonce, so the staple recorded from the first one
        // answers the wrong nonce and is refused, although its signature and status are good.
        replay.toClient.onMessage = replacingStatus(pair.toClient.message(Type::CertificateStatus));
        expectRefusal(replay, Alert::BadCertificateStatusResponse);
    }
}

TEST(Stapling, AResumingClientAcceptsTheAnswerToWhateverItOffered) {
    Ends ends(Tls12), forgetful(Tls12, kMultiple);
    ASSERT_EQ(ResumingPair(ends.clients, ends.servers).handshake(), kSuccess);

    ResumingPair resumed(ends.clients, ends.servers);
    ASSERT_EQ(resumed.handshake(), kSuccess);
    EXPECT_TRUE(resumed.client.resumed());
    // The client is set up for kSingle, yet its resuming hello offers status_request_v2 as well. A
    // resumed handshake carries no certificate, so status_request goes unacknowledged.
    EXPECT_TRUE(helloExtension(resumed.toServer, StatusRequestV2));
    EXPECT_FALSE(helloExtension(resumed.toClient, StatusRequest));

    // The order matters. The forgetful server does not know the session and answers in the
    // multiple form; the client then holds that server's session, so ends.servers, which resumed a
    // moment ago, declines too and answers in the single form.
    for (Environment* servers : {&forgetful.servers, &ends.servers}) {
        ResumingPair declined(ends.clients, *servers);
        ASSERT_EQ(declined.handshake(), kSuccess);
        EXPECT_FALSE(declined.client.resumed());
        EXPECT_FALSE(declined.toClient.message(Type::CertificateStatus).empty());
    }
}

TEST(Stapling, TestDataTakesThePlaceOfTheResponder) {
    // Extension, data given to the server, CertificateStatus body expected. For kMultiple the
    // two-byte lengths become three-byte ones: 0002 1122 turns into 000002 1122 and 0001 33 into
    // 000001 33, while the FF left at the end is too short for another length and is dropped.
    const std::tuple<zel_enum_id, const char*, const char*> cases[] = {
        {kSingle, "616263", "01 000003 616263"},
        {kMultiple, "0002 1122 0001 33 FF", "02 000002 1122 000001 33"},
        {kMultiple, "0000 0000", "02 000000"},
    };
    for (const auto& [extension, data, status] : cases) {
        Ends ends(Tls12, extension);
        forceStaple(ends.servers, fromHex(data));
        ConnectionPair pair(ends.clients, ends.servers);
        expectRefusal(pair, Alert::BadCertificateStatusResponse);
        EXPECT_EQ(pair.toClient.message(Type::CertificateStatus), fromHex(status));
    }
}

// The server needs a responder to staple; the client needs none to judge a staple.
TEST(Stapling, TheServerNeedsOcspAndTheClientAnIssuer) {
    for (const Protocol version : {Tls12, Tls13}) {
        SCOPED_TRACE(nameOf(version));
        Ends ends(version);
        TwoEnvironments withoutOcsp(version);
        withoutOcsp.setOnBoth(kSingle);
        ConnectionPair ignored(withoutOcsp.clients, withoutOcsp.servers);
        EXPECT_EQ(ignored.handshake(), kSuccess);
        ConnectionPair stapled(withoutOcsp.clients, ends.servers);
        EXPECT_EQ(stapled.handshake(), kSuccess);
        EXPECT_EQ(ends.serversResponder.requests().size(), 1u);
        if (version == Tls13) continue;
        ConnectionPair revoked(withoutOcsp.clients, ends.servers);
        revoked.toClient.onMessage =
            replacingStatus(singleStatus(makeOcspResponse(Ends::server(), Ends::ca(), kRevoked)));
        // The staple is genuine and says revoked, hence BadCertificate;
        // BadCertificateStatusResponse is for a staple that cannot be accepted as an answer.
        expectRefusal(revoked, Alert::BadCertificate);
    }
    Ends ends(Tls12);
    // The server now sends its certificate alone. The client has no issuer to check the staple's
    // signature against, so it refuses a response that is otherwise good.
    ConnectionPair alone(ends.clients, ends.servers.set(ZEL_USER_ENVPTR, "ZEL_CERTIFICATEMESSAGE_NOCHAIN"));
    expectRefusal(alone, Alert::BadCertificateStatusResponse);
}

TEST(Stapling, AStapleCountsForOneHandshakeOnly) {
    Ends ends(Tls12);
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    // This good renegotiation shows that renegotiating works at all, so the failure below can only
    // come from the changed answers.
    ASSERT_EQ(pair.renegotiate(), kSuccess);
    // The server now has no good staple to send, and the client must ask again. One that still
    // relied on an earlier staple would accept.
    ends.serversResponder.answer(Ends::server(), Ends::ca(), kRevoked);
    ends.clientsResponder.answer(Ends::server(), Ends::ca(), kRevoked);
    EXPECT_NE(pair.renegotiate().client, ZEL_OK);
    EXPECT_EQ(pair.client.get(ZEL_LAST_VALIDATION_ERROR), ZELVAL_ERROR_REVOKED_CERT);
}

TEST(Stapling, Tls13StaplesGoWithValidationEvents) {
    Ends ends(Tls13);
    ends.clients.set(ZEL_USE_IO_EVENTS_HANDSHAKE).set(ZEL_USE_VALIDATION_EVENTS);
    ends.clients.set(ZEL_OCSP_NONCE_GENERATION_ENABLE).set(ZEL_VALIDATION_STATUS_CACHE_SIZE, 4);
    ConnectionPair pair(ends.clients, ends.servers.set(ZEL_USE_IO_EVENTS_HANDSHAKE));
    EXPECT_EQ(pair.handshake(), kSuccess);
    // The staple settles the server's certificate, which leaves one request, for the CA. Two would
    // mean that the staple was lost on the way through the validation events.
    EXPECT_EQ(ends.clientsResponder.requests().size(), 1u);
}

TEST(Stapling, ATls13ClientStaplesInTheHandshakeAndAfterIt) {
    Ends ends(Tls13);
    // If the server asked its own responder about the client it would learn of a revocation, so
    // success in both halves proves that it relied on the client's staple.
    ends.serversResponder.answer(Ends::client(), Ends::ca(), kRevoked);
    ends.clients.set(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE);
    ends.servers.set(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE);

    ConnectionPair during(ends.clients, ends.servers);
    // Set on this connection and not on ends.servers, so that the second pair finishes its
    // handshake without a client certificate.
    during.server.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
    EXPECT_EQ(during.handshake(), kSuccess);

    ConnectionPair after(ends.clients, ends.servers);
    ASSERT_EQ(after.handshake(), kSuccess);
    ASSERT_EQ(after.server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
    EXPECT_TRUE(after.exchange() && after.exchange());
    EXPECT_EQ(after.server.peerCertificate(), Ends::client().certificate);
}

// Hostile peers

TEST(HostileStapling, MalformedRequestsAreRefused) {
    // The last column is the alert the server sends, with -1 for none: an empty status_request_v2
    // list ends the connection without an alert.
    const std::tuple<ExtensionType, const char*, int> requests[] = {
        {StatusRequest, "02 0000 0000", toWire(Alert::DecodeError)},
        {StatusRequest, "01 0000 0005", toWire(Alert::DecodeError)},
        {StatusRequest, "01 0000 0002 0500", toWire(Alert::DecodeError)},
        {StatusRequestV2, "0007 03 0004 0000 0000", toWire(Alert::DecodeError)},
        {StatusRequestV2, "0009 02 0006 0000 0002 0500", toWire(Alert::DecodeError)},
        {StatusRequestV2, "0000", -1},
    };
    for (const Protocol version : {Tls12, Tls13}) {
        Ends ends(version);
        ends.servers.set(kMultiple);
        for (const auto& [type, data, alert] : requests) {
            // TLS 1.3 servers do not act on status_request_v2, so a malformed one causes no
            // refusal.
            if (version == Tls13 && type == StatusRequestV2) continue;
            SCOPED_TRACE(concat(nameOf(version), ' ', data));
            ConnectionPair pair(ends.clients, ends.servers);
            pair.toServer.onMessage = replacingExtension(type, data);
            EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_MESSAGE);
            EXPECT_EQ(pair.server.alertSent(), alert);
        }
    }
}

TEST(HostileStapling, RepliesMustBeEmptyAndAskedFor) {
    Ends single(Tls12), multiple(Tls12, kMultiple);
    // A reply that was asked for but carries data is a DecodeError; one that this client did not
    // ask for is an UnsupportedExtension, even when empty.
    const std::tuple<Ends*, ExtensionType, const char*, Alert> replies[] = {
        {&single, StatusRequest, "01 0000 0000", Alert::DecodeError},
        {&single, StatusRequestV2, "", Alert::UnsupportedExtension},
        {&multiple, StatusRequestV2, "0000", Alert::DecodeError},
        {&multiple, StatusRequest, "", Alert::UnsupportedExtension},
    };
    for (const auto& [ends, type, data, alert] : replies) {
        ConnectionPair pair(ends->clients, ends->servers);
        pair.toClient.onMessage = replacingExtension(type, data);
        expectRefusal(pair, alert);
    }
}

TEST(HostileStapling, BadCertificateStatusMessagesAreRefused) {
    Ends single(Tls12), multiple(Tls12, kMultiple);
    const auto expect = [](Ends& ends, const char* what, MessageFilter filter, Alert alert) {
        SCOPED_TRACE(what);
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toClient.onMessage = std::move(filter);
        expectRefusal(pair, alert);
    };
    const Bytes good = makeOcspResponse(Ends::server(), Ends::ca());
    const Bytes goodCa = makeOcspResponse(Ends::ca(), sharedRoot());
    const Bytes revokedCa = makeOcspResponse(Ends::ca(), sharedRoot(), kRevoked);
    constexpr Alert kBadStatus = Alert::BadCertificateStatusResponse;

    for (const auto& [what, response, alert] : badStaples(Ends::server())) {
        expect(single, what, replacingStatus(singleStatus(response)), alert);
        // The CA's response is good, so the bad one in first place is the only reason to refuse.
        expect(multiple, what, replacingStatus(multipleStatus({response, goodCa})), alert);
    }
    expect(multiple, "a revoked CA", replacingStatus(multipleStatus({good, revokedCa})), Alert::BadCertificate);
    // Both responses are good, but each stands at the other's place in the chain.
    expect(multiple, "swapped", replacingStatus(multipleStatus({goodCa, good})), kBadStatus);
    expect(multiple, "too many", replacingStatus(multipleStatus({good, goodCa, goodCa})), kBadStatus);
    // From here on the message itself is at fault, before any response in it is judged, and the
    // alert changes accordingly.
    expect(multiple, "the other type", replacingStatus(singleStatus(good)), Alert::HandshakeFailure);
    expect(single, "the other type", replacingStatus(multipleStatus({good})), Alert::HandshakeFailure);
    expect(single, "an unknown type", replacingStatus({3}), Alert::HandshakeFailure);
    expect(single, "cut short", replacingStatus(fromHex("01 000005 30")), Alert::HandshakeFailure);
    expect(single, "unannounced", removingExtension(StatusRequest), Alert::HandshakeFailure);
    expect(single, "twice", repeating(Type::CertificateStatus), Alert::UnexpectedMessage);
}

TEST(HostileStapling, AnIssuerOfThePeersOwnMakingVouchesForNothing) {
    // Bears the CA's name but has its own key. A client that picked the issuer by name alone could
    // take the staple it signs.
    const Identity impostor = makeRoot({.subject = Ends::ca().parsed()->subject().toString(), .key = KeyKind::P256});
    Ends ends(Tls12);
    forceStaple(ends.servers, makeOcspResponse(Ends::server(), impostor));
    ConnectionPair pair(ends.clients, ends.servers);
    pair.toClient.onMessage = altering(Type::Certificate, [&](Bytes& body) {
        // The impostor stands where the issuer is expected. The real CA follows so that the chain
        // can still be built, which leaves the staple as the reason to refuse.
        body = encodeWire(SSLV3Certificate{{Ends::server().certificate, impostor.certificate, Ends::ca().certificate}});
    });
    expectRefusal(pair, Alert::BadCertificateStatusResponse);
}

TEST(HostileStapling, AGoodStapleDoesNotMakeAChainTrusted) {
    for (const Protocol version : {Tls12, Tls13}) {
        Ends ends(version);
        // The client trusts an unrelated root, so no chain can be built however good the staple
        // is.
        ends.clients.store(TestStore().addKey("client", makeRoot({.key = KeyKind::P256}).issue()));
        ConnectionPair pair(ends.clients, ends.servers);
        if (version == Tls12) {
            expectRefusal(pair, Alert::HandshakeFailure);
        } else {
            expectRefusal(pair, Alert::BadCertificate, ZEL_ERROR_BAD_CERT);
        }
        EXPECT_EQ(pair.client.get(ZEL_LAST_VALIDATION_ERROR), ZELVAL_ERROR_NO_CHAIN_BUILT);
    }
}

/// Makes the server acknowledge status_request, and then go on as if it had never written its CertificateStatus.
void withholdStaple(ConnectionPair& pair) {
    pair.toClient.onMessage = [&pair](Message message) -> std::vector<Message> {
        if (message.type != Type::CertificateStatus) return {message};
        // Finished covers a hash of all handshake messages before it. The server has already
        // recorded the staple, so its transcript is emptied and rebuilt without it; otherwise the
        // handshake would fail at Finished, whatever the client made of the missing staple.
        Transcript& transcript = connectionOf(pair.server).handshake->transcript;
        for (const Message& written : splitMessages(std::exchange(transcript, {}).bytes())) {
            if (written.type != Type::CertificateStatus) transcript.append({}, written.encode());
        }
        return {};
    };
}

TEST(HostileStapling, AWithheldStapleLeavesNoValidationOwed) {
    const Identity stranger = makeRoot({.key = KeyKind::P256}).issue();
    const Identity mustStaple = Ends::ca().issue({.extensions = {{"tlsfeature", "status_request"}}});
    // A server may acknowledge the request and still send no staple, and the client then falls
    // back on ordinary validation. This certificate demands a staple, which matters just where the
    // client enforces the demand.
    const struct {
        const char* what;
        const Identity& server;
        bool enforcesFeatures;
        int status;
    } cases[] = {
        {"trusted", Ends::server(), true, ZEL_OK},
        {"untrusted", stranger, false, ZEL_ERROR_CERT_VALIDATION},
        {"a demand that is not enforced", mustStaple, false, ZEL_OK},
        {"a demand that is enforced", mustStaple, true, ZEL_ERROR_BAD_PEER},
    };
    for (const auto& [what, server, enforcesFeatures, status] : cases) {
        SCOPED_TRACE(what);
        Ends ends(Tls12);
        ends.clients.set(ZEL_TLS_FEATURES_EXTN_ENABLE, enforcesFeatures ? ZEL_TRUE : ZEL_FALSE);
        ConnectionPair pair(ends.clients, ends.servers.server(server));
        withholdStaple(pair);
        EXPECT_EQ(pair.handshake().client, status);
        // Application data may go out exactly when the handshake has passed; a client that forgot
        // the owed validation would let the write through.
        EXPECT_EQ(pair.client.write("secret") == ZEL_OK, status == ZEL_OK);
    }
}

/// Answers a request for the client's certificate with these extensions on its two entries. A server that takes the
/// message waits for the next one.
void expectEntries(const std::vector<Bytes>& first, const std::vector<Bytes>& second, int status,
                   std::optional<Alert> alert = {}) {
    Ends ends(Tls13);
    ConnectionPair pair(ends.clients.set(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE),
                        ends.servers.set(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE));
    ASSERT_EQ(pair.handshake(), kSuccess);
    ASSERT_EQ(pair.server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
    // The request is taken from the server's own record, since the client does not read it here
    // and the answer is made by hand.
    const CertificateChoice* const choice = asSocket(pair.server)->certificateChoiceIfAny();
    ASSERT_NE(choice, nullptr);
    const Message asked = splitMessages(choice->d_certRequests.at(0)).at(0);
    const auto request = decodeWire<zelsslTLS13::TLSV13CertificateRequest>(asked.body);
    EXPECT_EQ(request.extensions.back().extension_data, fromHex("01 0000 0000"));

    zelsslTLS13::TLSV13Certificate answer;
    // The answer must echo the context of the request, or the server would have another reason to
    // refuse it.
    answer.certificate_request_context = request.certificate_request_context;
    answer.certificate_list = {{Ends::client().certificate, {}}, {Ends::ca().certificate, {}}};
    for (const Bytes& data : first) answer.certificate_list[0].extensions.push_back({StatusRequest, data});
    for (const Bytes& data : second) answer.certificate_list[1].extensions.push_back({StatusRequest, data});
    sendRecord(pair.client, ContentType::Handshake, encodeHandshake(answer));
    // ZEL_WOULD_BLOCK counts as acceptance: the Certificate was taken and the CertificateVerify is
    // still to come.
    EXPECT_EQ(pair.server.read().status, status);
    EXPECT_EQ(pair.server.alertSent(), alert ? toWire(*alert) : -1);
}

// A message carries one staple, about the peer's own certificate, in whichever entry it comes.
TEST(HostileStapling, ATls13CertificateMessageHasOneStaple) {
    const Bytes response = makeOcspResponse(Ends::client(), Ends::ca());
    const Bytes good = singleStatus(response);
    const Bytes goodCa = singleStatus(makeOcspResponse(Ends::ca(), sharedRoot()));
    // A staple about the client's certificate is accepted even in the CA's entry, while one about
    // the CA is refused there.
    expectEntries({}, {good}, ZEL_WOULD_BLOCK);
    expectEntries({}, {goodCa}, ZEL_ERROR_BAD_MESSAGE, Alert::BadCertificateStatusResponse);
    // After the handshake even a failure without an alert of its own is told to the client.
    expectEntries({good, good}, {}, ZEL_ERROR_BAD_MESSAGE, Alert::UnexpectedMessage);
    // Two staples are too many whether they share an entry or not, and whatever certificates they
    // are about.
    expectEntries({good}, {goodCa}, ZEL_ERROR_BAD_MESSAGE, Alert::UnexpectedMessage);
    expectEntries({good}, {good}, ZEL_ERROR_BAD_MESSAGE, Alert::UnexpectedMessage);
    expectEntries({Bytes()}, {}, ZEL_ERROR_BAD_MESSAGE, Alert::BadCertificateStatusResponse);
    expectEntries({multipleStatus({response})}, {}, ZEL_ERROR_BAD_MESSAGE, Alert::BadCertificateStatusResponse);
    for (const auto& [what, bad, alert] : badStaples(Ends::client())) {
        SCOPED_TRACE(what);
        // The alert expected is the bad staple's own, not the one for a second staple: the good
        // one cannot make up for it.
        expectEntries({singleStatus(bad)}, {good}, ZEL_ERROR_BAD_MESSAGE, alert);
    }
}

}  // namespace
}  // namespace zel::test
