// The hello extensions up to TLS 1.2 between two of our own ends, with their bytes.

#include <gmock/gmock.h>

#include "platform/base/text.h"
#include "platform/crypto/digest.h"
#include "support/connection_pair.h"
#include "support/hellos.h"
#include "support/suites.h"
#include "support/traced_calls.h"
#include "tls12/extensions/extension_block.h"

namespace zel::test {
namespace {

using enum ExtensionType;
using testing::ElementsAre;

/// A pair whose client offers the session of the last such pair.
struct ReturningPair : ConnectionPair {
    explicit ReturningPair(SuiteEnds& ends) : ReturningPair(ends.clients, ends.servers) {}
    ReturningPair(Environment& clients, Environment& servers) : ConnectionPair(clients, servers) {
        // The client finds a remembered session by this id, so all such pairs on one client
        // environment share it. A plain ConnectionPair sets no id, and the tests use it where they
        // need a full handshake.
        client.set(ZEL_PEER_ID, "the server");
    }
};

// Turns on nearly every extension at once and pins their order, the contents of those with fixed
// data, and the length to which the hello is padded. Order and bytes are visible to every peer, so
// a change here is a change on the wire.
TEST(HelloExtensions, OffersAndRepliesHaveTheirOrderAndBytes) {
    SuiteEnds ends("TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256");
    ends.set(ZEL_SSL_EXTN_ALPN, "h2,http/1.1").set(ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION, "spdy/3");
    ends.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
    // These are set on the client only, so the reply shows what a server answers without settings
    // of its own. Long-term support, for example, is offered but not answered.
    ends.clients.set(ZEL_SSL_EXTN_SIGALG, "ZEL_TLS_SIGALG_RSA_WITH_SHA256,ZEL_TLS_SIGALG_ECDSA_WITH_SHA256")
        .set(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE, 4096)
        .set(ZEL_SSL_EXTN_EXTENDEDRANDOM_SIZE, 160)
        .set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("host"));
    for (const zel_enum_id id :
         {ZEL_SSL_EXTN_TCA_ENABLE, ZEL_SSL_EXTN_LONG_TERM_SUPPORT, ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE,
          ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE, ZEL_TLS_EXTN_SUPPORTEDVERSION_CLIENT_ENABLE,
          ZEL_EXTENDED_RENEGOTIATION_INDICATION_RIEXTN, ZEL_SSL_EXTN_PADDING_ENABLE, ZEL_TLSV12_SAFE_CURVES_ENABLE}) {
        ends.clients.set(id);
    }
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    // The text is longer than the negotiated fragment size of 4096, so it takes at least three
    // records to carry it.
    EXPECT_TRUE(pair.exchange(std::string(10000, 'x')));

    EXPECT_THAT(
        helloExtensionTypes(pair.toServer),
        ElementsAre(SignatureAlgorithms, TrustedCaKeys, LongTermSupport, MaxFragmentLength, ServerName, ExtendedRandom,
                    SupportedGroups, EcPointFormats, NextProtocolNegotiation, Alpn, SessionTicket, EncryptThenMac,
                    ExtendedMasterSecret, SupportedVersions, RenegotiationInfo, Padding));
    // Both ends have ALPN and next protocol negotiation set, yet only ALPN is answered. The server
    // also leaves out the offers that it merely reads, such as the signature algorithms.
    EXPECT_THAT(helloExtensionTypes(pair.toClient),
                ElementsAre(TrustedCaKeys, MaxFragmentLength, ExtendedRandom, EcPointFormats, Alpn, SessionTicket,
                            EncryptThenMac, ExtendedMasterSecret, RenegotiationInfo));

    // The data is given without the extension's type and length. In the server name, 0007 is the
    // length of the list, 00 the name type, 0004 the length of the name and the rest is "host".
    // The ALPN list is 000C because "h2" and "http/1.1" take 3 and 9 bytes with their length
    // bytes.
    const std::pair<ExtensionType, const char*> offers[] = {
        {SignatureAlgorithms, "000404010403"},
        {TrustedCaKeys, "00"},
        {MaxFragmentLength, "04"},
        {ServerName, "0007000004686F7374"},
        {SupportedGroups, "000A001D001700180019001E"},
        {EcPointFormats, "0100"},
        {Alpn, "000C02683208687474702F312E31"},
        {SupportedVersions, "020303"},
        {RenegotiationInfo, "00"},
    };
    for (const auto& [type, data] : offers) EXPECT_EQ(helloExtension(pair.toServer, type), data);
    EXPECT_EQ(helloExtension(pair.toClient, Alpn), "0003026832");
    // The text is hexadecimal, two characters to a byte, and the reply is as long as the 160 bytes
    // that the client asked for.
    EXPECT_EQ(helloExtension(pair.toClient, ExtendedRandom).value_or("").size(), 2 * 160U);

    // Padding aims at 512 bytes, but counts neither its own header nor the three extensions of TLS 1.2.
    const size_t uncounted = 4 + (4 + 6) + (4 + 1) + 4;
    EXPECT_EQ(kHandshakeHeaderLength + pair.toServer.message(HandshakeType::ClientHello).size(), 512 + uncounted);
}

TEST(HelloExtensions, Ssl3KnowsOnlyRenegotiationInfo) {
    SuiteEnds ends(kRsaSuite, Protocol::Ssl3);
    ends.set(ZEL_SSL_EXTN_ALPN, "h2").set(ZEL_EXTENDED_RENEGOTIATION_INDICATION_RIEXTN);
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    // ALPN is set on both ends as well, and its absence from both hellos is the point of the exact
    // lists.
    EXPECT_THAT(helloExtensionTypes(pair.toServer), ElementsAre(RenegotiationInfo));
    EXPECT_THAT(helloExtensionTypes(pair.toClient), ElementsAre(RenegotiationInfo));
}

TEST(HelloExtensions, EncryptThenMacIsWithdrawnForAnAeadSuite) {
    SuiteEnds ends;
    ends.clients.set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE);
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    // The client's offer is simply left unanswered; the replies that do not depend on the kind of
    // suite remain.
    EXPECT_THAT(helloExtensionTypes(pair.toClient), ElementsAre(EcPointFormats, RenegotiationInfo));
}

TEST(HelloExtensions, ServerWithoutAUsableGroupOrFormatTakesAnotherSuite) {
    // The three hellos carry a changed list of groups, a format list without the value 00 that our
    // client sends, and no groups at all.
    for (const MessageFilter& filter :
         {replacingExtension(SupportedGroups, "0004 001D 0100"), replacingExtension(EcPointFormats, "0101"),
          removingExtension(SupportedGroups)}) {
        SuiteEnds ends;
        for (Environment* end : {&ends.clients, &ends.servers}) {
            // The ECDHE suite comes first, so the server would take it if the client's groups and
            // formats allowed.
            end->suites(Protocol::Tls12, concat(kEcdheSuite, ',', kRsaSuite));
        }
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toServer.onMessage = filter;
        // The result is ignored, since the altered hello leaves the two transcripts different
        // whichever suite is chosen.
        pair.handshake();
        EXPECT_THAT(pair.toClient.messages(),
                    testing::Not(testing::Contains(testing::Field(&Message::type, HandshakeType::ServerKeyExchange))));
        // ServerHello, Certificate and ServerHelloDone are the whole flight when the suite needs
        // no key exchange message from the server.
        EXPECT_THAT(pair.toClient.messages(), testing::SizeIs(3));
    }
}

TEST(HelloExtensions, NextProtocolFollowsTheServersOrderOrElseTheClientsFirst) {
    // In the first case both protocols are common and the server's first one wins, although the
    // client lists them the other way round. In the second nothing is common, and the client's own
    // first choice stands even though the server did not announce it.
    for (const auto& [announced, chosen] : {std::pair("http/1.1,spdy/3", "http/1.1"), std::pair("spdy/1", "spdy/3")}) {
        SuiteEnds ends;
        ends.clients.set(ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION, "spdy/3,http/1.1");
        ends.servers.set(ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION, announced);
        // The protocol must be settled anew when the session is resumed, not only in the full
        // handshake that made it.
        for (const bool resumed : {false, true}) {
            ReturningPair pair(ends);
            ASSERT_EQ(pair.handshake(), kSuccess);
            EXPECT_EQ(pair.server.resumed(), resumed);
            EXPECT_EQ(pair.server.get(ZEL_SSL_EXTN_SELECTED_PROTOCOL), chosen);
        }
    }
}

TEST(HelloExtensions, ExtendedRandomEntersTheMasterSecretOnlyWhenAnswered) {
    SuiteEnds ends(kRsaSuite);
    ends.clients.set(ZEL_SSL_EXTN_EXTENDEDRANDOM_SIZE, 4);
    for (const bool resumed : {false, true}) {
        ReturningPair pair(ends);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.client.resumed(), resumed);
    }
    // Other keys fail at the record's MAC; a changed transcript alone would fail only at Finished.
    ConnectionPair changed(ends.clients, ends.servers);
    // Only the client sees these four bytes, while the server goes on with the ones it sent. Both
    // put them into the master secret, so their keys part.
    changed.toClient.onMessage = replacingExtension(ExtendedRandom, "01020304");
    changed.handshake();
    EXPECT_EQ(changed.server.alertSent(), toWire(Alert::BadRecordMac));
}

TEST(HelloExtensions, ExtendedRandomThatDoesNotFitFailsBeforeAnythingIsSent) {
    // The first size fits the extension's own two-byte length, but with its 4-byte header it comes
    // to 65534 and leaves a single byte for all other extensions. The second does not even fit its
    // own length.
    for (const int size : {65530, 1 << 30}) {
        SuiteEnds ends;
        ConnectionPair pair(ends.clients.set(ZEL_SSL_EXTN_EXTENDEDRANDOM_SIZE, size), ends.servers);
        EXPECT_EQ(pair.client.init(), ZEL_INVALID_PARAMETER);
        // Nothing has been written, so the size was found not to fit while the hello was being
        // built.
        EXPECT_THAT(pair.toServer.written(), testing::IsEmpty());
    }
}

/// A reply that the client can be made to insist on, in the order in which it judges their absence.
struct CriticalReply {
    ExtensionType type;
    // Must turn on the offer as well as the demand, because a server does not answer what it was
    // not asked.
    std::function<void(Environment&)> makeCritical;
    int status;
    // The text that the client leaves in its trace. It is needed to tell the entries apart, as two
    // of them share the same status.
    const char* refusal;
};

// The order is part of the test: a later one removes the replies from some entry to the end and
// expects the refusal of the first. A new entry must go where the client judges it.
const CriticalReply kCriticalReplies[] = {
    {ExtendedRandom, [](auto& client) { client.set(ZEL_SSL_EXTN_EXTENDEDRANDOM_CRITICAL_SIZE, 8); },
     ZEL_ERROR_BAD_MESSAGE, "Did not get ER Reply from Server"},
    {ServerName, [](auto& client) { client.set(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_REQUEST, terminated("host")); },
     ZEL_ERROR_BAD_MESSAGE, "Did not get SN Reply from Server"},
    {ExtendedMasterSecret,
     [](auto& client) {
         client.set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE).set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CRITICAL);
     },
     ZEL_ERROR_NO_EXTENDEDMASTERSECRET_EXTENSION, "Did not get EMS Extension Reply from Server"},
    {EncryptThenMac,
     [](auto& client) {
         // The first switch only offers encrypt-then-MAC; the second makes a missing reply fatal.
         client.set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE).set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CRITICAL);
     },
     ZEL_ERROR_NO_ENCRYPTTHENMAC_EXTENSION, "Did not get ETM Extension Reply from Server"},
    {RenegotiationInfo, [](auto& client) { client.set(ZEL_EXTENDED_RENEGOTIATION_CRITICAL_CLIENT); },
     ZEL_ERROR_NO_RI_INDICATION, "Did not get RI Reply from Server"},
};

TEST(HelloExtensions, ClientInsistsOnCriticalReplies) {
    for (const CriticalReply& critical : kCriticalReplies) {
        SCOPED_TRACE(toWire(critical.type));
        SuiteEnds ends(kRsaSuite);
        // The server confirms a name only if it is on its list, so "host" has to be there for the
        // server name entry to get its reply.
        ends.servers.set(ZEL_SSL_EXTN_SERVERNAME_LIST, terminated("host") + terminated("server"));
        critical.makeCritical(ends.clients);
        // The resumed pass must succeed as well, although a resuming server may leave a reply out,
        // as the test with named keys shows for the server name.
        for (const bool resumed : {false, true}) {
            ReturningPair answered(ends);
            EXPECT_EQ(answered.handshake(), kSuccess);
            EXPECT_EQ(answered.client.resumed(), resumed);
        }
        // A plain pair makes this a full handshake, so no remembered session can excuse the
        // missing reply.
        ConnectionPair unanswered(ends.clients, ends.servers);
        unanswered.toClient.onMessage = removingExtension(critical.type);
        EXPECT_EQ(unanswered.handshake().client, critical.status);
        EXPECT_EQ(unanswered.client.alertSent(), toWire(Alert::HandshakeFailure));
    }
}

// Of several missing replies, the first that the client judges is the one that it refuses.
TEST(HelloExtensions, ClientRefusesTheFirstOfSeveralMissingRepliesInItsOrder) {
    const std::span<const CriticalReply> all(kCriticalReplies);
    // Each round drops one more entry from the front, so five entries give runs of 5, 4, 3 and 2
    // missing replies. It stops at two because the test above covers a single missing one.
    for (size_t first = 0; first + 1 < all.size(); ++first) {
        const std::span<const CriticalReply> missing = all.subspan(first);
        SCOPED_TRACE(toWire(missing.front().type));
        SuiteEnds ends(kRsaSuite);
        for (const CriticalReply& critical : missing) critical.makeCritical(ends.clients);
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toClient.onMessage = [&](Message message) {
            // Each filter returns a list with the one changed message, and that message goes into
            // the next filter, so the client sees a ServerHello without any of these replies.
            for (const CriticalReply& critical : missing) message = removingExtension(critical.type)(message).front();
            return std::vector{message};
        };
        const std::string trace = traceFileOf([&] { EXPECT_EQ(pair.handshake().client, missing.front().status); });
        EXPECT_EQ(pair.client.alertSent(), toWire(Alert::HandshakeFailure));
        // The status cannot prove the order by itself: the first two entries both give
        // ZEL_ERROR_BAD_MESSAGE.
        EXPECT_NE(trace.find(missing.front().refusal), std::string::npos)
            << "not refused with " << missing.front().refusal;
    }
}

// The client asks only the methods of its list, so a method with the step must be there.
TEST(HelloExtensions, EveryMethodThatJudgesAMissingReplyIsAsked) {
    // Collected from the full table of methods, so a method that gains a checkMissing step but is
    // not in the client's list fails the comparison. The order is left to the test above.
    std::vector<const TLSExtnMethod::OBJECT*> judging;
    for (const auto* method : extensionMethods()) {
        if (method->checkMissing) judging.push_back(method);
    }
    const auto asked = missingReplyChecks();
    EXPECT_THAT(asked, testing::UnorderedElementsAreArray(judging));
    // Ties the table of this file to the client's list: a new check without an entry in
    // kCriticalReplies fails here.
    EXPECT_EQ(asked.size(), std::size(kCriticalReplies)) << "each is tried above";
}

TEST(HelloExtensions, ServerThatInsistsOnRenegotiationIndicationRefusesClientsWithout) {
    // Without the indication and the server name, the hello carries no extensions at all.
    for (const bool indication : {true, false}) {
        for (const bool otherExtension : {false, true}) {
            SCOPED_TRACE(concat(indication, otherExtension));
            SuiteEnds ends(kRsaSuite, Protocol::Tls11);
            // The same setting works on either end. On the server it demands the client's
            // indication, on the client the server's reply.
            ends.servers.set(ZEL_EXTENDED_RENEGOTIATION_CRITICAL_CLIENT);
            if (!indication) ends.clients.set(ZEL_EXTENDED_RENEGOTIATION_INDICATION_ENABLE, ZEL_FALSE);
            if (otherExtension) ends.clients.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("host"));
            ConnectionPair pair(ends.clients, ends.servers);
            EXPECT_EQ(pair.handshake().server, indication ? ZEL_OK : ZEL_ERROR_BAD_MESSAGE);
            EXPECT_EQ(pair.server.alertSent(), indication ? -1 : toWire(Alert::HandshakeFailure));
            // Confirms that the hello had the shape this round is meant to test, and so that a
            // client without any extensions was really tried.
            EXPECT_EQ(helloExtension(pair.toServer, ServerName).has_value(), otherExtension);
        }
    }
}

TEST(HelloExtensions, DeclinedSessionDemandsNothingButItsOffersCarryOver) {
    SuiteEnds ends(kRsaSuite);
    ends.clients.set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE).set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE);
    ends.clients.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("host"));
    // Leaves the client with a session that has both an extended master secret and
    // encrypt-then-MAC.
    ASSERT_EQ(ReturningPair(ends).handshake(), kSuccess);

    // These servers have a cache of their own and do not know that session, so the first round
    // below is a full handshake. It succeeds without the two replies that the declined session
    // had; the second round resumes the session made in the first.
    SuiteEnds plain(kRsaSuite);
    plain.servers.set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_SERVER_ENABLE, ZEL_FALSE);
    plain.servers.set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_SERVER_ENABLE, ZEL_FALSE);
    for (const bool resumed : {false, true}) {
        ReturningPair pair(ends.clients, plain.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.client.resumed(), resumed);
        // The offers have to be in both hellos, because the client cannot know beforehand whether
        // the server will resume.
        EXPECT_TRUE(helloExtension(pair.toServer, SignatureAlgorithms));
        EXPECT_TRUE(helloExtension(pair.toServer, ServerName));
    }
}

TEST(HelloExtensions, OfferThatTheSessionLacksTakesAFullHandshake) {
    const std::pair<ExtensionType, const char*> offers[] = {
        {ExtendedMasterSecret, ""}, {LongTermSupport, ""}, {ServerName, "0007000004686F7374"}};
    for (const auto& [type, data] : offers) {
        SuiteEnds ends(kEcdsaSuite);
        ends.servers.set(ZEL_SSL_EXTN_LONG_TERM_SUPPORT);
        ends.servers.set(ZEL_SSL_EXTN_SERVERNAME_LIST, terminated("host") + terminated("server"));
        // This session is made without any of the three extensions, so the hello below asks for
        // something that it lacks.
        ASSERT_EQ(ReturningPair(ends).handshake(), kSuccess);
        ReturningPair pair(ends);
        // The client has not offered the extension itself; the filter adds it on the way. The
        // handshake cannot finish after that, so only the server's messages are checked.
        pair.toServer.onMessage = replacingExtension(type, data);
        pair.handshake();
        // A resuming server would send no Certificate, so finding one straight after the
        // ServerHello shows a full handshake.
        EXPECT_EQ(pair.toClient.messages().at(1).type, HandshakeType::Certificate) << toWire(type);
        EXPECT_EQ(helloExtension(pair.toClient, type), "");
    }
}

class ServerNames : public testing::Test {
protected:
    const Identity named = sharedRoot().issue({.subject = "CN=named"});
    SuiteEnds ends{kRsaSuite};
    // An entry of the server's list is a pair of terminated strings, the host name and then the
    // label of the key that serves it.
    const std::string entry = terminated("host") + terminated("named");
};

TEST_F(ServerNames, KnownNameChoosesTheKeyAndOthersGetTheDefault) {
    ends.servers.store(TestStore().addKey("server", sharedIdentity()).addKey("named", named, false));
    ends.servers.set(ZEL_SSL_EXTN_SERVERNAME_LIST, entry);
    // The known name gets its own certificate and a reply. The other gets the default key and no
    // reply, yet the application can still read which name was asked for.
    for (const auto& [name, identity] : {std::pair("host", &named), std::pair("other", &sharedIdentity())}) {
        ConnectionPair pair(ends.clients, ends.servers);
        pair.client.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated(name));
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.client.peerCertificate(), identity->certificate);
        EXPECT_EQ(helloExtension(pair.toClient, ServerName).has_value(), identity == &named);
        EXPECT_EQ(pair.server.get(ZEL_SSL_EXTN_SERVERNAME_REQUEST), terminated(name));
    }
}

TEST_F(ServerNames, ServerWithNamedKeysOnlyResumesAndRefusesStrangers) {
    // Neither key is added as the default, so a client that the list does not match has no
    // certificate to fall back on.
    ends.servers.store(TestStore().addKey("other", sharedIdentity(), false).addKey("named", named, false));
    ends.servers.set(ZEL_SSL_EXTN_SERVERNAME_LIST, entry);
    for (const bool resumed : {false, true}) {
        ReturningPair pair(ends);
        pair.client.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("host"));
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.server.resumed(), resumed);
        // The name is confirmed only in the full handshake, where it chooses the key.
        EXPECT_EQ(helloExtension(pair.toClient, ServerName).has_value(), !resumed);
    }
    // This client sends no server name, so nothing points to one of the two keys.
    ConnectionPair keyless(ends.clients, ends.servers);
    keyless.handshake();
    EXPECT_EQ(keyless.server.alertSent(), toWire(Alert::HandshakeFailure));

    ConnectionPair unknown(ends.clients, ends.servers);
    unknown.client.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("other"));
    // With the critical list, a name that is not on it is refused with an alert of its own, before
    // the lack of a key matters.
    unknown.server.set(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_LIST, entry);
    EXPECT_EQ(unknown.handshake().server, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(unknown.server.alertSent(), toWire(Alert::UnrecognizedName));
}

TEST_F(ServerNames, ServerReadsTheFirstNameWhereverTheListLengthPoints) {
    ends.servers.store(TestStore().addKey("server", sharedIdentity()).addKey("named", named, false));
    ends.servers.set(ZEL_SSL_EXTN_SERVERNAME_LIST, entry);
    // An offer is a list length, a name type, a name length and the name. The second row declares
    // a name of 2 bytes, so "ho" is read and "st" is left over. In the last row a list of length 0
    // has no room for the first name, so none is read.
    const struct {
        const char* offer;
        const char* nameRead;
    } offers[] = {
        // The list's own length is held only against the first name, and what follows that name is not read.
        {"0040 00 0004 686F7374", "host"},
        {"0005 00 0002 686F7374", "ho"},
        {"0007 00 0004 686F7374 07 FFFF", "host"},
        {"000C 00 0004 686F7374 01 0009 61", "host"},
        {"0000 00 0004 686F7374", ""},
    };
    for (const auto& [offer, nameRead] : offers) {
        SCOPED_TRACE(offer);
        ConnectionPair pair(ends.clients, ends.servers);
        pair.client.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("host"));
        pair.toServer.onMessage = replacingExtension(ServerName, offer);
        // The altered hello leaves the two transcripts apart, so the handshake gets as far as Finished.
        EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_PEER);
        // Only "host" is on the server's list. The shortened or missing name therefore gets the
        // default certificate, which shows in a second way what was read.
        EXPECT_EQ(pair.client.peerCertificate(),
                  (nameRead == std::string_view("host") ? named : sharedIdentity()).certificate);
        if (*nameRead) {
            EXPECT_EQ(pair.server.get(ZEL_SSL_EXTN_SERVERNAME_REQUEST), terminated(nameRead));
        }
    }
}

TEST(TrustedAuthorities, ServerTakesTheKeyWhoseRootTheClientNames) {
    // The client will trust this root only, and just one of the server's two keys is issued by it.
    const Identity root = makeRoot();
    const Identity wanted = root.issue();
    const CertificatePtr parsed = root.parsed();
    const auto sha1 = [](ByteView data) {
        return toHex(digestData(defaultAlgorithmFactory(), HashAlgorithm::Sha1, data));
    };
    // Each offer is a kind byte, a two-byte length and the value. 0014 is 20, the size of a SHA-1
    // hash; it covers only the public key in the first kind and the whole certificate in the last.
    // The name varies in length, so its length is computed.
    const std::pair<const char*, std::string> kinds[] = {
        {"KEY_SHA1", "010014" + sha1(parsed->subjectPublicKey())},
        {"X509_NAME", "02" + toHex(parsed->subject().der().size(), 4) + toHex(parsed->subject().der())},
        {"CERT_SHA1", "030014" + sha1(root.certificate)},
    };
    for (const auto& [kind, offer] : kinds) {
        SuiteEnds ends;
        ends.clients.client(root).set(ZEL_SSL_EXTN_TCA_ENABLE).set(ZEL_SSL_EXTN_TCA_ID, kind);
        ends.servers.store(TestStore().addKey("first", sharedIdentity()).addKey("second", wanted, false));
        // The unwanted key comes first and is the default as well, so only the client's extension
        // can lead the server to the second.
        ends.servers.set(ZEL_KEYRING_LABEL_EX, "first,second");
        ConnectionPair pair(ends.clients, ends.servers);
        EXPECT_EQ(pair.handshake(), kSuccess) << kind;
        EXPECT_EQ(helloExtension(pair.toServer, TrustedCaKeys), offer);
        EXPECT_EQ(helloExtension(pair.toClient, TrustedCaKeys), "");
    }
}

TEST(LongTermProfile, ReplacesOtherExtensionsAndNarrowsOnlyItsOwnConnection) {
    for (const char* suite : {"TLS_DHE_RSA_WITH_AES_128_CBC_SHA256", kEcdsaSuite}) {
        SuiteEnds ends(suite);
        ends.set(ZEL_SSL_EXTN_LONG_TERM_SUPPORT).set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE);
        // This compares pointers and not text, which works because the loop holds kEcdsaSuite
        // itself.
        const char* other = suite == kEcdsaSuite ? "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA" : kRsaSuite;
        // The ordinary suite is put first on both ends, so choosing the other one shows that the
        // profile has narrowed the list.
        for (Environment* end : {&ends.clients, &ends.servers}) end->suites(Protocol::Tls12, concat(other, ',', suite));

        for (const bool resumed : {false, true}) {
            ReturningPair pair(ends);
            ASSERT_EQ(pair.handshake(), kSuccess);
            EXPECT_TRUE(pair.exchange());
            EXPECT_EQ(pair.client.resumed(), resumed);
            EXPECT_EQ(pair.client.suite(), suite);
            // An extended master secret is offered too, but under the profile it gets no reply.
            EXPECT_THAT(helloExtensionTypes(pair.toClient), ElementsAre(LongTermSupport, RenegotiationInfo));
        }
        ConnectionPair ordinary(ends.clients, ends.servers);
        // The profile is switched off for this connection alone. It gets the preferred ordinary
        // suite, so the narrowing above has not reached the shared environment.
        ordinary.client.set(ZEL_SSL_EXTN_LONG_TERM_SUPPORT, ZEL_FALSE);
        ASSERT_EQ(ordinary.handshake(), kSuccess);
        EXPECT_EQ(ordinary.client.suite(), other);

        // The client offers a session made under the profile but no longer the profile itself. The
        // server ends the handshake instead of turning to a full one.
        ReturningPair downgraded(ends);
        downgraded.client.set(ZEL_SSL_EXTN_LONG_TERM_SUPPORT, ZEL_FALSE);
        EXPECT_EQ(downgraded.handshake().server, ZEL_ERROR_BAD_MESSAGE);
    }
}

TEST(LongTermProfile, HoldsTheKeyExchangeSignatureToSha256) {
    // Between them the two suites cover both kinds of signature on the key exchange, RSA and
    // ECDSA.
    for (const char* suite : {"TLS_DHE_RSA_WITH_AES_128_CBC_SHA256", kEcdsaSuite}) {
        SuiteEnds ends(suite);
        ends.set(ZEL_SSL_EXTN_LONG_TERM_SUPPORT);
        // The server passes this over; the client still verifies by it.
        ends.clients.set(ZEL_SSL_EXTN_SIGALG, "ZEL_TLS_SIGALG_RSA_WITH_SHA256,ZEL_TLS_SIGALG_ECDSA_WITH_SHA256");
        EXPECT_EQ(ConnectionPair(ends.clients, ends.servers).handshake(), kSuccess) << suite;
    }
}

TEST(SessionTickets, ClientBringsBackTheWholeMessageUnlessItIsEmptyOrTooLarge) {
    struct Case {
        const char* suite;
        // The client's limit for a ticket that it will keep; 50 bytes are too few for one from
        // this server.
        int maxSize;
        bool kept;
    };
    for (const auto [suite, maxSize, kept] :
         {Case{kRsaSuite, 8192, true}, Case{kRsaSuite, 50, false}, Case{kEcdheSuite, 8192, false}}) {
        SuiteEnds ends(suite);
        ends.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE).clients.set(ZEL_SSL_EXTN_SESSIONTICKET_MAX_SIZE, maxSize);
        ReturningPair first(ends);
        ASSERT_EQ(first.handshake(), kSuccess);
        const std::string issued = toHex(first.toClient.message(HandshakeType::NewSessionTicket));
        // Six zero bytes are a lifetime and a ticket length of zero. By default that is what a
        // server sends for an ephemeral suite.
        EXPECT_EQ(issued == "000000000000", suite == kEcdheSuite);

        ReturningPair second(ends);
        ASSERT_EQ(second.handshake(), kSuccess);
        // What comes back is the whole message with its lifetime and length, not just the ticket.
        // An empty string means that the extension is present without data, which asks for a new
        // ticket.
        EXPECT_EQ(helloExtension(second.toServer, SessionTicket), kept ? issued : "");
        // Where the ticket was not kept, the session is not resumed by its id either.
        EXPECT_EQ(second.server.resumed(), kept);
    }
}

TEST(SessionTickets, SecretsOfATls13SessionStayOutOfTheOlderExtension) {
    SuiteEnds ends;
    // Both kinds of ticket are on, the extension of the older versions and the message of TLS 1.3,
    // so the client could confuse the two.
    ends.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE).set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    for (Environment* end : {&ends.clients, &ends.servers}) {
        end->versions(ProtocolMask::of(Protocol::Tls12, Protocol::Tls13));
    }
    for (const bool resumed : {false, true}) {
        ReturningPair pair(ends);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_TRUE(pair.exchange());
        EXPECT_EQ(pair.client.resumed(), resumed);
        // The second hello offers the TLS 1.3 session and, for a server that only knows TLS 1.2,
        // may also carry the older extension. That one may be absent or empty, but it must not
        // contain anything from the session.
        EXPECT_EQ(helloExtension(pair.toServer, SessionTicket).value_or(""), "");
    }
}

}  // namespace
}  // namespace zel::test
