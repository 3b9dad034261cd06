// How messages and alerts travel in records, and what an interrupted transport does to a handshake.

#include <gmock/gmock.h>

#include "support/rogue_peer.h"
#include "support/two_environments.h"
#include "tls12/engine/protocol.h"

namespace zel::test {
namespace {

using enum ContentType;

// Odd calls answer EAGAIN and even ones 0, so each transfer is refused once and goes through when
// repeated. The counter lives in the returned function, so a pipe's reads and writes block
// independently of each other.
std::function<int()> blockingEveryOtherCall() {
    return [calls = 0]() mutable { return ++calls % 2 != 0 ? EAGAIN : 0; };
}

/// Cuts the clear handshake records of a pipe into pieces of this size.
RecordFilter cuttingInto(size_t size) {
    // The first record that is not a handshake record clears this flag for good. The Finished
    // after ChangeCipherSpec is also of type Handshake, but it is encrypted, and cutting it would
    // leave pieces that no longer decrypt.
    return [=, clear = true](Record record) mutable {
        clear = clear && record.type == Handshake;
        if (!clear) return std::vector{record};
        std::vector<Record> pieces;
        // The step runs after the push, so it skips just what the last piece took: 8 bytes cut
        // into 3 give pieces of 3, 3 and 2. An empty body gives no piece at all.
        for (ByteView rest = record.body; !rest.empty(); rest = rest.subspan(pieces.back().body.size()))
            pieces.push_back({record.type, record.version, toBytes(rest.first(std::min(size, rest.size())))});
        return pieces;
    };
}

std::vector<ContentType> typesOn(const Pipe& pipe) {
    std::vector<ContentType> types;
    for (const Record& record : pipe.records()) types.push_back(record.type);
    return types;
}

TEST(Flight, SharesARecordAndOnlyEventsHoldBackChangeCipherSpec) {
    for (const int events : {ZEL_FALSE, ZEL_TRUE}) {
        TwoEnvironments ends;
        ends.authenticateClients().setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE, events);
        ConnectionPair pair(ends.clients, ends.servers);
        // The comparison serves as the element count, so the first three records pass as one copy
        // each and the fourth, the client's Finished, becomes an empty vector. The server is thus
        // stopped right after the client's ChangeCipherSpec.
        pair.toServer.onRecord = [seen = 0](Record record) mutable { return std::vector(++seen <= 3, record); };
        pair.handshake();
        EXPECT_THAT(typesOn(pair.toServer), testing::ElementsAre(Handshake, Handshake, ChangeCipherSpec, Handshake));
        // Without events the server has already written its ChangeCipherSpec while the client's
        // Finished is missing; with events it waits for that Finished.
        EXPECT_EQ(typesOn(pair.toClient), events ? std::vector{Handshake} : (std::vector{Handshake, ChangeCipherSpec}));
    }
}

TEST(Flight, SurvivesATransportThatBlocksAtEveryByte) {
    for (const Protocol version : {Protocol::Tls10, Protocol::Tls12}) {
        TwoEnvironments ends(version);
        ends.authenticateClients().setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE);
        // The full handshake must come first, because it leaves the session that the second pass
        // resumes.
        for (const bool resumed : {false, true}) {
            ResumingPair pair(ends);
            for (Pipe* pipe : {&pair.toClient, &pair.toServer}) {
                // One byte at a time, with every other call refused, makes both ends stop and
                // continue in the middle of everything they send or read. Records of 3 bytes also
                // split the 4-byte handshake header itself.
                pipe->chunk = 1;
                pipe->beforeRead = blockingEveryOtherCall();
                pipe->beforeWrite = blockingEveryOtherCall();
                pipe->onRecord = cuttingInto(3);
            }
            ASSERT_EQ(pair.handshake(), kSuccess);
            EXPECT_EQ(pair.server.resumed(), resumed);
            // Neither has reported success with the peer's Finished still unread.
            EXPECT_TRUE(pair.toClient.empty() && pair.toServer.empty());
        }
    }
}

TEST(HandshakeInput, JoinsMessagesUpToTheLimit) {
    TwoEnvironments ends, limited;
    ConnectionPair pair(ends.clients, ends.servers);
    pair.toClient.onRecord = cuttingInto(101);
    EXPECT_EQ(pair.handshake(), kSuccess);

    // The limit goes on an environment of its own, since set() changes it in place and the first
    // pair's clients must keep theirs. The pieces are the same 101 bytes as before, so only the
    // joined length can make the difference.
    ConnectionPair tooLong(limited.clients.set(ZEL_MAX_SSL_MESSAGE_SIZE, 500), ends.servers);
    tooLong.toClient.onRecord = cuttingInto(101);
    EXPECT_EQ(tooLong.handshake().client, ZEL_ERROR_IO);
}

TEST(HandshakeInput, TakesNoOtherRecordForTheRestOfAMessage) {
    TwoEnvironments ends;
    ConnectionPair pair(ends.clients, ends.servers);
    pair.toClient.onRecord = [cut = cuttingInto(200)](Record record) mutable {
        std::vector<Record> pieces = cut(std::move(record));
        // Only a record longer than 200 bytes has a second piece. The client then holds the start
        // of a message and meets application data where the rest should be.
        if (pieces.size() > 1) pieces[1].type = ApplicationData;
        return pieces;
    };
    EXPECT_EQ(pair.handshake().client, ZEL_ERROR_BAD_MESSAGE);
    // The qualifier is needed because the using enum above makes plain Alert the content type.
    EXPECT_EQ(pair.client.alertSent(), toWire(zel::Alert::HandshakeFailure));
}

TEST(Alerts, EachRecordHasItsStatusAndAnswer) {
    // An alert fragment is a level and a description. Status is what read() returns with
    // ZEL_ALERTSPECIFIC_ERROR off, specificStatus with it on, and answer is the alert that the
    // client sends back, or -1 for none.
    const struct {
        ContentType type;
        Bytes fragment;
        int status;
        int specificStatus;
        int answer;
    } cases[] = {
        {Alert, {1, 100}, ZEL_WOULD_BLOCK, ZEL_WOULD_BLOCK, -1},
        {Alert, {1, 0}, ZEL_ERROR_SOCKET_CLOSED, ZEL_ERROR_SOCKET_CLOSED, 0},
        {Alert, {2, 20}, ZEL_ERROR_SOCKET_CLOSED, ZEL_ERROR_BAD_MAC, -1},
        {Alert, {2, 49}, ZEL_ERROR_SOCKET_CLOSED, ZEL_ERROR_OTHER_FATAL_ALERT, -1},
        {Alert, {3, 0}, ZEL_ERROR_BAD_MESSAGE, ZEL_ERROR_BAD_MESSAGE, 40},
        {Alert, {1, 0, 0}, ZEL_ERROR_BAD_MESSAGE, ZEL_ERROR_BAD_MESSAGE, 40},
        {ApplicationData, {}, ZEL_WOULD_BLOCK, ZEL_WOULD_BLOCK, -1},
        {ChangeCipherSpec, {1}, ZEL_ERROR_BAD_MESSAGE, ZEL_ERROR_BAD_MESSAGE, 10},
    };
    for (const int specific : {ZEL_FALSE, ZEL_TRUE}) {
        TwoEnvironments ends;
        ends.clients.set(ZEL_ALERTSPECIFIC_ERROR, specific);
        for (const auto& row : cases) {
            SCOPED_TRACE(&row - cases);
            // Each row needs a fresh connection, since several of them end the one they arrive on.
            ConnectionPair pair(ends.clients, ends.servers);
            ASSERT_EQ(pair.handshake(), kSuccess);
            sendRogue(pair.server, row.type, row.fragment);
            EXPECT_EQ(pair.client.read().status, specific ? row.specificStatus : row.status);
            EXPECT_EQ(pair.client.alertSent(), row.answer);
        }
    }
}

TEST(ChangeCipherSpec, IsTheOneByteOneOrTheHandshakeFails) {
    TwoEnvironments ends;
    for (const bool toServer : {true, false}) {
        // The first body starts with the right byte but is too long; the other two have the right
        // length and a wrong value.
        for (const Bytes& body : {Bytes{1, 1}, Bytes{2}, Bytes{0}}) {
            SCOPED_TRACE(testing::Message() << toServer << ' ' << int{body[0]} << " of " << body.size());
            ConnectionPair pair(ends.clients, ends.servers);
            (toServer ? pair.toServer : pair.toClient).onRecord = [&](Record record) {
                if (record.type == ChangeCipherSpec) record.body = body;
                return std::vector{record};
            };
            const Outcome outcome = pair.handshake();
            Socket& victim = toServer ? pair.server : pair.client;
            EXPECT_EQ(toServer ? outcome.server : outcome.client, ZEL_ERROR_BAD_MESSAGE);
            EXPECT_EQ(victim.alertSent(), toWire(zel::Alert::HandshakeFailure));
        }
    }
}

TEST(Alerts, ASpoiledOneEndsTheConnectionThoughItShowsAsAnIoError) {
    TwoEnvironments ends;
    ConnectionPair pair(ends.suite("TLS_RSA_WITH_AES_128_CBC_SHA").clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    // Five bytes are not a whole number of 16-byte AES blocks, so the record cannot be decrypted
    // and no alert can be read from it.
    pair.toClient.inject(Record{Alert, {3, 3}, Bytes(5)}.encode());
    EXPECT_EQ(pair.client.read().status, ZEL_ERROR_IO);
    EXPECT_EQ(pair.client.write("data"), ZEL_INVALID_STATE);
}

TEST(Alerts, CloseNotifyIsSentOnceEachWayThroughAnyInterruption) {
    TwoEnvironments ends;
    ConnectionPair pair(ends.setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE).clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    pair.toServer.chunk = 1;
    pair.toServer.beforeWrite = blockingEveryOtherCall();
    // The client has to repeat its call for nearly every byte, so a repeated call must go on with
    // the alert already begun.
    const Outcome outcome = pair.alternate([&] { return pair.client.misc(ZEL_MISC_SEND_CLOSE); },
                                           [&] { return pair.server.read().status; });
    EXPECT_EQ(outcome, (Outcome{ZEL_OK, ZEL_ERROR_SOCKET_CLOSED}));
    EXPECT_EQ(pair.client.read().status, ZEL_ERROR_SOCKET_CLOSED);
    EXPECT_EQ(std::ranges::count(typesOn(pair.toServer), Alert), 1);
    // The server's one alert is its own close_notify, sent in answer to the client's.
    EXPECT_EQ(std::ranges::count(typesOn(pair.toClient), Alert), 1);
}

TEST(Heartbeat, CanBeSentButIsNotTaken) {
    TwoEnvironments ends;
    // A suite without encryption leaves the heartbeat readable in the recorded bytes.
    ConnectionPair pair(ends.suite("TLS_RSA_WITH_NULL_SHA256").clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    {
        const std::lock_guard lock(asSocket(pair.client)->d_socMutex);
        EXPECT_TRUE(static_cast<TLSV10Protocol&>(connectionOf(pair.client).protocol()).SendHeartBeatRequest().ok());
    }
    const Record sent = pair.toServer.records().back();
    EXPECT_EQ(sent.type, Heartbeat);
    // The message is type 1, the two-byte length 0x0020 and 32 payload bytes, 35 in all. The
    // explicit 3 is needed because the literal contains a zero byte.
    EXPECT_EQ(asText(sent.body).substr(0, 35), std::string("\x01\x00\x20", 3).append(32, 'a'));
    // Padding of 16 bytes and the 32-byte SHA-256 MAC follow, which makes 83.
    EXPECT_EQ(sent.body.size(), 35U + 16 + 32);
    EXPECT_EQ(pair.server.read().status, ZEL_ERROR_BAD_MESSAGE);
    EXPECT_EQ(pair.server.alertSent(), toWire(zel::Alert::UnexpectedMessage));
}

}  // namespace
}  // namespace zel::test
