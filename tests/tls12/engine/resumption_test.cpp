/*
 * Connects several times through the same environments and checks when a later handshake takes up
 * the earlier session, by id or by ticket, and when it has to be a full one. The environments
 * carry what is remembered from one pair to the next, so the order of the connections matters: the
 * first makes the session, and later ones meet it after a setting, key or message has changed.
 * Most steps go through connects(), which wants both ends to agree on the resumption and then to
 * exchange data. Where an altered hello would spoil the handshake anyway, the tests look for the
 * server's Certificate message, which only a full handshake contains.
 */
#include "support/two_environments.h"

namespace zel::test {
namespace {

using enum HandshakeType;

// In the body of either hello, the 2-byte version and the 32-byte random come before the length
// byte of the session id. The id itself starts one byte later, at 35.
constexpr size_t kSessionIdOffset = 34;

// Nothing is moved out of the pair, although it is taken as an rvalue. Callers can therefore pass
// std::move(pair) and still inspect that pair afterwards.
testing::AssertionResult connects(ConnectionPair&& pair, bool resumed) {
    const Outcome outcome = pair.handshake();
    if (outcome != kSuccess) return testing::AssertionFailure() << outcome;
    if (pair.client.resumed() != resumed || pair.server.resumed() != resumed)
        return testing::AssertionFailure() << (resumed ? "not resumed" : "resumed");
    // Matching flags do not show that both ends hold the same keys; data going through does.
    return pair.exchange();
}

TEST(Resumption, WorksByIdInEveryVersionAndMode) {
    for (const Protocol version : {Protocol::Ssl3, Protocol::Tls10, Protocol::Tls11, Protocol::Tls12}) {
        for (const int events : {ZEL_FALSE, ZEL_TRUE}) {
            TwoEnvironments ends(version);
            ends.authenticateClients().setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE, events);
            ASSERT_TRUE(connects(ResumingPair(ends), false));
            ResumingPair second(ends);
            ASSERT_TRUE(connects(std::move(second), true));
            EXPECT_EQ(second.server.peerCertificate(), ends.clientIdentity().certificate);
        }
    }
}

TEST(Resumption, AClientThatOpensInSsl2FormatOffersALaterSessionInAnOrdinaryHello) {
    Environment clients, servers;
    clients.client();
    servers.server();
    ResumingPair first(clients, servers);
    ASSERT_TRUE(connects(std::move(first), false));
    // The top bit of the first byte marks the SSL 2 record header. A later record layer puts its
    // content type there, as the second connection does.
    EXPECT_EQ(first.toServer.written().front(), 0x80);
    ResumingPair second(clients, servers);
    ASSERT_TRUE(connects(std::move(second), true));
    EXPECT_EQ(second.toServer.written().front(), toWire(ContentType::Handshake));
}

TEST(Resumption, WorksAfterAFallbackFromTls13OnEitherSide) {
    for (const auto side : {&TwoEnvironments::clients, &TwoEnvironments::servers}) {
        TwoEnvironments ends;
        (ends.*side).set(ZEL_PROTOCOL_TLSV13);
        ASSERT_TRUE(connects(ResumingPair(ends), false));
        EXPECT_TRUE(connects(ResumingPair(ends), true));
    }
}

TEST(Resumption, ADeclinedSessionLeavesNoIdentityBehind) {
    TwoEnvironments ends;
    ends.authenticateClients(ZEL_SERVER_SESSION_WITH_CL_AUTH);
    ResumingPair victim(ends);
    ASSERT_EQ(victim.handshake(), kSuccess);

    // The sniffed id comes with an offer that forces a full handshake.
    Environment attackers;
    // The victim's session was made without an extended master secret. Offering one now means that
    // the server cannot resume it, even though it knows the id.
    attackers.client().only(Protocol::Tls12).set(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE);
    ConnectionPair attack(attackers, ends.servers);
    const Bytes serverHello = victim.toClient.message(ServerHello);
    attack.toServer.onMessage = altering(ClientHello, [&](Bytes& body) {
        // The hello has an empty id, so the length byte goes from 0 to 32 and the 32 bytes taken
        // from the ServerHello are inserted right behind it.
        body[kSessionIdOffset] = 32;
        const auto id = serverHello.begin() + kSessionIdOffset + 1;
        body.insert(body.begin() + kSessionIdOffset + 1, id, id + 32);
    });
    attack.handshake();
    EXPECT_FALSE(attack.toClient.message(Certificate).empty());
    EXPECT_TRUE(attack.server.peerCertificate().empty());
}

TEST(Resumption, AnUnprovedResumptionShowsNoIdentity) {
    TwoEnvironments ends;
    ASSERT_TRUE(connects(ResumingPair(ends.authenticateClients()), false));
    ResumingPair pair(ends);
    // The first body byte decides. It is 1 for a ClientHello and also for ChangeCipherSpec, so
    // both pass; the server is left waiting for the client's Finished, the only proof that the
    // client knows the session's secret.
    pair.toServer.onRecord = [](Record record) { return std::vector(record.body[0] == toWire(ClientHello), record); };
    EXPECT_NE(pair.handshake().server, ZEL_OK);
    EXPECT_TRUE(pair.server.peerCertificate().empty());
}

TEST(Resumption, ASessionWithoutACertificateDoesNotSatisfyAServerThatRequiresOne) {
    const auto requireCertificate = +[](int* type, const char*) { *type = ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL; };
    for (const int tickets : {ZEL_FALSE, ZEL_TRUE}) {
        for (const bool byCallback : {false, true}) {
            TwoEnvironments ends;
            ASSERT_TRUE(connects(ResumingPair(ends.setOnBoth(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE, tickets)), false));
            // The stricter demand is put on this connection alone, after the session was made
            // without a certificate. It must hold whether it is set directly or comes from the
            // callback during the handshake.
            ResumingPair pair(ends);
            byCallback ? pair.server.set(ZEL_RESET_SESSION_TYPE_CALLBACK, requireCertificate)
                       : pair.server.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
            EXPECT_EQ(pair.handshake().server, ZEL_ERROR_BAD_CERT);
        }
    }
    TwoEnvironments lenient;
    // With this switch the same kind of session resumes even though a certificate is demanded.
    lenient.servers.set(ZEL_ALLOW_UNAUTHENTICATED_RESUME, ZEL_ALLOW_UNAUTHENTICATED_RESUME_ON);
    ASSERT_TRUE(connects(ResumingPair(lenient), false));
    ResumingPair pair(lenient);
    pair.server.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
    EXPECT_TRUE(connects(std::move(pair), true));
}

TEST(Resumption, ASessionKeepsToItsVersion) {
    for (const int tickets : {ZEL_FALSE, ZEL_TRUE}) {
        TwoEnvironments ends;
        const auto both = ProtocolMask::of(Protocol::Tls11, Protocol::Tls12);
        // This suite exists in both versions, so a refusal below can only be due to the version.
        ends.clients.versions(both).suites(Protocol::Tls12, "TLS_RSA_WITH_AES_128_CBC_SHA");
        ends.servers.versions(both).suites(Protocol::Tls12, "TLS_RSA_WITH_AES_128_CBC_SHA");
        ASSERT_TRUE(connects(ResumingPair(ends.setOnBoth(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE, tickets)), false));

        ResumingPair forged(ends);
        // The low version byte turns 3.3 into 3.2, so the resumed TLS 1.2 session seems to be
        // answered in TLS 1.1.
        forged.toClient.onMessage = altering(ServerHello, [](Bytes& body) { body[1] = 2; });
        // Without this the client's fatal alert would reach the server and remove the session from
        // its cache, and the last connection would be a full one for the wrong reason.
        forged.toServer.onRecord = [](Record record) { return std::vector(record.type != ContentType::Alert, record); };
        EXPECT_EQ(forged.handshake().client, ZEL_ERROR_BAD_PEER);

        ResumingPair older(ends);
        older.server.set(ZEL_PROTOCOL_TLSV12, ZEL_FALSE);
        EXPECT_TRUE(connects(std::move(older), false));
    }
}

TEST(Resumption, AFatalAlertUncachesTheServersSession) {
    TwoEnvironments ends;
    ResumingPair first(ends);
    ASSERT_EQ(first.handshake(), kSuccess);
    // The 64 zero bytes carry no valid protection. The client fails on them and sends a fatal
    // alert, which the server receives in its read below.
    first.toClient.inject(Record{ContentType::ApplicationData, {3, 3}, Bytes(64)}.encode());
    EXPECT_EQ(first.client.read().status, ZEL_ERROR_BAD_MAC);
    EXPECT_EQ(first.server.read().status, ZEL_ERROR_SOCKET_CLOSED);
    EXPECT_TRUE(connects(ResumingPair(ends), false));
}

TEST(Resumption, MessagesMayShareTheRecordOfAResumingServerHello) {
    TwoEnvironments ends;
    ASSERT_TRUE(connects(ResumingPair(ends.setOnBoth(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE)), false));
    ResumingPair pair(ends);
    // The first record is kept and gives a count of 0; the second is appended and gives one joined
    // record; later ones pass unchanged. The joined record takes its type from the second, so
    // another handshake message must come between the ServerHello and ChangeCipherSpec.
    pair.toClient.onRecord = [seen = 0, hello = Record()](Record record) mutable {
        if (++seen > 2) return std::vector{record};
        hello = {record.type, record.version, std::move(hello.body)};
        append(hello.body, record.body);
        return std::vector(seen - 1, hello);
    };
    EXPECT_TRUE(connects(std::move(pair), true));
}

TEST(SessionTicket, AClientThatGetsNoneResumesById) {
    TwoEnvironments ends;
    // Only the client asks for tickets, so the session id has to remain usable beside the request.
    ends.clients.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
    ASSERT_TRUE(connects(ResumingPair(ends), false));
    EXPECT_TRUE(connects(ResumingPair(ends), true));
}

TEST(SessionTicket, OpensOnAnyServerWithTheKeyUntilItIsRotatedOut) {
    TwoEnvironments ends, other;
    for (TwoEnvironments* each : {&ends, &other}) {
        each->setOnBoth(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE).servers.set(ZEL_SSL_EXTN_SESSIONTICKET_NAME, "name");
        each->servers.set(ZEL_SSL_EXTN_SESSIONTICKET_KEY, std::string(64, 'a'));
    }
    ResumingPair first(ends);
    ASSERT_TRUE(connects(std::move(first), false));
    const Bytes body = first.toClient.message(NewSessionTicket);
    // The lifetime hint comes first: 0x012C is 300 seconds. The ticket's 2-byte length follows,
    // and at offset 6 the key name, padded to 16 bytes.
    EXPECT_EQ(asText(body).substr(0, 4), std::string("\0\0\x01\x2C", 4));
    EXPECT_EQ(asText(body).substr(6, 16), std::string("\x0F"
                                                      "name")
                                              .append(11, '\0'));
    // Name, version, IV, the state's length, the state and the MAC.
    const ByteView ticket = ByteView(body).subspan(6);
    EXPECT_EQ(readBigEndian(ByteView(body).subspan(4, 2)), ticket.size());
    // The state's length stands at offset 37, so 39 bytes come before the state and 33 after it,
    // 72 in all.
    EXPECT_EQ(ticket.size(), 72 + readBigEndian(ticket.subspan(37, 2)));

    // A new key leaves the one before it valid for opening. After 'b' a ticket made under 'a'
    // still opens; after 'c' it no longer does.
    other.servers.set(ZEL_SSL_EXTN_SESSIONTICKET_KEY, std::string(64, 'b'));
    EXPECT_TRUE(connects(ResumingPair(ends.clients, other.servers), true));
    other.servers.set(ZEL_SSL_EXTN_SESSIONTICKET_KEY, std::string(64, 'c'));
    EXPECT_TRUE(connects(ResumingPair(ends.clients, other.servers), false));
}

TEST(SessionTicket, AnAlteredOneOrOneForAServerWithoutKeysIsIgnored) {
    TwoEnvironments ends, keyless;
    ends.setOnBoth(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE).servers.set(ZEL_SSL_EXTN_SESSIONTICKET_NAME, "name");
    keyless.setOnBoth(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE).servers.set(ZEL_SSL_EXTN_SESSIONTICKET_NAME, "name");
    // Key name, version, IV, state and MAC.
    for (const size_t offset : {8, 25, 30, 60, 0}) {
        ResumingPair first(ends);
        ASSERT_TRUE(connects(std::move(first), false));
        const Bytes ticket = first.toClient.message(NewSessionTicket);
        ResumingPair second(ends);
        second.toServer.onMessage = altering(ClientHello, [&](Bytes& body) {
            // The client returns the whole message, so these offsets count its 6 leading bytes: 25
            // is byte 19 of the ticket, within the version. Offset 0 stands for the last byte,
            // which belongs to the MAC.
            std::ranges::search(body, ticket)[offset != 0 ? offset : ticket.size() - 1] ^= 1;
        });
        second.handshake();
        EXPECT_FALSE(second.toClient.message(Certificate).empty()) << offset;
    }
    ASSERT_TRUE(connects(ResumingPair(ends), false));
    // Both servers use the same key name, so the name cannot be the reason for the refusal.
    EXPECT_TRUE(connects(ResumingPair(ends.clients, keyless.servers), false));
}

TEST(SessionTicket, EphemeralSuitesGetOneOnlyWhenAllowed) {
    for (const int allowed : {ZEL_FALSE, ZEL_TRUE}) {
        TwoEnvironments ends;
        ends.suite("TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256").setOnBoth(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
        ends.servers.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE_EPHEMERAL, allowed);
        ResumingPair first(ends);
        ASSERT_TRUE(connects(std::move(first), false));
        // A server that may not issue a ticket still sends the message, with a lifetime and a
        // length of zero: six zero bytes.
        EXPECT_EQ(first.toClient.message(NewSessionTicket) == Bytes(6), !allowed);
        EXPECT_TRUE(connects(ResumingPair(ends), allowed));
    }
}

}  // namespace
}  // namespace zel::test
