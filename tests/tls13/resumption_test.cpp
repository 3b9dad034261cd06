/*
 * Checks when a TLS 1.3 session is resumed from a ticket, when the server falls back to a full
 * handshake, and how tickets are sealed and stored. Most handshake tests share a pattern: a first
 * connection leaves tickets with the client's environment, a later one offers them, and both ends
 * say whether they resumed. Tickets arrive after the handshake, so the client must read once,
 * which exchange() does, before it can use them; some tests skip that step so that the client
 * learns nothing new. The last three tests work on sealed tickets and stored lists directly,
 * without a connection.
 */
#include <gmock/gmock.h>

#include <numeric>
#include <thread>

#include "platform/base/text.h"
#include "platform/crypto/algorithm_factory.h"
#include "support/tls13_ends.h"
#include "tls13/handshake/ticket_formats.h"
#include "wire/tls13/messages.h"

namespace zel::test {
namespace {

using namespace zelsslTLS13;
using Offer = TLSV13Extension_PreSharedKey_ClientHello;

constexpr int kRequiringCertificate = ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL;

/// The ticket in each ClientHello; empty where there is none.
std::vector<Bytes> offeredTickets(const ConnectionPair& pair) {
    std::vector<Bytes> tickets;
    // Every captured message is decoded as a ClientHello, so there is one entry without a retry
    // and two with one.
    for (const Message& message : pair.toServer.messages()) {
        const auto hello = decodeWire<TLSV13ClientHello>(message.body);
        const auto* offer = hello.extensions.find(ExtensionType::PreSharedKey);
        tickets.push_back(offer ? Bytes(offer->as<Offer>().identities.at(0).identity) : Bytes());
    }
    return tickets;
}

long ticketsSent(ConnectionPair& pair) {
    return std::ranges::count(transcriptTypes(pair.server), HandshakeType::NewSessionTicket);
}

bool resumed(const std::unique_ptr<ConnectionPair>& pair) {
    // The ends must agree, so the server's answer can stand for both.
    EXPECT_EQ(pair->client.resumed(), pair->server.resumed());
    return pair->server.resumed();
}

class Tls13Tickets : public testing::Test, protected Tls13Ends {
protected:
    Tls13Tickets() { both(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE).both(ZEL_USE_IO_EVENTS_HANDSHAKE); }

    // Runs a whole connection, with a change made to the pair before the handshake starts. The
    // exchange at the end is what lets the client take in the tickets.
    std::unique_ptr<ConnectionPair> connectedWith(const std::function<void(ConnectionPair&)>& prepare) {
        auto pair = this->pair();
        prepare(*pair);
        EXPECT_EQ(pair->handshake(), kSuccess);
        EXPECT_TRUE(pair->exchange());
        return pair;
    }

    static auto serverSuites(std::string suites) {
        // Captures by value, because the parameter is gone by the time a pair is prepared.
        return [=](ConnectionPair& pair) { pair.server.set(ZEL_TLSV13_CIPHER_SPECS_EX, suites); };
    }
    static void retry(ConnectionPair& pair) { pair.client.set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE); }
};

// The parameter is forward secrecy: whether a ticket only names a session that the server has cached.
class Tls13TicketKinds : public Tls13Tickets, public testing::WithParamInterface<bool> {
protected:
    Tls13TicketKinds() { servers.set(ZEL_SSL_EXTN_SESSIONTICKET_FORWARDSECRECY, GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(, Tls13TicketKinds, testing::Bool(),
                         [](const auto& info) { return info.param ? "Cached" : "Stateless"; });

TEST_P(Tls13TicketKinds, ResumeWithBothCertificatesAlsoAfterARetry) {
    const auto full = connected(kRequiringCertificate);
    EXPECT_FALSE(resumed(full));
    EXPECT_EQ(ticketsSent(*full), 2);

    const auto again = connected(kRequiringCertificate);
    EXPECT_TRUE(resumed(again));
    EXPECT_EQ(ticketsSent(*again), 1);
    // No certificate is sent when resuming, so the two checks that follow show that both ends take
    // the peer's from the session.
    EXPECT_THAT(transcriptTypes(again->client), testing::Not(testing::Contains(HandshakeType::Certificate)));
    EXPECT_EQ(again->server.peerCertificate(), clientIdentity().certificate);
    EXPECT_EQ(again->client.peerCertificate(), sharedIdentity(KeyKind::P256).certificate);

    EXPECT_TRUE(resumed(connectedWith(retry)));
}

TEST_P(Tls13TicketKinds, RequiredCertificateIsNotSkippedByResuming) {
    // This session has no client certificate. The client still offers its ticket to a server that
    // now demands one, and the server has to turn the ticket down to get the certificate.
    connected();
    const auto required = connected(kRequiringCertificate);
    EXPECT_THAT(offeredTickets(*required), testing::ElementsAre(testing::Not(testing::IsEmpty())));
    EXPECT_FALSE(resumed(required));
    EXPECT_EQ(required->server.peerCertificate(), clientIdentity().certificate);
}

// The thief has the victim's next ClientHello, but not its secrets.
TEST_P(Tls13TicketKinds, CopiedHelloGainsNothingOfTheSession) {
    connected(kRequiringCertificate);
    for (const bool afterRetry : {false, true}) {
        const auto pair = this->pair();
        pair->client.set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE, afterRetry);
        // With a retry the first hello passes unchanged, so that the server asks for a second, and
        // that one is altered.
        pair->toServer.onMessage = altering(HandshakeType::ClientHello, [&, seen = 0](Bytes& body) mutable {
            if (afterRetry && ++seen == 1) return;
            auto hello = decodeWire<TLSV13ClientHello>(body);
            // A changed binder no longer proves that the sender holds the ticket's secret, while a
            // changed identity is not recognised at all. The offer is found at the back because
            // TLS 1.3 requires it to be the last extension.
            auto offer = hello.extensions.back().as<Offer>();
            // After a retry it also tries an identity that the server does not know.
            (afterRetry ? offer.identities[0].identity[12] : offer.binders[0][0]) ^= 1;
            hello.extensions.back() = TLSV13SingleExtension::from(offer);
            body = encodeWire(hello);
        });
        // The handshake is stopped once the server has answered the altered hello: after one
        // round, or after two when the first goes to the HelloRetryRequest.
        for (int flight = 0; flight < (afterRetry ? 2 : 1); ++flight) {
            EXPECT_EQ(pair->client.init(), ZEL_EVENT_IO_WANT_READ);
            EXPECT_EQ(pair->server.init(), ZEL_EVENT_IO_WANT_READ);
        }
        const auto answer = decodeWire<TLSV13ServerHello>(pair->toClient.messages().back().body);
        EXPECT_FALSE(answer.isHelloRetryRequest());
        EXPECT_FALSE(answer.extensions.contains(ExtensionType::PreSharedKey));
        // The session holds the victim's certificate, which must not be reported for a peer that
        // has proved nothing.
        EXPECT_EQ(pair->server.peerCertificate(), Bytes());
    }
}

TEST_F(Tls13Tickets, ReplayedHelloLeavesNoPeerBehind) {
    connected(kRequiringCertificate);
    const auto pair = this->pair();
    EXPECT_EQ(pair->client.init(), ZEL_EVENT_IO_WANT_READ);
    // The hello is unaltered, so its binder is good. The stream ends before the client's Finished,
    // which would show that the sender holds the secrets of this handshake, and without it the
    // server must name no peer.
    pair->toServer.closed = true;
    EXPECT_EQ(pair->server.init(), ZEL_ERROR_SOCKET_CLOSED);
    EXPECT_EQ(pair->server.peerCertificate(), Bytes());
}

TEST_P(Tls13TicketKinds, ForeignTicketGivesAFullHandshake) {
    for (const bool afterRetry : {false, true}) {
        connected();
        Tls13Ends other;
        // The other server issues the opposite kind of ticket, so one that names a cached session
        // meets a stateless server, and the reverse.
        other.both(ZEL_USE_IO_EVENTS_HANDSHAKE).servers.set(ZEL_SSL_EXTN_SESSIONTICKET_FORWARDSECRECY, !GetParam());
        ConnectionPair pair(clients, other.servers);
        pair.client.set(ZEL_PEER_ID, "server").set(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE, afterRetry);
        EXPECT_EQ(pair.handshake(), kSuccess);
        EXPECT_NE(offeredTickets(pair).back(), Bytes());
        EXPECT_FALSE(pair.client.resumed());
    }
}

TEST_F(Tls13Tickets, UnauthenticatedResumptionCanBeAllowed) {
    // Lifts the refusal that RequiredCertificateIsNotSkippedByResuming expects: the session has no
    // client certificate and is resumed all the same.
    servers.set(ZEL_ALLOW_UNAUTHENTICATED_RESUME, ZEL_ALLOW_UNAUTHENTICATED_RESUME_ON);
    connected();
    EXPECT_TRUE(resumed(connected(kRequiringCertificate)));
}

TEST_F(Tls13Tickets, AnotherServerKeyGivesAFullHandshake) {
    Environment twoKeys;
    twoKeys.store(TestStore().addKey("old", sharedIdentity()).addKey("new", sharedIdentity(KeyKind::P256), false));
    twoKeys.only(Protocol::Tls13).set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION).set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    twoKeys.set(ZEL_USE_IO_EVENTS_HANDSHAKE);
    // A session belongs to the server key it began with. The switch to "new" therefore costs a
    // full handshake, and the tickets from that one serve the fourth connection.
    for (const auto& [label, resumes] : {std::pair{"old", false}, {"old", true}, {"new", false}, {"new", true}}) {
        ConnectionPair pair(clients, twoKeys);
        pair.client.set(ZEL_PEER_ID, "server");
        pair.server.set(ZEL_KEYRING_LABEL, label);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_TRUE(pair.exchange());
        EXPECT_EQ(pair.server.resumed(), resumes) << label;
    }
}

TEST_F(Tls13Tickets, TicketKeepsItsSuiteOrIsPassedOver) {
    connectedWith(serverSuites(kAes256));
    const auto kept = connectedWith([](ConnectionPair& pair) {
        // The server now lists the AES-128 suite first, but the ticket decides. This has to hold
        // in the HelloRetryRequest too, since it and the ServerHello must name the same suite.
        serverSuites(concat(kAes128, ',', kAes256))(pair);
        retry(pair);
    });
    EXPECT_TRUE(resumed(kept));
    EXPECT_THAT(kept->client.suite(), testing::HasSubstr("384"));

    // Without the SHA-384 suite the server cannot use the ticket and falls back to a full
    // handshake, whose tickets are bound to SHA-256.
    const auto disabled = connectedWith(serverSuites(kAes128));
    EXPECT_FALSE(resumed(disabled));
    EXPECT_THAT(disabled->server.suite(), testing::HasSubstr("128"));
    // The tickets of the old session, which were made under another hash, are gone.
    EXPECT_TRUE(resumed(connected()));

    // Now the client holds SHA-256 tickets but allows just the SHA-384 suite, so the same mismatch
    // arises from its side.
    EXPECT_FALSE(resumed(connectedWith([](auto& pair) { pair.client.set(ZEL_TLSV13_CIPHER_SPECS_EX, kAes256); })));
}

TEST_F(Tls13Tickets, AcceptanceUnderAnotherHashIsRefused) {
    connectedWith(serverSuites(kAes128));
    const auto pair = this->pair();
    pair->toClient.onMessage = altering(HandshakeType::ServerHello, [](Bytes& body) {
        auto hello = decodeWire<TLSV13ServerHello>(body);
        // The ticket was made under SHA-256, while 0x1302 uses SHA-384. The client is expected to
        // notice this from the suite itself and to answer with IllegalParameter, not to go on and
        // fail at decrypting.
        hello.cipher_suite = 0x1302;
        body = encodeWire(hello);
    });
    EXPECT_EQ(pair->handshake().client, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(pair->client.alertSent(), toWire(Alert::IllegalParameter));
}

TEST_F(Tls13Tickets, SingleUseTicketsAreSpentOneToAHandshake) {
    clients.set(ZEL_SSL_EXTN_SESSIONTICKET_NOREUSE);
    connected();
    // These clients never read, so they learn no new tickets.
    std::vector<Bytes> spent;
    // The first connection left two tickets, so the third round has none to offer and its entry is
    // empty.
    for (const bool resumes : {true, true, false}) {
        const auto pair = this->pair();
        retry(*pair);
        ASSERT_EQ(pair->handshake(), kSuccess);
        EXPECT_EQ(resumed(pair), resumes);
        const std::vector<Bytes> offers = offeredTickets(*pair);
        // The retry repeats the ticket of the first hello: one is spent for the handshake, not one
        // for each hello.
        EXPECT_EQ(offers.at(0), offers.at(1));
        EXPECT_THAT(spent, testing::Not(testing::Contains(offers[0])));
        spent.push_back(offers[0]);
    }
}

TEST_F(Tls13Tickets, OlderConnectionDoesNotBringASpentTicketBack) {
    clients.set(ZEL_SSL_EXTN_SESSIONTICKET_NOREUSE);
    // Stays open while the next connection spends one of its tickets. When it later receives
    // another, that one has to join what the client holds by then, without bringing back the list
    // this connection knew.
    const auto older = connected();
    const Bytes spent = offeredTickets(*connected()).at(0);
    ASSERT_EQ(older->server.misc(ZEL_MISC_SEND_SESSION_TICKET), ZEL_OK);
    ASSERT_TRUE(older->exchange());
    const auto next = connected();
    EXPECT_TRUE(resumed(next));
    EXPECT_NE(offeredTickets(*next).at(0), spent);
}

TEST_F(Tls13Tickets, SessionsOfOneVersionDoNotDisturbTheOther) {
    const auto versions = ProtocolMask::of(Protocol::Tls12, Protocol::Tls13);
    clients.versions(versions);
    servers.versions(versions);
    both(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE).both(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE_EPHEMERAL);
    // Each change of version starts with a full handshake, also the return to TLS 1.2 in the last
    // round, and the connection after it resumes.
    for (const bool tls13 : {false, true, false}) {
        for (const bool resumes : {false, true}) {
            const auto pair = connectedWith([=](ConnectionPair& pair) { pair.server.set(ZEL_PROTOCOL_TLSV13, tls13); });
            EXPECT_EQ(pair->client.get(ZEL_PROTOCOL_USED), tls13 ? ZEL_PROTOCOL_USED_TLSV13 : ZEL_PROTOCOL_USED_TLSV12);
            EXPECT_EQ(resumed(pair), resumes) << tls13;
        }
    }
}

TEST_F(Tls13Tickets, NoneUnlessAskedForAndNoneThatIsTooLong) {
    servers.set(ZEL_SSL_EXTN_SESSIONTICKET_NUMBER, 0);
    clients.set(ZEL_SSL_EXTN_SESSIONTICKET_MAX_SIZE, 600);
    // With the client's certificate in the session, the ticket passes the client's limit of 600
    // bytes. The server sends it on request and the client drops it.
    const auto large = connected(kRequiringCertificate);
    EXPECT_EQ(ticketsSent(*large), 0);
    EXPECT_EQ(large->server.misc(ZEL_MISC_SEND_SESSION_TICKET), ZEL_OK);
    EXPECT_TRUE(large->exchange());

    const auto small = connected();
    // Nothing is offered, so the long ticket was not kept. This session has no client certificate,
    // and its ticket fits.
    EXPECT_EQ(offeredTickets(*small).at(0), Bytes());
    EXPECT_EQ(small->server.misc(ZEL_MISC_SEND_SESSION_TICKET), ZEL_OK);
    EXPECT_TRUE(small->exchange());
    EXPECT_TRUE(resumed(connected()));
}

TEST_F(Tls13Tickets, TicketOutlivesOneChangeOfKeyButNotTwo) {
    servers.set(ZEL_SSL_EXTN_SESSIONTICKET_KEY, std::string(64, 'a'));
    connected();
    // The server opens tickets with its two latest keys. After 'b' these are b and a, so the
    // ticket made under 'a' still opens; after 'c' they are c and b, and it does not.
    for (const auto& [key, resumes] : {std::pair{'b', true}, {'c', false}}) {
        servers.set(ZEL_SSL_EXTN_SESSIONTICKET_KEY, std::string(64, key));
        const auto pair = this->pair();
        // There is no exchange here, because it would bring the client a ticket made under 'b',
        // and the 'c' round would resume with that.
        ASSERT_EQ(pair->handshake(), kSuccess);
        EXPECT_EQ(resumed(pair), resumes);
    }
}

TEST_F(Tls13Tickets, StaleKeyGivesAFullHandshakeAndNoEmptyTicket) {
    servers.set(ZEL_SSL_EXTN_SESSIONTICKET_KEY_LIFETIME, 1).set(ZEL_SSL_EXTN_SESSIONTICKET_KEY, std::string(64, 'a'));
    ASSERT_EQ(servers.init(), ZEL_OK);
    // The key keeps its short life, while the ticket is given a long one.
    servers.set(ZEL_SSL_EXTN_SESSIONTICKET_KEY_LIFETIME, 300);
    connected();
    servers.set(ZEL_SSL_EXTN_SESSIONTICKET_KEY_LIFETIME, 1);
    // This is well past the key's one second. The ticket itself is good for 300, so the client
    // still offers it and the refusal falls to the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(4100));

    const auto pair = connected();
    EXPECT_NE(offeredTickets(*pair).at(0), Bytes());
    EXPECT_FALSE(resumed(pair));
    EXPECT_EQ(ticketsSent(*pair), 1);
}

TEST_F(Tls13Tickets, EmptyTicketIsNotKept) {
    servers.set(ZEL_SSL_EXTN_SESSIONTICKET_NUMBER, 0);
    const auto first = connected();
    // Sent by hand with an ordinary lifetime and nonce, so that the empty ticket is what the
    // client has to object to.
    sendRecord(first->server, ContentType::Handshake,
               encodeHandshake(TLSV13NewSessionTicket{
                   .ticket_lifetime = 300, .ticket_nonce = {1}, .ticket = {}, .extensions = {}}));
    EXPECT_TRUE(first->exchange());

    const auto next = connected();
    const auto hello = decodeWire<TLSV13ClientHello>(next->toServer.messages().at(0).body);
    // Asks for the extension itself, since offeredTickets() gives the same empty value for no
    // ticket and for an empty one.
    EXPECT_FALSE(hello.extensions.contains(ExtensionType::PreSharedKey));
}

TEST_F(Tls13Tickets, ClientChainTooLargeForATicketCostsOnlyTheTicket) {
    // 2 * 66000 hex digits make an extension of 66000 bytes. That is more than 65535, the most
    // that a ticket's two-byte length can state, while a certificate has a three-byte length and
    // still fits the handshake.
    const Identity large =
        sharedRoot().issue({.key = KeyKind::P256, .extensions = {{"1.2.3.4", "DER:" + std::string(2 * 66000, 'a')}}});
    clients.store(TestStore().addKey("client", large));
    const auto pair = connected(kRequiringCertificate);
    EXPECT_EQ(pair->server.peerCertificate(), large.certificate);
    EXPECT_EQ(ticketsSent(*pair), 0);
}

// A sealed ticket opens whole, under its own name and one of the two latest keys, or not at all.
TEST(Tls13TicketSeal, OpensOnlyWholeUnderItsNameAndKeys) {
    const ZELKRYCompositeAlgorithmFactory& factory = defaultAlgorithmFactory();
    const SecretBytes key(kTicketKeySize, 1);
    const SecretBytes newer(kTicketKeySize, 2);
    const SecretBytes newest(kTicketKeySize, 3);
    const Bytes name(kTicketKeyNameSize, 4);
    TLSV13ServerSideNewSessionTicket ticket{{5, 6}, {}, TicketNonce{7, 8, 9}};
    ticket.sessionState = toSecret(asBytes(std::string_view("session")));
    const Bytes sealed = ticket.seal(factory, {name, {key}});

    const auto opens = [&](const TicketKeys& keys, ByteView bytes) {
        const auto opened = TLSV13ServerSideNewSessionTicket::open(factory, keys, bytes);
        // Comparing the encoded forms makes the content count, not just the fact that something
        // was opened.
        return opened && encodeWire(*opened) == encodeWire(ticket);
    };
    EXPECT_TRUE(opens({name, {key}}, sealed));
    // The newest key comes first in the list, and the one that sealed the ticket is now second.
    EXPECT_TRUE(opens({name, {newer, key}}, sealed));
    EXPECT_FALSE(opens({name, {newest, newer}}, sealed));
    EXPECT_FALSE(opens({Bytes(kTicketKeyNameSize, 5), {key}}, sealed));
    EXPECT_FALSE(opens({name, {key}}, ByteView(sealed).first(sealed.size() - 1)));
    // The nonce, the body and the tag.
    for (const size_t at : {size_t{0}, size_t{12}, sealed.size() - 1}) {
        Bytes changed = sealed;
        changed[at] ^= 1;
        EXPECT_FALSE(opens({name, {key}}, changed)) << at;
    }
    // All of a name counts, whatever its length; the last byte of a long one too.
    for (const size_t length : {size_t{0}, size_t{52}, size_t{53}, size_t{300}}) {
        Bytes longName(length, 4);
        const Bytes sealedUnderIt = ticket.seal(factory, {longName, {key}});
        EXPECT_TRUE(opens({longName, {key}}, sealedUnderIt)) << length;
        // An empty name has no last byte to change, and calling back() on it would be undefined.
        if (length == 0) continue;
        longName.back() ^= 1;
        EXPECT_FALSE(opens({longName, {key}}, sealedUnderIt)) << length;
    }
}

// The stored form is a count and then the entries, oldest first, whatever sizes they have.
TEST(Tls13TicketStore, KeepsTheNewestTicketsOldestFirst) {
    std::vector<Bytes> bodies;
    Bytes secrets(64);
    std::iota(secrets.begin(), secrets.end(), uint8_t{0});
    std::vector<hsSessionTicket> tickets;
    // The bodies have 3, 43, 83, 3 and 43 bytes and the secrets below 48 down to 16, so dropping
    // an entry by a fixed size would show. The receive time i tells the entries apart.
    for (uint32_t i = 0; i < 5; ++i) bodies.emplace_back(3 + 40 * (i % 3), static_cast<uint8_t>(i));
    for (uint32_t i = 0; i < 5; ++i) {
        tickets.push_back(
            {{i, 0}, {HandshakeType::NewSessionTicket, bodies[i]}, ByteView(secrets).subspan(i, 48 - 8 * i)});
    }
    // Builds the stored form of the entries from first up to, but not including, last. An empty
    // list is stored as no bytes at all rather than as a count of 0.
    const auto expected = [&](size_t first, size_t last) {
        Bytes bytes;
        appendWire(bytes, static_cast<uint32_t>(last - first));
        for (size_t i = first; i < last; ++i) appendWire(bytes, tickets[i]);
        return last == first ? Bytes() : bytes;
    };
    using Store = TLSV13ClientSideNewSessionTicket;
    for (const size_t most : {1, 2, 3}) {
        SecretBytes stored;
        for (size_t count = 1; count <= tickets.size(); ++count) {
            Store::push_back(stored, tickets[count - 1], most);
            // With at most 2 kept, the fifth push leaves entries 3 and 4, so first is 5 - 2 = 3.
            const size_t first = count > most ? count - most : 0;
            ASSERT_EQ(Bytes(stored.begin(), stored.end()), expected(first, count)) << most << " " << count;
            EXPECT_EQ(Store::oldest(stored).received.seconds, first);
        }
        // Pops until nothing is left: with 2 kept, first runs over 4 and 5, and expected(5, 5) is
        // empty.
        for (size_t first = tickets.size() - most + 1; first <= tickets.size(); ++first) {
            Store::pop_front(stored);
            ASSERT_EQ(Bytes(stored.begin(), stored.end()), expected(first, tickets.size())) << most << " " << first;
        }
    }
}

TEST(Tls13TicketStore, FindsTheSecretOfANonce) {
    // The middle secret is longer than the others, so reaching the third entry depends on reading
    // the length of the second.
    const Bytes secrets[] = {Bytes(32, 1), Bytes(48, 2), Bytes(32, 3)};
    SecretBytes stored;
    for (uint32_t key = 0; key < std::size(secrets); ++key) {
        TLSV13MasterSecrets::push_back(stored, {key, secrets[key]}, std::size(secrets));
    }
    for (uint32_t key = 0; key < std::size(secrets); ++key) {
        const auto found = TLSV13MasterSecrets::find(stored, [&](const auto& entry) { return entry.nonceKey == key; });
        ASSERT_TRUE(found) << key;
        EXPECT_TRUE(sameBytes(found->resumptionMasterSecret, secrets[key])) << key;
    }
    EXPECT_FALSE(TLSV13MasterSecrets::find(stored, [](const auto& entry) { return entry.nonceKey == 3; }));
    // The condition accepts anything, so finding nothing shows that an empty store has no entries
    // to try.
    EXPECT_FALSE(TLSV13MasterSecrets::find({}, [](const auto&) { return true; }));

    // A list that does not decode to its end is refused, even where what matches comes before the fault.
    stored.push_back(0xFF);
    EXPECT_THROW(TLSV13MasterSecrets::find(stored, [](const auto& entry) { return entry.nonceKey == 0; }),
                 zelsslDissectorException);
}

}  // namespace
}  // namespace zel::test
