// SSL 2.0 between our own ends.

#include <gmock/gmock.h>

#include <cerrno>

#include "support/two_environments.h"

namespace zel::test {
namespace {

using testing::ElementsAre;

// Gives every test its own client and server environments for SSL 2.0, along with the version they
// were made for.
struct Ssl2 : testing::Test, TwoEnvironments {
    Ssl2() : TwoEnvironments(Protocol::Ssl2) {}
};

// The period of 251 divides none of the chunk or record sizes used here, so a lost, repeated or
// swapped piece shows up as a difference.
std::string pattern(size_t length) {
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(i % 251);
    return text;
}

/// Makes every other call fail as a transport does that would block.
std::function<int()> everyOtherCallBlocks() {
    // The state lives in the returned function, so each one starts afresh: its first call gives
    // EAGAIN, its second 0, and so on.
    return [blocks = false]() mutable { return (blocks = !blocks) ? EAGAIN : 0; };
}

TEST_F(Ssl2, EveryCipherKindCarriesDataInRecordsOfItsShape) {
    struct Kind {
        const char* digit;
        const char* code;
        size_t clearKey;
        bool padded;
    };
    for (const Kind& kind : {Kind{"1", "10080", 0, false},
                             {"2", "20080", 11, false},
                             {"3", "30080", 0, true},
                             {"4", "40080", 11, true},
                             {"6", "60040", 0, true},
                             {"7", "700C0", 0, true}}) {
        SCOPED_TRACE(kind.code);
        ConnectionPair pair(clients, servers);
        pair.client.set(ZEL_V2_CIPHER_SPECS, kind.digit);
        std::vector<Bytes> sent;
        // Keeps a copy of each record that the client sends and hands the record on.
        pair.toServer.onSsl2Record = [&](Bytes record) { return sent.emplace_back(std::move(record)); };
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.server.suite(), kind.code);
        EXPECT_EQ(pair.client.get(ZEL_CONNECT_SEC_TYPE), "SSLV2");
        EXPECT_EQ(pair.client.peerCertificate(), sharedIdentity().certificate);
        // The second record is the client's master key message. Its two header bytes, one type
        // byte and three cipher bytes put the length of the clear key at offset 6. For the export
        // kinds, 11 of 16 key bytes go in the clear, which leaves 40 secret bits.
        EXPECT_EQ(readBigEndian(ByteView(sent.at(1)).subspan(6, 2)), kind.clearKey);

        // Drops the handshake's records, so that only those with data are measured.
        sent.clear();
        EXPECT_TRUE(pair.exchange(pattern(40000)));
        EXPECT_TRUE(pair.exchange("8 bytes."));
        std::vector<size_t> sizes;
        for (const Bytes& record : sent) sizes.push_back(record.size());
        // Without padding a record adds 2 header and 16 MAC bytes: 16377 carries 16359, and the
        // last 7282 bytes make 7300. A block cipher pads 7282 + 16 = 7298 up to 7304 and needs a
        // 3-byte header, giving 7307. Eight bytes and their MAC fill 24 exactly, so both shapes
        // send 26.
        EXPECT_EQ(sizes, (kind.padded ? std::vector<size_t>{16379, 16379, 7307, 26}
                                      : std::vector<size_t>{16377, 16377, 7300, 26}));
    }
}

TEST_F(Ssl2, TheServersOrderDecidesAndNoCommonKindIsAnError) {
    ConnectionPair pair(clients, servers);
    // The server puts 3 before 7, and 3 is what both ends must settle on.
    pair.server.set(ZEL_V2_CIPHER_SPECS, "37");
    ASSERT_EQ(pair.handshake(), kSuccess);
    EXPECT_EQ(pair.client.suite(), "30080");

    ConnectionPair strangers(clients, servers);
    strangers.client.set(ZEL_V2_CIPHER_SPECS, "1");
    strangers.server.set(ZEL_V2_CIPHER_SPECS, "7");
    EXPECT_EQ(strangers.handshake(), (Outcome{ZEL_ERROR_BAD_MESSAGE, ZEL_ERROR_NO_CIPHERS}));
    // This is all that the server sends: a two-byte header for a length of 3, message type 0 for
    // an error, and code 1 for no common cipher.
    EXPECT_THAT(strangers.toClient.written(), ElementsAre(0x80, 3, 0, 0, 1));
}

TEST_F(Ssl2, IsSpokenOnlyWhenOneEndHasNothingNewer) {
    const ProtocolMask both = ProtocolMask::of(Protocol::Ssl2, Protocol::Tls10);
    Environment newClients, newServers, tlsServers;
    newClients.client().versions(both);
    newServers.server().versions(both);
    tlsServers.server().only(Protocol::Tls10);
    // Gives the protocol that both ends settled on, or "none" if the handshake or the exchange
    // after it failed.
    const auto spoken = [](Environment& client, Environment& server) {
        ResumingPair pair(client, server);
        return pair.handshake() == kSuccess && pair.exchange() ? pair.client.get(ZEL_CONNECT_SEC_TYPE) : "none";
    };
    EXPECT_EQ(spoken(clients, newServers), "SSLV2");
    EXPECT_EQ(spoken(clients, tlsServers), "none");
    EXPECT_EQ(spoken(newClients, servers), "SSLV2");
    // This hello offers the session just made, which must not get in the way.
    EXPECT_EQ(spoken(newClients, newServers), "TLSV0");
}

TEST_F(Ssl2, AHelloWhoseLengthLooksLikeAVersionIsUnderstood) {
    // The length of a server hello apart from its certificate, not counting the record header.
    constexpr size_t kHelloWithoutCertificate = 30;
    const auto withFiller = [](size_t length) {
        return sharedRoot().issue({.extensions = {{"nsComment", std::string(length, 'x')}}});
    };
    std::optional<Identity> identity = withFiller(300);
    // Serial numbers may differ in length.
    for (size_t filler = 300; (identity->certificate.size() + kHelloWithoutCertificate) % 256 != 3;) {
        // Moves the filler by what the length lacks, modulo 256. A first certificate of 1000 bytes
        // gives 1030, which is 6 modulo 256; adding 253 gives 1283, which is 3. The unsigned
        // subtraction may wrap, which does no harm modulo 256. Fillers stay between 300 and 555,
        // so the DER length of the comment's text always takes two bytes.
        filler = 300 + (filler - 300 + 3 - identity->certificate.size() - kHelloWithoutCertificate) % 256;
        identity = withFiller(filler);
    }
    ConnectionPair pair(clients, servers.server(*identity));
    EXPECT_EQ(pair.handshake(), kSuccess);
    // In a TLS record this byte would be the major version 3. Here it is the low byte of the
    // length.
    EXPECT_EQ(pair.toClient.written().at(1), 3);
}

TEST_F(Ssl2, ResumesAndReplacesASessionThatTheServerForgot) {
    authenticateClients();
    // The second round resumes the first session, and then the server drops it. The third offers
    // the forgotten session, gets a full handshake and stores the new one, which the fourth
    // resumes.
    for (const bool resumes : {false, true, false, true}) {
        ResumingPair pair(*this);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.client.resumed(), resumes);
        EXPECT_EQ(pair.server.resumed(), resumes);
        EXPECT_EQ(pair.client.get(ZEL_SID_VALUE), pair.server.get(ZEL_SID_VALUE));
        // A resumed handshake sends no certificates, so both ends must get the peer's from the
        // stored session.
        EXPECT_EQ(pair.client.peerCertificate(), sharedIdentity().certificate);
        EXPECT_EQ(pair.server.peerCertificate(), clientIdentity().certificate);
        EXPECT_TRUE(pair.exchange());
        if (resumes) {
            EXPECT_EQ(pair.server.misc(ZEL_MISC_UNCACHE_SESSION), ZEL_OK);
        }
    }
}

TEST_F(Ssl2, ARequiredCertificateIsNotEscapedByResuming) {
    // A client without a certificate comes back to a socket of this type.
    const auto comeBack = [&](int sessionType, int allowance) {
        // New environments for each case. The first connection asks for no certificate and so
        // leaves a session without one; the second socket alone gets the stricter type.
        TwoEnvironments ends(version);
        ends.servers.set(ZEL_ALLOW_UNAUTHENTICATED_RESUME, allowance);
        EXPECT_EQ(ResumingPair(ends).handshake(), kSuccess);
        ResumingPair pair(ends);
        pair.server.set(ZEL_SESSION_TYPE, sessionType);
        const int status = pair.handshake().server;
        return std::pair(status, pair.server.resumed());
    };
    constexpr int kRequiring = ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL;
    EXPECT_EQ(comeBack(ZEL_SERVER_SESSION_WITH_CL_AUTH, ZEL_ALLOW_UNAUTHENTICATED_RESUME_OFF), std::pair(0, true));
    EXPECT_EQ(comeBack(kRequiring, ZEL_ALLOW_UNAUTHENTICATED_RESUME_ON), std::pair(0, true));
    // The session is not resumed, and the full handshake that follows fails because the client has
    // no certificate to show.
    EXPECT_EQ(comeBack(kRequiring, ZEL_ALLOW_UNAUTHENTICATED_RESUME_OFF), std::pair(int{ZEL_ERROR_BAD_CERT}, false));
}

TEST_F(Ssl2, AClientMayDeclineAnOptionalCertificate) {
    ConnectionPair pair(clients, servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH));
    ASSERT_EQ(pair.handshake(), kSuccess);
    EXPECT_TRUE(pair.server.peerCertificate().empty());
    EXPECT_TRUE(pair.exchange());
}

TEST_F(Ssl2, AnUntrustedCertificateIsRefusedUnlessPassedThrough) {
    // Comes from a root that the servers do not trust. The client still trusts the shared root, so
    // only the server has a reason to refuse.
    const Identity stranger = makeRoot().issue();
    clients.store(TestStore().addKey("client", stranger).trust(sharedRoot()));
    servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
    EXPECT_EQ(ConnectionPair(clients, servers).handshake(), (Outcome{ZEL_ERROR_BAD_CERTIFICATE, ZEL_ERROR_BAD_CERT}));

    Environment lenient, wary;
    lenient.server().only(version).set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
    // With pass-through the handshake succeeds and the application is given the certificate to
    // judge.
    ConnectionPair passed(clients, lenient.set(ZEL_CLIENT_AUTH_TYPE, ZEL_CLIENT_AUTH_PASSTHRU));
    EXPECT_EQ(passed.handshake(), kSuccess);
    EXPECT_EQ(passed.server.peerCertificate(), stranger.certificate);

    // The other way round: this client trusts a different root and refuses the server.
    ConnectionPair refused(wary.client(makeRoot()).only(version), servers);
    EXPECT_EQ(refused.handshake(), (Outcome{ZEL_ERROR_BAD_CERT, ZEL_ERROR_BAD_PEER}));
}

TEST_F(Ssl2, DataKeepsItsPlaceOverWouldBlock) {
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    pair.toServer.beforeRead = everyOtherCallBlocks();
    pair.toServer.beforeWrite = everyOtherCallBlocks();
    // One byte at a time splits even the record header. With 5000 at a time a full record takes
    // several reads, and 40000 bytes span three records.
    for (const auto& [chunk, length] : {std::pair<size_t, size_t>{1, 13}, {5000, 40000}}) {
        pair.toServer.chunk = chunk;
        const std::string data = pattern(length);
        std::string received;
        // Asks only for what is still missing, because an earlier call may have returned part of
        // the data before it blocked.
        const auto readAll = [&] {
            const Received part = pair.server.readExactly(length - received.size());
            received += part.data;
            return part.status;
        };
        // A blocked write is repeated with the same data. It has to go on where it stopped: the
        // server must receive the bytes once, and nothing may be left in the pipe.
        EXPECT_EQ(pair.alternate([&] { return pair.client.write(data); }, readAll), kSuccess);
        EXPECT_TRUE(received == data);
        EXPECT_TRUE(pair.toServer.empty());
    }
}

TEST_F(Ssl2, ReadsStopAtTheEndOfARecordAndNothingLooksAhead) {
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    pair.client.write("first");
    pair.client.write("second");
    EXPECT_EQ(pair.server.read(3).data, "fir");
    char byte = 0;
    int count = 0;
    EXPECT_EQ(zel_secure_soc_peek(pair.server, &byte, 1, &count), ZEL_INVALID_PARAMETER);
    EXPECT_EQ(zel_secure_soc_read(pair.server, nullptr, 0, &count), ZEL_INVALID_PARAMETER);
    // These refused calls come in the middle of a record and must not use up any of it; the next
    // read still gives "st".
    for (const int operation : {ZEL_MISC_REFRESH_KEYS, ZEL_MISC_SEND_CLOSE, ZEL_MISC_RENEGOTIATE_NEW_SESSION})
        EXPECT_EQ(pair.server.misc(operation), ZEL_ERROR_NOT_SSLV3);
    // Stops at the end of the first record, although the second is already waiting.
    EXPECT_EQ(pair.server.read().data, "st");
    EXPECT_EQ(pair.server.read().data, "second");
    pair.toServer.closed = true;
    EXPECT_EQ(pair.server.read().status, ZEL_ERROR_IO);
}

TEST_F(Ssl2, DataWrittenAfterAnEventDrivenHelloLeavesProtected) {
    ConnectionPair pair(clients.set(ZEL_USE_IO_EVENTS).set(ZEL_USE_IO_EVENTS_HANDSHAKE), servers);
    // With events on, the client sends its hello and returns instead of waiting for the answer.
    ASSERT_EQ(pair.client.init(), ZEL_EVENT_IO_WANT_READ);
    ASSERT_EQ(pair.client.write("secret"), ZEL_EVENT_IO_WANT_READ);
    Outcome outcome;
    // The client has kept "secret" since the call above. Writing nothing drives the handshake to
    // its end, and the kept text then goes out encrypted.
    pair.run({[&] { outcome.client = pair.client.write(""); }, [&] { outcome.server = pair.server.init(); }});
    ASSERT_EQ(outcome, kSuccess);
    EXPECT_EQ(asText(pair.toServer.written()).find("secret"), std::string_view::npos);
    EXPECT_EQ(pair.server.read().data, "secret");
    EXPECT_TRUE(pair.exchange());
}

TEST_F(Ssl2, AnInterruptedHandshakeLeavesNothingToUse) {
    ConnectionPair pair(clients, servers);
    // One call puts the client's hello in the pipe and leaves the handshake unfinished.
    pair.client.init();
    EXPECT_EQ(pair.server.init(), ZEL_ERROR_NO_CIPHERS);
    // After the failed handshake both directions must refuse, so no data can pass without agreed
    // keys.
    EXPECT_EQ(pair.server.write("data"), ZEL_INVALID_STATE);
    EXPECT_EQ(pair.server.read().status, ZEL_INVALID_STATE);
}

}  // namespace
}  // namespace zel::test
