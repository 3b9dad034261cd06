// Hellos whose extension lists were changed on the way. Where a change is to be tolerated, the receiver goes on to
// its next flight; the handshake then fails all the same, for the two ends no longer share a transcript.

#include <gmock/gmock.h>

#include "common/exception.h"
#include "common/status.h"
#include "platform/base/text.h"
#include "support/connection_pair.h"
#include "support/hex.h"
#include "support/tls13_ends.h"
#include "tls13/extensions/extension_blocks.h"
#include "tls13/handshake/protocol_processor.h"

namespace zel::test {
namespace {

using namespace zelsslTLS13;
using enum ExtensionType;
using Change = std::function<void(TLSV13ExtensionList&)>;

// Edits the extension lists of TLS 1.3 hellos in transit and checks how the receiving end reacts.
// A Change edits a decoded list, and changing() turns it into a message filter that decodes one
// hello, applies the change and encodes the result. Tables of Refusal rows go through
// expectRefusals(), with a new connection per row, or through expectEncryptedRefusals(), which
// hands a list straight to the client's decoder. serverAnswers() covers what a server must put up
// with, by counting its visible messages. The last test changes the key exchange values
// themselves.
constexpr ExtensionType kUnassigned{0x1234};

// Appends at the end even if the type is already there, which is how some rows make duplicates.
// The lambda keeps the view and not the text, so the text must live until the change has run.
// String literals do, and so does the local string in AClientEchoesACookie.
Change adding(ExtensionType type, std::string_view hex = "") {
    return [=](auto& list) { list.push_back({type, fromHex(hex)}); };
}
Change removing(ExtensionType type) {
    // Works on a copy of the extension: a reference into the list would change under std::erase
    // while it moves elements. The count makes sure that exactly one was there, so the type is
    // really gone.
    return [=](auto& list) { ASSERT_EQ(std::erase(list, TLSV13SingleExtension(*list.find(type))), 1u); };
}
Change setting(ExtensionType type, std::string hex) {
    // Replaces the data in place, so the order of the list stays as it was. The type must be
    // present, as the result of find() is used unchecked; the same goes for removing() and
    // doubling().
    return [=](auto& list) { list.find(type)->extension_data = fromHex(hex); };
}
Change doubling(ExtensionType type) {
    return [=](auto& list) { list.push_back(TLSV13SingleExtension(*list.find(type))); };
}
Change both(Change first, Change second) {
    // The order counts when the second change builds on the first. Calls are nested to combine
    // three changes.
    return [=](auto& list) {
        first(list);
        second(list);
    };
}

/// Changes the hello that is number `index` of its kind.
template <class Hello>
MessageFilter changing(int index, Change change) {
    // Hellos are counted in the lambda's own copy of `index`. With index 1, the first hello finds
    // 1 and leaves 0, the second finds 0 and is changed, and later ones find negative numbers. A
    // filter therefore serves one connection only. A HelloRetryRequest is a ServerHello by type
    // and takes number 0.
    return altering(Hello::kType, [=](Bytes& body) mutable {
        if (index-- != 0) return;
        auto hello = decodeWire<Hello>(body);
        change(hello.extensions);
        body = encodeWire(hello);
    });
}

// One row of a table: the change, and the status and alert with which the receiver must answer.
struct Refusal {
    const char* what;
    Change change;
    int status;
    // Left out where the receiver must fail without sending an alert, which alertSent() reports as
    // -1.
    std::optional<Alert> alert = {};
};

class HostileTls13Extensions : public testing::Test {
protected:
    HostileTls13Extensions() {
        // The tables depend on these settings. X25519 (001d) comes first, so the client's first
        // share is for that group, while SECP256R1 (0017) is listed without one. The name "a" is
        // 61 in hex, and the protocol "h2" is 6832.
        clients.client()
            .only(Protocol::Tls13)
            .set(ZEL_TLS_EXTN_SUPPORTED_GROUPS,
                 "ZEL_TLS_SUPPORTED_GROUP_ECDHE_X25519,ZEL_TLS_SUPPORTED_GROUP_ECDHE_SECP256R1")
            .set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("a"))
            .set(ZEL_SSL_EXTN_ALPN, "h2");
        // The server's only key is on P-256. That fits the scheme 0403 but not 0807, which is
        // Ed25519 and serves as the foreign scheme in the tables.
        servers.server(sharedIdentity(KeyKind::P256))
            .only(Protocol::Tls13)
            .set(ZEL_SSL_EXTN_ALPN, "h2")
            .set(ZEL_SSL_EXTN_PADDING_ENABLE);
    }

    // The type of hello decides who is tested: a changed ClientHello goes to the server, a changed
    // ServerHello to the client. `index` picks the first or second hello of that kind, so the test
    // must force a retry before it asks for number 1.
    template <class Hello>
    void expectRefusals(int index, std::initializer_list<Refusal> refusals) {
        constexpr bool kByServer = Hello::kType == HandshakeType::ClientHello;
        for (const Refusal& refusal : refusals) {
            SCOPED_TRACE(refusal.what);
            ConnectionPair pair(clients, servers);
            (kByServer ? pair.toServer : pair.toClient).onMessage = changing<Hello>(index, refusal.change);
            const Outcome outcome = pair.handshake();
            EXPECT_EQ(kByServer ? outcome.server : outcome.client, refusal.status);
            EXPECT_EQ((kByServer ? pair.server : pair.client).alertSent(), refusal.alert ? toWire(*refusal.alert) : -1);
        }
    }

    /// The pipe cannot reach encrypted messages, so their lists go straight to a client that has sent its hello.
    template <class Block>
    void expectEncryptedRefusals(std::initializer_list<Refusal> refusals) {
        for (const Refusal& refusal : refusals) {
            SCOPED_TRACE(refusal.what);
            ConnectionPair pair(clients, servers);
            // The client must have sent its hello, because what it may accept depends on what it
            // offered. The test has to switch on I/O events beforehand, or this call would not
            // return at this point.
            ASSERT_EQ(pair.client.init(), ZEL_EVENT_IO_WANT_READ);
            tls13ProtocolProcessor client(*asSocket(pair.client)->d_sslHandle);
            ASSERT_EQ(client.handshake(), Error::WantRead);
            // The list starts empty, so the changes here can only add; the others would look for
            // an extension that is not there.
            TLSV13ExtensionList list;
            refusal.change(list);
            try {
                Block::decode(client, list);
                ADD_FAILURE() << "accepted";
            } catch (const ZELSSLException& exception) {
                // After an alert, the next step sends it and gives its code.
                const Result code = refusal.alert ? client.handshake() : Result::fromCode(exception.getError());
                // old2newerr() maps the internal code to the kind of status that the tables use,
                // so rows read the same as those of expectRefusals().
                EXPECT_EQ(old2newerr(code), refusal.status);
            }
            EXPECT_EQ(pair.client.alertSent(), refusal.alert ? toWire(*refusal.alert) : -1);
        }
    }

    /// Whether the server gets as far as its ServerHello. A retry is forced if there is a change for the second hello.
    bool serverAnswers(const Change& first, const Change& second = {}) {
        ConnectionPair pair(clients, servers);
        // An empty Change converts to false. Otherwise the client opens without a share, and the
        // server has to ask for one before there can be a second hello.
        pair.client.set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE, bool(second));
        // Chains two filters that count separately: a hello passes through onFirst, and its single
        // result through onSecond. An empty `second` is never called, as without a retry there is
        // no second hello.
        pair.toServer.onMessage = [onFirst = changing<TLSV13ClientHello>(0, first),
                                   onSecond = changing<TLSV13ClientHello>(1, second)](Message message) {
            return onSecond(onFirst(message).at(0));
        };
        pair.handshake();
        // The pipe sees only what is sent in the clear: one ServerHello, or two messages when a
        // HelloRetryRequest goes first. What fails later does not count.
        return pair.toClient.messages().size() == (second ? 2 : 1);
    }

    Environment clients, servers;
};

// Not the same as leaving out the second change: it is a callable Change, so serverAnswers() still
// forces a retry but leaves the second hello as it is.
const Change kNothing = [](auto&) {};
const Change kReverse = [](auto& list) { std::ranges::reverse(list); };
// Reads as 7 bytes of identities, with one identity of the single byte aa and an age of 0, then 2
// bytes of binders, with the single byte bb. No server has issued such a ticket.
constexpr char kSomeTicket[] = "0007 0001aa 00000000  0002 01bb";

// Rows with a doubled extension end in ZEL_INVALID_STATE without an alert. An absent extension
// that the hello needs gives MissingExtension, and lists that are well formed but share nothing
// with the server give HandshakeFailure, ProtocolVersion or NoApplicationProtocol.
TEST_F(HostileTls13Extensions, ClientHello) {
    using enum Alert;
    // Some rows turn on a single detail. The key shares "0017 0000 001d 0000" name two listed
    // groups, but in the reverse order of the list. The name "01 0001 61" has type 1, where a host
    // name has 0. The protocol 4832 is "H2" and must not match "h2", since the comparison is by
    // bytes. The cut protocol announces three bytes where two follow.
    expectRefusals<TLSV13ClientHello>(
        0, {
               {"no common version", setting(SupportedVersions, "04 7a7a 0300"), ZEL_ERROR_UNSUPPORTED,
                Alert::ProtocolVersion},
               {"versions twice", doubling(SupportedVersions), ZEL_INVALID_STATE},
               {"groups twice", doubling(SupportedGroups), ZEL_INVALID_STATE},
               {"shares twice", doubling(KeyShare), ZEL_INVALID_STATE},
               {"no schemes", removing(SignatureAlgorithms), ZEL_ERROR_BAD_MESSAGE, MissingExtension},
               {"empty schemes", setting(SignatureAlgorithms, "0000"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
               {"foreign schemes", setting(SignatureAlgorithms, "0002 0807"), ZEL_ERROR_UNSUPPORTED, HandshakeFailure},
               {"half a scheme", setting(SignatureAlgorithms, "0003 0403 08"), ZEL_ERROR_UNKNOWN_ERROR},
               {"foreign certificate schemes", adding(SignatureAlgorithmsCert, "0002 0807"), ZEL_ERROR_UNSUPPORTED,
                HandshakeFailure},
               {"empty groups", setting(SupportedGroups, "0000"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
               {"no shares", removing(KeyShare), ZEL_ERROR_BAD_MESSAGE, MissingExtension},
               {"a share of no listed group", setting(SupportedGroups, "0002 0017"), ZEL_ERROR_BAD_MESSAGE,
                IllegalParameter},
               {"shares out of order", setting(KeyShare, "0008 0017 0000 001d 0000"), ZEL_ERROR_BAD_MESSAGE,
                IllegalParameter},
               {"two shares of a group listed twice",
                both(setting(SupportedGroups, "0004 001d 001d"), setting(KeyShare, "0008 001d 0000 001d 0000")),
                ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
               {"empty shares without groups", both(removing(SupportedGroups), setting(KeyShare, "0000")),
                ZEL_ERROR_BAD_MESSAGE, MissingExtension},
               {"no common group", both(setting(SupportedGroups, "0002 1234"), setting(KeyShare, "0004 1234 0000")),
                ZEL_ERROR_UNSUPPORTED, HandshakeFailure},
               {"no group to ask for", both(setting(SupportedGroups, "0002 1234"), setting(KeyShare, "0000")),
                ZEL_ERROR_UNSUPPORTED, HandshakeFailure},
               {"another kind of name", setting(ServerName, "0004 01 0001 61"), ZEL_ERROR_BAD_MESSAGE, DecodeError},
               {"no common protocol", setting(Alpn, "0003 02 4832"), ZEL_ERROR_BAD_MESSAGE, NoApplicationProtocol},
               {"a cut protocol", setting(Alpn, "0003 03 6832"), ZEL_ERROR_BAD_MESSAGE, DecodeError},
               {"padding that is not zero", adding(Padding, "0001"), ZEL_ERROR_BAD_MESSAGE, DecodeError},
               {"a ticket without modes", adding(PreSharedKey, kSomeTicket), ZEL_ERROR_BAD_MESSAGE, MissingExtension},
               {"a ticket without key exchange",
                both(adding(PskKeyExchangeModes, "01 00"), adding(PreSharedKey, kSomeTicket)), ZEL_ERROR_BAD_MESSAGE,
                MissingExtension},
               {"no identities", adding(PreSharedKey, "0000 0000"), ZEL_INVALID_STATE},
           });
}

TEST_F(HostileTls13Extensions, ServerNames) {
    using enum Alert;
    // Each entry joins a name and a key label, both terminated. The name "b" points to a label for
    // which the server has no usable key.
    servers.set(ZEL_SSL_EXTN_SERVERNAME_LIST, terminated("a") + terminated("server"))
        .set(ZEL_SSL_EXTN_SERVERNAME_LIST, terminated("b") + terminated("missing"));
    // The first row holds two entries of four bytes: type 00, length 0001 and the letter 61. The
    // lengths are right, so the refusal is for the repeated name.
    expectRefusals<TLSV13ClientHello>(0, {
                                             {"the same name twice", setting(ServerName, "0008 00 0001 61 00 0001 61"),
                                              ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
                                             {"a name without a usable key", setting(ServerName, "0004 00 0001 62"),
                                              ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
                                         });
}

TEST_F(HostileTls13Extensions, ACriticalListOfServerNames) {
    using enum Alert;
    // With the critical list, a name that matches nothing ends the handshake instead of passing
    // unheeded, and so does an empty list of names.
    servers.set(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_LIST, terminated("a") + terminated("server"));
    expectRefusals<TLSV13ClientHello>(
        0, {
               {"no name at all", setting(ServerName, "0000"), ZEL_ERROR_BAD_MESSAGE, UnrecognizedName},
               {"an unknown name", setting(ServerName, "0004 00 0001 63"), ZEL_ERROR_BAD_MESSAGE, UnrecognizedName},
           });
    // The unchanged client asks for "a", which is listed, so the refusals above come from the
    // changes and not from the setting.
    EXPECT_EQ(ConnectionPair(clients, servers).handshake(), kSuccess);
}

TEST_F(HostileTls13Extensions, RetriedClientHello) {
    using enum Alert;
    // Without a share in the first hello the server must ask for one, which brings about the
    // second hello that the rows change.
    clients.set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE);
    // Apart from the share that was asked for, the second hello must repeat the first, even where
    // the new value would do by itself: "0002 001d" still holds a group that the server supports.
    // The last row differs in its result: 0017 is listed but is not the group the server
    // requested.
    expectRefusals<TLSV13ClientHello>(
        1,
        {
            {"other versions", setting(SupportedVersions, "04 0304 0303"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
            {"versions dropped", removing(SupportedVersions), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
            {"shares dropped", removing(KeyShare), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
            {"another name", setting(ServerName, "0004 00 0001 62"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
            {"other groups", setting(SupportedGroups, "0002 001d"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
            {"other schemes", setting(SignatureAlgorithms, "0002 0403"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
            {"a cookie that was never sent", adding(Cookie, "0001 aa"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
            {"a new ticket", both(adding(PskKeyExchangeModes, "01 01"), adding(PreSharedKey, kSomeTicket)),
             ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
            {"still no share", setting(KeyShare, "0000"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
            {"not the share asked for", setting(KeyShare, "0004 0017 0000"), ZEL_ERROR_UNSUPPORTED, HandshakeFailure},
        });
}

TEST_F(HostileTls13Extensions, ServerHello) {
    using enum Alert;
    // Now the client is the one to refuse. The share in the fourth row is for 0017, while the
    // client offered one for 001d only. The protocol in the last row is the right one, but it
    // belongs in the encrypted extensions and must not appear here.
    expectRefusals<TLSV13ServerHello>(
        0, {
               {"an earlier version", setting(SupportedVersions, "0303"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
               {"shares twice", doubling(KeyShare), ZEL_INVALID_STATE},
               {"no share", removing(KeyShare), ZEL_ERROR_BAD_MESSAGE, MissingExtension},
               {"a share of another group", setting(KeyShare, "0017 0001 04"), ZEL_ERROR_BAD_MESSAGE, HandshakeFailure},
               {"a ticket that was not offered", adding(PreSharedKey, "0000"), ZEL_ERROR_UNSUPPORTED,
                UnsupportedExtension},
               {"a protocol in the clear", adding(Alpn, "0003 02 6832"), ZEL_ERROR_BAD_MESSAGE, UnsupportedExtension},
           });
}

TEST_F(HostileTls13Extensions, HelloRetryRequestAndTheServerHelloAfterIt) {
    using enum Alert;
    // The client's first share is for X25519, which the server may not use now, so it answers with
    // a HelloRetryRequest. That is ServerHello number 0 for the filter, and the real one is number
    // 1.
    servers.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED, "ZEL_TLS_SUPPORTED_GROUP_ECDHE_SECP256R1");
    // In a retry request the key share is just a group. It must be one that the client listed but
    // sent no share for: 001d was already offered, and 0018 was never listed.
    expectRefusals<TLSV13ServerHello>(
        0, {
               {"the group already offered", setting(KeyShare, "001d"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
               {"a group not listed", setting(KeyShare, "0018"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
               {"no version", removing(SupportedVersions), ZEL_ERROR_BAD_MESSAGE, MissingExtension},
               {"neither a share nor a cookie", removing(KeyShare), ZEL_ERROR_BAD_MESSAGE, MissingExtension},
               {"something unknown", adding(kUnassigned), ZEL_ERROR_BAD_MESSAGE, UnsupportedExtension},
               {"a ticket", adding(PreSharedKey, "0000"), ZEL_ERROR_BAD_MESSAGE, UnsupportedExtension},
               {"cookies twice", both(adding(Cookie, "0001 aa"), adding(Cookie, "0001 aa")), ZEL_INVALID_STATE},
               {"versions twice", doubling(SupportedVersions), ZEL_INVALID_STATE},
           });
    // Without the version extension this hello would read as one of an earlier version, which
    // cannot follow a retry. Nor may the server return to the group it turned down.
    expectRefusals<TLSV13ServerHello>(
        1,
        {
            {"a late fallback", removing(SupportedVersions), ZEL_ERROR_BAD_MESSAGE, MissingExtension},
            {"no share", removing(KeyShare), ZEL_ERROR_BAD_MESSAGE, MissingExtension},
            {"the first group after all", setting(KeyShare, "001d 0001 09"), ZEL_ERROR_BAD_MESSAGE, HandshakeFailure},
        });
}

TEST_F(HostileTls13Extensions, EncryptedMessages) {
    using enum Alert;
    clients.set(ZEL_USE_IO_EVENTS_HANDSHAKE);
    // A server acknowledges a name with empty data, so one byte is already too much, while a
    // second acknowledgement is a duplicate. The last row puts an allowed extension in front, to
    // show that the check does not stop at the first one it accepts.
    expectEncryptedRefusals<tls13EncryptedExtensionsExtns>({
        {"a key share", adding(KeyShare, "001d 0000"), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
        {"early data", adding(EarlyData), ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
        {"a name", adding(ServerName, "00"), ZEL_ERROR_BAD_MESSAGE, DecodeError},
        {"two acknowledgements", both(adding(ServerName), adding(ServerName)), ZEL_INVALID_STATE},
        {"no protocol", adding(Alpn, "0000"), ZEL_ERROR_BAD_MESSAGE},
        {"a protocol that was not offered", adding(Alpn, "0003 02 6833"), ZEL_ERROR_BAD_MESSAGE},
        {"groups twice", both(adding(SupportedGroups, "0000"), adding(SupportedGroups, "0002 001d")),
         ZEL_INVALID_STATE},
        {"a forbidden one after those allowed", both(adding(SupportedGroups, "0002 001d"), adding(StatusRequest)),
         ZEL_ERROR_BAD_MESSAGE, IllegalParameter},
    });
    // The first row also carries an extension of unknown type. The alert speaks of the missing
    // schemes, so the unknown one was passed over.
    expectEncryptedRefusals<tls13CertificateRequestExtns>({
        {"no schemes", both(adding(CertificateAuthorities, "0000"), adding(kUnassigned)), ZEL_ERROR_BAD_MESSAGE,
         MissingExtension},
        {"schemes twice", both(adding(SignatureAlgorithms, "0002 0403"), adding(SignatureAlgorithms, "0002 0403")),
         ZEL_INVALID_STATE},
        {"foreign schemes", adding(SignatureAlgorithms, "0002 0807"), ZEL_ERROR_UNSUPPORTED, HandshakeFailure},
    });
    // For a certificate entry an unknown extension is an error, unlike in the certificate request
    // above. The client did not ask for a status, so it must not get one, whatever its content.
    expectEncryptedRefusals<tls13CertificateEntryExtns>({
        {"a status that was not asked for", adding(StatusRequest, "01 000000"), ZEL_ERROR_UNSUPPORTED,
         UnsupportedExtension},
        {"something unknown", adding(kUnassigned), ZEL_ERROR_BAD_MESSAGE, DecodeError},
    });
}

TEST_F(HostileTls13Extensions, WhatAServerTolerates) {
    // Mode 01 is a ticket combined with a key exchange, which the server needs; mode 00, a ticket
    // alone, is refused in the ClientHello test. The pre-shared key is added last, as TLS 1.3
    // demands that it close the list.
    const Change ticket = both(adding(PskKeyExchangeModes, "01 01"), adding(PreSharedKey, kSomeTicket));
    EXPECT_TRUE(serverAnswers(both(kReverse, both(adding(kUnassigned, "aa"), adding(EarlyData)))));
    // Early data must be gone from the second hello, and padding may differ there. The order of
    // the list may change too.
    EXPECT_TRUE(serverAnswers(adding(EarlyData), both(kReverse, adding(Padding, "00"))));
    // The ticket is in the first hello only. A client may withdraw it, whereas RetriedClientHello
    // shows that it may not bring in a new one.
    EXPECT_TRUE(serverAnswers(ticket, kNothing));
    EXPECT_FALSE(serverAnswers(adding(EarlyData), adding(EarlyData)));
    // An unknown extension gets no such leave: once sent, it must be in the second hello as well.
    EXPECT_FALSE(serverAnswers(adding(kUnassigned), kNothing));
}

// Our server asked for another group, so it refuses what follows; only the client's answer counts here. The first
// offer stands, be it a share or an empty list.
TEST_F(HostileTls13Extensions, ACookieAloneKeepsTheFirstShare) {
    servers.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED, "ZEL_TLS_SUPPORTED_GROUP_ECDHE_SECP256R1");
    // The first hello holds either a share for X25519 or an empty list, and the second must carry
    // the same bytes in both cases.
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "an empty list" : "a share");
        ConnectionPair pair(clients, servers);
        pair.client.set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE, empty);
        // Takes the group out of the retry request and puts in a cookie, so the request still asks
        // for a change and the client has reason to answer.
        pair.toClient.onMessage = changing<TLSV13ServerHello>(0, both(removing(KeyShare), adding(Cookie, "0001 aa")));
        pair.handshake();
        // The client accepted the request, whatever the server made of the answer.
        EXPECT_EQ(pair.client.alertSent(), -1);
        const auto first = decodeWire<TLSV13ClientHello>(pair.toServer.messages().at(0).body);
        const auto retried = decodeWire<TLSV13ClientHello>(pair.toServer.messages().at(1).body);
        ASSERT_TRUE(retried.extensions.contains(KeyShare));
        const auto& offered = first.extensions.find(KeyShare)->extension_data;
        // An empty list is only its own length, 0000, and so has two bytes. A share for X25519
        // takes 2 + 2 + 2 + 32 = 38.
        EXPECT_EQ(offered.size() == 2, empty);
        EXPECT_EQ(retried.extensions.find(KeyShare)->extension_data, offered);
        EXPECT_EQ(retried.extensions.find(Cookie)->extension_data, fromHex("0001 aa"));
    }
}

TEST_F(HostileTls13Extensions, AClientEchoesACookie) {
    // A length of 0020 and 64 hex digits, which give 32 bytes of cc. The client must return them
    // with the length in front, exactly as they came.
    const std::string cookie = "0020" + std::string(64, 'c');
    ConnectionPair pair(clients.set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE), servers);
    pair.toClient.onMessage = changing<TLSV13ServerHello>(0, adding(Cookie, cookie));
    pair.handshake();
    const auto retried = decodeWire<TLSV13ClientHello>(pair.toServer.messages().at(1).body);
    ASSERT_TRUE(retried.extensions.contains(Cookie));
    EXPECT_EQ(retried.extensions.find(Cookie)->extension_data, fromHex(cookie));
}

// The two overloads hide that a client sends a list of shares and a server a single one, so
// changingShare() needs only one body.
Bytes& keyExchangeOf(TLSV13Extension_KeyShare_ClientHello& body) {
    return body.client_shares.at(0).key_exchange;
}
Bytes& keyExchangeOf(TLSV13Extension_KeyShare_ServerHello& body) {
    return body.server_share.key_exchange;
}

/// Changes the value of the first share of a hello.
template <class Hello>
MessageFilter changingShare(std::function<void(Bytes&)> change) {
    using Body = std::conditional_t<Hello::kType == HandshakeType::ClientHello, TLSV13Extension_KeyShare_ClientHello,
                                    TLSV13Extension_KeyShare_ServerHello>;
    // Always aims at hello number 0. For a ServerHello this suits only a handshake without a
    // retry, since a HelloRetryRequest has a group but no value to change.
    return changing<Hello>(0, [=](auto& list) {
        TLSV13SingleExtension& extension = *list.find(KeyShare);
        auto body = extension.template as<Body>();
        change(keyExchangeOf(body));
        // Assigns through the reference, so the extension keeps its place in the list and gets
        // data encoded anew from the changed body.
        extension = TLSV13SingleExtension::from(body);
    });
}

// No point, key or value of the group, or one that gives a secret of zeros (RFC 8446 sections 4.2.8.2 and 7.4).
TEST(HostileTls13KeyShare, ValueOutsideTheGroupIsIllegalAndEndsOnlyItsOwnHandshake) {
    // Keeps the length, so only the value is at fault: in X25519 and X448 a public value of zero
    // always gives a shared secret of zeros.
    const auto zeroed = [](Bytes& value) { std::ranges::fill(value, 0); };
    const auto shortened = [](Bytes& value) { value.pop_back(); };
    const auto lengthened = [](Bytes& value) { value.push_back(0); };
    // Flips the lowest bit of Y. A given X goes only with Y and its negative, so the point leaves
    // the curve while its form stays correct.
    const auto offTheCurve = [](Bytes& value) { value.back() ^= 1; };
    // A SECP256R1 point has 65 bytes, so 65 / 2 + 1 = 33 remain: the mark and X. The mark 2 makes
    // this a proper compressed point, a form that TLS 1.3 does not allow.
    const auto compressed = [](Bytes& value) { value.resize(value.size() / 2 + 1), value.front() = 2; };
    const auto infinity = [](Bytes& value) { value = {0}; };
    const std::tuple<const char*, const char*, std::function<void(Bytes&)>> cases[] = {
        {"X25519", "zero", zeroed},
        {"X25519", "short", shortened},
        {"X448", "zero", zeroed},
        {"X448", "long", lengthened},
        {"SECP256R1", "off the curve", offTheCurve},
        {"SECP256R1", "compressed", compressed},
        {"SECP256R1", "infinity", infinity},
        {"SECP384R1", "off the curve", offTheCurve},
        {"SECP521R1", "off the curve", offTheCurve},
    };
    for (const auto& [group, what, change] : cases) {
        SCOPED_TRACE(concat(group, ' ', what));
        Tls13Ends ends;
        // With a single group on the client's side, both shares are sure to belong to the group
        // under test.
        ends.clients.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS, concat("ZEL_TLS_SUPPORTED_GROUP_ECDHE_", group));
        // Noted before the refusals, to show below that a failed handshake leaves the settings of
        // both environments as they were.
        const std::string offered = ends.clients.get(ZEL_TLS_EXTN_SUPPORTED_GROUPS);
        const std::string allowed = ends.servers.get(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED);
        // The same fault is tried on both ends: a changed share of the client must be refused by
        // the server, and the other way round.
        for (const bool byServer : {true, false}) {
            const auto pair = ends.pair();
            if (byServer) {
                pair->toServer.onMessage = changingShare<TLSV13ClientHello>(change);
            } else {
                pair->toClient.onMessage = changingShare<TLSV13ServerHello>(change);
            }
            const Outcome outcome = pair->handshake();
            EXPECT_EQ(byServer ? outcome.server : outcome.client, ZEL_ERROR_BAD_MESSAGE) << byServer;
            EXPECT_EQ((byServer ? pair->server : pair->client).alertSent(), toWire(Alert::IllegalParameter))
                << byServer;
        }
        EXPECT_EQ(ends.clients.get(ZEL_TLS_EXTN_SUPPORTED_GROUPS), offered);
        EXPECT_EQ(ends.servers.get(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED), allowed);
        // A new pair from the same environments, without a filter. Its success shows that the
        // group works here, so the refusals were due to the changed value and not to a lack of
        // support.
        const auto good = ends.pair();
        ASSERT_EQ(good->handshake(), kSuccess);
        EXPECT_THAT(good->client.get(ZEL_TLS_EXTN_SUPPORTED_GROUP_USED), testing::HasSubstr(group));
    }
}

}  // namespace
}  // namespace zel::test
