/*
 * Tests a TLS 1.3 connection as a whole: its records and transcript, blocked and interrupted
 * transports, fallback to TLS 1.2, key updates, padding, threads, closing and failure. Two sockets
 * talk through a pair of pipes, and the tests steer these by limiting the chunk size, returning
 * errors before a read or write, or taking bytes out and injecting others. Where the public calls
 * cannot produce a situation, a test reaches into the key state of an end. It must then keep the
 * keys and sequence numbers of writer and reader in step, or the next record does not open.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "common/status.h"
#include "platform/base/text.h"
#include "settings/callback_agents.h"
#include "support/hellos.h"
#include "support/tls13_ends.h"
#include "tls13/handshake/protocol_processor.h"

namespace zel::test {
namespace {

using testing::ElementsAre;
using Type = HandshakeType;

// A protected record's body is longer than its data by one content type byte, any padding and this
// tag; the sizes below are sums of these.
constexpr size_t kTagLength = 16;

// Each number appended is the offset at which it starts, as in "0123456789101214", so a lost,
// repeated or misplaced piece changes the text.
std::string numbered(size_t length) {
    std::string data;
    while (data.size() < length) data += std::to_string(data.size());
    // The last number may overshoot: for a length of 11 the loop builds 12 characters.
    return data.substr(0, length);
}

std::vector<ContentType> recordTypes(const Pipe& pipe) {
    std::vector<ContentType> types;
    for (const Record& record : pipe.records()) types.push_back(record.type);
    return types;
}

/// Moves one byte at a time, and blocks before each.
void trickle(Pipe& pipe) {
    pipe.chunk = 1;
    // The flag flips before it is tested, so the first call gives EAGAIN, the second 0, the third
    // EAGAIN again.
    pipe.beforeRead = pipe.beforeWrite = [block = false]() mutable { return (block = !block) ? EAGAIN : 0; };
}

// Inherits the two ends, so that a test can change their settings directly; googletest builds a
// new fixture for each test, and the changes end with it. Tests write this->pair() because their
// local variable of the same name hides the method.
class Tls13Connection : public testing::Test, protected Tls13Ends {
protected:
    Tls13Connection() { both(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE); }
};

TEST_F(Tls13Connection, FlightsHaveTheirRecordsAndTheTranscriptItsMessages) {
    withRetry();
    const auto pair = this->pair(ZEL_SERVER_SESSION_WITH_CL_AUTH);
    ASSERT_EQ(pair->handshake(), kSuccess);
    constexpr auto kPlain = ContentType::Handshake, kCcs = ContentType::ChangeCipherSpec,
                   kProtected = ContentType::ApplicationData;
    // The retry gives each direction a second plain record: the client sends two hellos, and the
    // server a retry request and its ServerHello. Protected records show as application data
    // whatever they carry.
    EXPECT_THAT(recordTypes(pair->toClient), ElementsAre(kPlain, kPlain, kCcs, kProtected, kProtected));
    EXPECT_THAT(recordTypes(pair->toServer), ElementsAre(kPlain, kPlain, kCcs, kProtected, kProtected));
    // After a retry, TLS 1.3 replaces the first ClientHello in the transcript by a message holding
    // its hash. The retry request itself has the type of a ServerHello, which is why that type
    // appears twice.
    EXPECT_THAT(
        transcriptTypes(pair->client),
        ElementsAre(Type::MessageHash, Type::ServerHello, Type::ClientHello, Type::ServerHello,
                    Type::EncryptedExtensions, Type::CertificateRequest, Type::Certificate, Type::CertificateVerify,
                    Type::Finished, Type::Certificate, Type::CertificateVerify, Type::Finished));
    EXPECT_EQ(pair->client.get(ZEL_HANDSHAKE_TRANSCRIPT), pair->server.get(ZEL_HANDSHAKE_TRANSCRIPT));

    // Without middlebox mode the ChangeCipherSpec records are gone, and without a retry or a
    // client certificate the client is left with its hello and one protected record.
    Tls13Ends plain;
    const auto bare = plain.both(ZEL_TLSV13_MIDDLEBOXMODE, ZEL_FALSE).pair();
    ASSERT_EQ(bare->handshake(), kSuccess);
    EXPECT_THAT(recordTypes(bare->toClient), ElementsAre(kPlain, kProtected, kProtected));
    EXPECT_THAT(recordTypes(bare->toServer), ElementsAre(kPlain, kProtected));
}

TEST_F(Tls13Connection, EverythingWorksOneByteAtATime) {
    withRetry().both(ZEL_USE_IO_EVENTS_HANDSHAKE).both(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    // The second round resumes with a ticket from the first, so it has to use the same ends.
    for (const bool resumed : {false, true}) {
        const auto pair = this->pair();
        trickle(pair->toClient);
        trickle(pair->toServer);
        ASSERT_EQ(pair->handshake(), kSuccess);
        EXPECT_EQ(pair->server.resumed(), resumed);

        const auto reads = [](Socket& socket) { return [&socket] { return socket.read().status; }; };
        // An empty write adds no data and only carries on with what is still waiting to go out.
        const auto finishes = [](Socket& socket) { return [&socket] { return socket.write(""); }; };
        for (const int operation :
             {ZEL_MISC_REQUEST_CLIENT_CERT, ZEL_MISC_SEND_SESSION_TICKET, ZEL_MISC_REFRESH_KEYS}) {
            int status = pair->server.misc(operation);
            EXPECT_EQ(status, ZEL_EVENT_IO_WANT_WRITE);
            // Any call finishes the operation; 106 only asks a question afterwards.
            while (isEvent(status)) status = pair->server.misc(ZEL_MISC_CHECK_SESSION_CACHED);
            // Reading in turn lets each end answer what the other sent, until both have nothing
            // left to read. Without this the next operation would meet an unfinished one.
            EXPECT_EQ(pair->alternate(reads(pair->client), reads(pair->server)),
                      (Outcome{ZEL_EVENT_IO_WANT_READ, ZEL_EVENT_IO_WANT_READ}));
        }
        EXPECT_EQ(pair->server.peerCertificate(), clientIdentity().certificate);
        // One is the server's own, and the other is the client's answer to it.
        EXPECT_THAT(transcriptTypes(pair->server), testing::Contains(Type::KeyUpdate).Times(2));

        Received received;
        EXPECT_EQ(pair->client.write("data"), ZEL_EVENT_IO_WANT_WRITE);
        EXPECT_EQ(pair->alternate(finishes(pair->client), [&] { return (received = pair->server.read()).status; }),
                  kSuccess);
        EXPECT_EQ(received.data, "data");
    }
}

TEST_F(Tls13Connection, EitherSideFallsBackOneByteAtATime) {
    const auto versions = ProtocolMask::of(Protocol::Tls12, Protocol::Tls13);
    clients.versions(versions);
    servers.versions(versions);
    both(ZEL_USE_IO_EVENTS_HANDSHAKE);
    // In each round one end has TLS 1.3 switched off while the other offers both versions, so the
    // newer end is first the server and then the client.
    for (const bool oldServer : {false, true}) {
        const auto pair = this->pair(ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
        (oldServer ? pair->server : pair->client).set(ZEL_PROTOCOL_TLSV13, ZEL_FALSE);
        pair->client.set(ZEL_PEER_ID, oldServer ? "old" : "new");
        trickle(pair->toClient);
        trickle(pair->toServer);
        EXPECT_EQ(pair->handshake(), kSuccess);
        EXPECT_EQ(pair->server.get(ZEL_PROTOCOL_USED), ZEL_PROTOCOL_USED_TLSV12);
        EXPECT_EQ(pair->server.peerCertificate(), clientIdentity().certificate);
    }
}

TEST_F(Tls13Connection, FallbackHandsOverAllThatSharesTheHellosRecord) {
    clients.versions(ProtocolMask::of(Protocol::Tls12, Protocol::Tls13));
    servers.only(Protocol::Tls12);
    const auto pair = both(ZEL_USE_IO_EVENTS_HANDSHAKE).pair();
    EXPECT_EQ(pair->client.init(), ZEL_EVENT_IO_WANT_READ);
    EXPECT_EQ(pair->server.init(), ZEL_EVENT_IO_WANT_READ);
    // Takes the server's flight out of the pipe before the client sees it, so that it can be
    // packed into records differently.
    pair->toClient.intercept();
    Bytes flight;
    for (const Message& message : pair->toClient.messages()) append(flight, message.encode());
    // The first record carries the ServerHello that makes the client fall back, together with most
    // of what follows. The cut lies inside a message: ServerHelloDone takes the last 4 bytes, and
    // the other 6 belong to the message before it. What the client has already read must therefore
    // reach the TLS 1.2 code.
    for (const ByteView part : {ByteView(flight).first(flight.size() - 10), ByteView(flight).last(10)}) {
        pair->toClient.inject(Record{ContentType::Handshake, {3, 3}, toBytes(part)}.encode());
    }
    EXPECT_EQ(pair->handshake(), kSuccess);
    EXPECT_TRUE(pair->exchange());
}

TEST_F(Tls13Connection, InterruptedWriteIsRepeatedAndEachByteArrivesOnce) {
    // More than two full records of 16384 bytes, so interruptions fall both within and between
    // records.
    const std::string data = numbered(40000);
    for (const auto& [error, status] : {std::pair{EAGAIN, ZEL_WOULD_BLOCK}, {EIO, ZEL_ERROR_IO}}) {
        const auto pair = connected();
        pair->toServer.chunk = 3001;
        // Every third write to the transport fails. At 3001 bytes a time the data needs at least
        // 14 good writes, and with two between failures that makes at least six interruptions.
        pair->toServer.beforeWrite = [error = error, calls = 0]() mutable { return ++calls % 3 == 0 ? error : 0; };
        int interruptions = 0;
        while (pair->client.write(data) == status) ++interruptions;
        EXPECT_GT(interruptions, 3);

        // Two bytes at a time split the record header of five, and the error at the second read
        // strikes in the middle of it. The server has to keep the part that it already has.
        pair->toServer.chunk = 2;
        pair->toServer.beforeRead = [error = error, calls = 0]() mutable { return ++calls == 2 ? error : 0; };
        EXPECT_EQ(pair->server.read().status, status);
        EXPECT_EQ(pair->server.readExactly(data.size()).data, data);
        // Shows that the repeated writes sent nothing twice.
        EXPECT_EQ(pair->server.read().status, ZEL_WOULD_BLOCK);
    }
}

TEST_F(Tls13Connection, WithEventsABlockedWriteHasBeenAccepted) {
    const auto pair = both(ZEL_USE_IO_EVENTS).connected();
    // One byte more than a single record can hold.
    EXPECT_EQ(pair->client.write(numbered(16385)), ZEL_INVALID_BUFFER_SIZE);
    pair->toServer.beforeWrite = [] { return EAGAIN; };
    // The status asks for a later write, but the data has been taken over already, so the caller
    // must not pass it again.
    EXPECT_EQ(pair->client.write("one"), ZEL_EVENT_IO_WANT_WRITE);
    EXPECT_EQ(pair->client.write("three"), ZEL_EVENT_IO_WANT_WRITE);
    pair->toServer.beforeWrite = nullptr;
    int count = 0;
    // The empty write sends what is waiting and reports the length of the last accepted write, the
    // 5 bytes of "three". Both texts arrive, 8 bytes in all.
    EXPECT_EQ(zel_secure_soc_write(pair->client, "", 0, &count), ZEL_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(pair->server.readExactly(8).data, "onethree");
}

// The first record of `bytes`, which is taken off.
Bytes firstRecord(Bytes& bytes) {
    // The length stands in bytes 3 and 4 of the header, high byte first: 1 and 2 mean 258 bytes
    // after the header. The caller has to pass at least one whole record.
    const size_t length = kRecordHeaderLength + (bytes[3] << 8 | bytes[4]);
    Bytes first(bytes.begin(), bytes.begin() + length);
    bytes.erase(bytes.begin(), bytes.begin() + length);
    return first;
}

// While an exchange that the peer's message started is unfinished, a write goes out and then asks for a read.
TEST_F(Tls13Connection, WithEventsAWriteDuringAnUnfinishedExchangeAsksForARead) {
    const auto pair = both(ZEL_USE_IO_EVENTS).connected();
    // The data goes out at once although the status asks for a read. The writer's read then
    // finishes the exchange, an empty write gives the count that the first one still owed, and
    // later writes succeed directly. What completes the exchange must already be in the pipe or
    // ready to go.
    const auto writeAsksForRead = [](Socket& writer, Socket& reader, const std::string& data) {
        EXPECT_EQ(writer.write(data), ZEL_EVENT_IO_WANT_READ);
        EXPECT_EQ(reader.read().data, data);
        EXPECT_EQ(writer.read().status, ZEL_EVENT_IO_WANT_READ);
        int count = 0;
        EXPECT_EQ(zel_secure_soc_write(writer, "", 0, &count), ZEL_OK);
        EXPECT_EQ(count, static_cast<int>(data.size()));
        EXPECT_EQ(writer.write("after"), ZEL_OK);
        EXPECT_EQ(reader.read().data, "after");
    };

    // Our answer to the peer's KeyUpdate is stuck.
    EXPECT_EQ(pair->server.misc(ZEL_MISC_REFRESH_KEYS), ZEL_OK);
    pair->toServer.beforeWrite = [] { return EAGAIN; };
    EXPECT_EQ(pair->client.read().status, ZEL_EVENT_IO_WANT_WRITE);
    pair->toServer.beforeWrite = nullptr;
    writeAsksForRead(pair->client, pair->server, "answered");

    // The client's Certificate has come, and its CertificateVerify and Finished have not.
    EXPECT_EQ(pair->server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
    EXPECT_EQ(pair->client.read().status, ZEL_EVENT_IO_WANT_READ);
    Bytes answer = pair->toServer.intercept();
    // Only the record with the Certificate is let through, which stops the server halfway through
    // the answer.
    pair->toServer.inject(firstRecord(answer));
    EXPECT_EQ(pair->server.read().status, ZEL_EVENT_IO_WANT_READ);
    // The rest is in the pipe before the write, yet the write still asks for a read, because it is
    // the read that takes it in.
    pair->toServer.inject(answer);
    writeAsksForRead(pair->server, pair->client, "asked");
    EXPECT_EQ(pair->server.peerCertificate(), clientIdentity().certificate);

    // An exchange that we started, and a finished one, leave writes alone.
    EXPECT_EQ(pair->client.misc(ZEL_MISC_REFRESH_KEYS), ZEL_OK);
    EXPECT_EQ(pair->client.write("asking"), ZEL_OK);
    EXPECT_EQ(pair->server.read().data, "asking");
    EXPECT_EQ(pair->client.read().status, ZEL_EVENT_IO_WANT_READ);
    EXPECT_EQ(pair->client.write("done"), ZEL_OK);
}

// Our client offers no early data, so the test adds the offer to its first hello and sends records that no key opens.
// The transcripts then differ, and the server's waiting for the client's Finished shows that the records were skipped.
TEST_F(Tls13Connection, ServerSkipsTheEarlyDataThatItRefusesUpToABound) {
    struct Case {
        const char* what;
        bool retry;
        bool offered;
        // The first case adds up to the bound exactly: 7983 and 7983 and 418 are 16384. After a
        // retry, 7983 and 8401 give the same. A record of 17 bytes has no content left and counts
        // as one.
        std::vector<size_t> records;
        bool skipped;
    };
    // 16384 bytes may be skipped, and each record counts as its length less a content type and a tag, or as one.
    const Case cases[] = {
        {"records that fill the bound", false, true, {8000, 8000, 435}, true},
        {"after a retry", true, true, {8000, 8418}, true},
        {"records beyond the bound", false, true, {8000, 8000, 436}, false},
        {"beyond it after a retry", true, true, {8000, 8419}, false},
        {"short records, each one byte", false, true, std::vector<size_t>(16384, 17), true},
        {"one short record too many", false, true, std::vector<size_t>(16385, 17), false},
        {"nothing offered", false, false, {100}, false},
        {"nothing offered before a retry", true, false, {100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tls13Ends ends;
        ends.both(ZEL_USE_IO_EVENTS_HANDSHAKE).both(ZEL_TLSV13_MIDDLEBOXMODE, ZEL_FALSE);
        if (c.retry) ends.withRetry();
        const auto pair = ends.pair();
        // Only the first ClientHello is changed, as the hello after a retry may not offer early
        // data. The flag is cleared even where nothing is offered.
        pair->toServer.onMessage = [offered = c.offered, first = true](const Message& message) mutable {
            if (message.type != Type::ClientHello || !std::exchange(first, false) || !offered)
                return std::vector{message};
            return replacingExtension(ExtensionType::EarlyData, "")(message);
        };
        EXPECT_EQ(pair->client.init(), ZEL_EVENT_IO_WANT_READ);
        // These records lie behind the hello before the server reads at all, so its next call
        // meets them straight away.
        for (const size_t length : c.records) {
            pair->toServer.inject(Record{ContentType::ApplicationData, {3, 3}, Bytes(length, 0xee)}.encode());
        }
        const int status = pair->server.init();
        // After a retry the server is at first waiting for the second hello. One more step on each
        // side shows that it still finds this hello behind the skipped records and gets as far as
        // waiting for the Finished.
        if (c.retry && c.skipped) {
            EXPECT_EQ(status, ZEL_EVENT_IO_WANT_READ);
            EXPECT_EQ(pair->client.init(), ZEL_EVENT_IO_WANT_READ);
            EXPECT_EQ(pair->server.init(), ZEL_EVENT_IO_WANT_READ);
        } else {
            EXPECT_EQ(status == ZEL_EVENT_IO_WANT_READ, c.skipped) << zel_strerror(status);
        }
    }
}

TEST_F(Tls13Connection, ConcurrentReadersAndWritersSurviveKeyUpdatesAndAuthentication) {
    for (const int socketMutex : {ZEL_USE_SOC_MUTEX_ON, ZEL_USE_SOC_MUTEX_OFF}) {
        Tls13Ends ends;
        ends.both(ZEL_USE_SOC_MUTEX, socketMutex).both(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE);
        const auto pair = ends.both(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE).connected();
        // Smaller than a piece, so a record takes several transport calls and the threads can meet
        // in the middle of one.
        pair->toClient.chunk = pair->toServer.chunk = 700;
        const std::string piece = numbered(3000);
        constexpr int kPieces = 100;
        const auto writer = [&](Socket& socket, bool isServer) {
            return [&, isServer] {
                for (int i = 0; i < kPieces; ++i) {
                    int operation = ZEL_MISC_REFRESH_KEYS;
                    if (isServer && i % 10 == 5) operation = ZEL_MISC_SEND_SESSION_TICKET;
                    // This happens at 0, 30, 60 and 90. Four requests are as many as may be open
                    // at once, so none is refused even if the client has answered none yet.
                    // Tickets go out at 5, 15 and so on, and the other rounds refresh the keys.
                    if (isServer && i % 30 == 0) operation = ZEL_MISC_REQUEST_CLIENT_CERT;
                    ASSERT_EQ(socket.misc(operation), ZEL_OK);
                    ASSERT_EQ(socket.write(piece), ZEL_OK);
                }
            };
        };
        const auto reader = [&](Socket& socket) {
            return [&] {
                for (int i = 0; i < kPieces; ++i) ASSERT_EQ(socket.readExactly(piece.size()).data, piece);
            };
        };
        pair->run(
            {writer(pair->client, false), writer(pair->server, true), reader(pair->client), reader(pair->server)});
        // Takes in an answer that may still be under way before the certificate is compared.
        EXPECT_TRUE(pair->exchange());
        EXPECT_EQ(pair->server.peerCertificate(), clientIdentity().certificate);
    }
}

TEST_F(Tls13Connection, ConcurrentKeyLookUpsMeetPostHandshakeRequests) {
    const auto pair = connected();
    // The server's requests make the part of its socket where a key is looked for.
    std::jthread lookUps([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const cms_cert_data_elem_t* elements = nullptr;
            int count = 0;
            ASSERT_EQ(zel_get_cert_by_label(pair->server.handle, "server", &elements, &count), ZEL_OK);
            std::this_thread::yield();
        }
    });
    // Each round waits for the "!", which the client sends after it has read the request and
    // answered it. So no more than one request is open at a time.
    const auto ask = [&] {
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(pair->server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_OK);
            ASSERT_EQ(pair->server.write("?"), ZEL_OK);
            ASSERT_EQ(pair->server.readExactly(1).data, "!");
        }
    };
    const auto answer = [&] {
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(pair->client.readExactly(1).data, "?");
            ASSERT_EQ(pair->client.write("!"), ZEL_OK);
        }
    };
    pair->run({ask, answer});
    lookUps.request_stop();
    lookUps.join();
    EXPECT_EQ(pair->server.peerCertificate(), clientIdentity().certificate);
}

// Global because the callback that counts is converted to a plain function pointer and cannot
// capture anything.
std::atomic<int> keyChanges;

TEST_F(Tls13Connection, WornKeysAreUpdatedByWhicheverSideNotices) {
    // The three lie 16384 records apart. At the first the writer updates its keys, at the second
    // the reader asks for an update, and at the third the key may not be used any more.
    constexpr uint64_t kWriteLimit = 23693798, kReadLimit = 23710182, kSpent = 23726566;
    servers.suites(Protocol::Tls13, kAes128)
        .set(
            ZEL_CIPHER_SESSION_RESET, +[](zel_handle) { ++keyChanges; });
    // Moves the client's writing and the server's reading to the same number, since a record opens
    // only under the number it was sealed with. The count restarts afterwards, so that the
    // handshake's own key changes stay out of it.
    const auto connectedAt = [this](uint64_t sequence) {
        auto pair = connected();
        processorOf(pair->client).getCryptoProcessor().writeState().setSequence(sequence);
        processorOf(pair->server).getCryptoProcessor().readState().setSequence(sequence);
        keyChanges = 0;
        return pair;
    };
    // A peer that never updates its keys by itself.
    const auto writeRegardless = [](ConnectionPair& pair) {
        // The two extra bytes are the "x" and its content type.
        Bytes record(kRecordHeaderLength + 2 + kTagLength);
        processorOf(pair.client)
            .getCryptoProcessor()
            .writeState()
            .Encrypt(ContentType::ApplicationData, asBytes("x"), record);
        pair.toServer.inject(record);
    };

    // The first exchange uses the last number below the limit and changes nothing; the next one
    // reaches the limit.
    const auto writing = connectedAt(kWriteLimit - 1);
    EXPECT_TRUE(writing->exchange());
    EXPECT_EQ(keyChanges, 0);
    EXPECT_TRUE(writing->exchange());
    EXPECT_TRUE(writing->exchange());
    EXPECT_EQ(keyChanges, 2);

    const auto reading = connectedAt(kReadLimit);
    writeRegardless(*reading);
    EXPECT_EQ(reading->server.read().data, "x");
    // This read takes in the server's request and sends the client's update, though it finds no
    // data to return.
    EXPECT_EQ(reading->client.read().status, ZEL_WOULD_BLOCK);
    EXPECT_TRUE(reading->exchange());
    // New keys start again at zero, and the exchange has used one number since.
    EXPECT_EQ(processorOf(reading->server).getCryptoProcessor().readState().sequence(), 1U);

    const auto spent = connectedAt(kSpent - 1);
    writeRegardless(*spent);
    EXPECT_EQ(spent->server.read().data, "x");
    // The last allowed record has been read, so the limit stops this one before its content
    // matters. The client's key is spent as well, and a KeyUpdate would itself have to go out
    // under it.
    spent->toServer.inject(spent->toServer.records().back().encode());
    EXPECT_EQ(spent->server.read().status, ZEL_ERROR_BYTECOUNT_EXHAUSTED);
    EXPECT_EQ(spent->client.write("x"), ZEL_ERROR_BYTECOUNT_EXHAUSTED);
}

TEST_F(Tls13Connection, FailedRequestLeavesTheConnectionAsItWas) {
    // Static, because the callback is a plain function pointer. It is set after the handshake, and
    // the exchange in the callback clears it, so exactly one call throws.
    static std::atomic<bool> refuse;
    clients.set(
        ZEL_CIPHER_SESSION_RESET, +[](zel_handle) {
            if (refuse.exchange(false)) throw std::runtime_error("refused");
        });
    const auto pair = connected();
    refuse = true;
    EXPECT_EQ(pair->client.misc(ZEL_MISC_REFRESH_KEYS), kCallbackThrew);
    // Data passes both ways only if the failed request left the keys of both ends matching.
    EXPECT_TRUE(pair->exchange());
}

TEST_F(Tls13Connection, PaddingHidesLengthsAndComesOffEitherWay) {
    clients.set(ZEL_PADDING_PROTECT_MAXSIZE, 100).set(ZEL_PADDINGCHECK_PROTECT_MAXSIZE, 0);
    // The ends differ in their check size, so the exchange takes padding off in both ways, one on
    // each end.
    servers.set(ZEL_PADDING_PROTECT_MAXSIZE, 100).set(ZEL_PADDINGCHECK_PROTECT_MAXSIZE, 100);
    const auto pair = connected();
    // The type byte counts towards the padded size: 99 bytes and the type fill 100 exactly, while
    // 100 bytes make 101 and get no padding. The data is all zeros like the padding, so only the
    // type byte marks where it ends.
    for (const auto& [length, padded] : {std::pair<size_t, size_t>{1, 100}, {99, 100}, {100, 101}, {500, 501}}) {
        EXPECT_TRUE(pair->exchange(std::string(length, '\0')));
        EXPECT_EQ(pair->toServer.records().back().body.size(), padded + kTagLength);
    }
}

TEST_F(Tls13Connection, ReadGoesOnUntilDataAndKeepsWhatIsNotTaken) {
    const auto pair = both(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE).connected();
    tls13KRY& keys = processorOf(pair->server).getCryptoProcessor().writeState();
    Bytes empty(kRecordHeaderLength + 1 + kTagLength);
    // A record without data must not end the client's read with nothing.
    keys.Encrypt(ContentType::ApplicationData, {}, empty);
    pair->toClient.inject(empty);
    // A ticket that spans two records, and shares the second with a key update.
    const Bytes ticket = splitMessages(asBytes(pair->server.get(ZEL_HANDSHAKE_TRANSCRIPT))).back().encode();
    // Two bytes cut the ticket within its four-byte message header, so not even its length is
    // known after the first record.
    sendRecord(pair->server, ContentType::Handshake, ByteView(ticket).first(2));
    sendRecord(pair->server, ContentType::Handshake,
               encodeWire(ByteView(ticket).subspan(2), Message{Type::KeyUpdate, {0}}.encode()));
    // The KeyUpdate was sent by hand, so the server's write keys have to be moved by hand too, or
    // the client could not open the next record. The 0 in that message asks for no answer.
    keys.keyUpdate();
    EXPECT_EQ(pair->server.write("abcdef"), ZEL_OK);

    char peeked[4];
    int count = 0;
    // Peeking takes nothing away, so the read that follows starts at "ab" again.
    EXPECT_EQ(zel_secure_soc_peek(pair->client, peeked, sizeof peeked, &count), ZEL_OK);
    EXPECT_EQ(std::string(peeked, count), "abcd");
    EXPECT_EQ(pair->client.read(2).data, "ab");
    // A read without a buffer takes nothing and gives the number of bytes left, here 6 less 2.
    EXPECT_EQ(zel_secure_soc_read(pair->client, nullptr, 0, &count), ZEL_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(pair->client.read().data, "cdef");
}

/// Reads `length` bytes through a buffer of `size`, each time filled with a marker first, and gives them. Checks that
/// behind what each read gives there is only the marker or zeros.
std::string readThrough(Socket& socket, size_t length, size_t size) {
    constexpr uint8_t kMarker = 0xAA;
    std::string data;
    Bytes buffer(size);
    while (data.size() < length) {
        // The marker tells bytes that the read did not touch from those it wrote. A type byte, a
        // tag or part of a message left behind the data would show up.
        std::ranges::fill(buffer, kMarker);
        int count = 0;
        // A failed read ends the loop early, and the shorter result then fails the caller's
        // comparison.
        if (zel_secure_soc_read(socket, buffer.data(), static_cast<int>(size), &count) != ZEL_OK) break;
        data.append(buffer.begin(), buffer.begin() + count);
        for (size_t i = count; i < size; ++i) EXPECT_TRUE(buffer[i] == kMarker || buffer[i] == 0) << i;
    }
    return data;
}

TEST_F(Tls13Connection, DataComesWholeThroughReadBuffersOfEverySize) {
    // Ten bytes padded to 100 show the edges: a buffer of 100 holds the data, its type and the
    // padding exactly, and 101 leaves one byte over. A buffer of 1999 for 2000 bytes needs a
    // second read.
    struct Case {
        size_t length;
        size_t buffer;
        int padding;
        int paddingCheck;
    };
    // Around the data's length, the data with its type, and the padded record; padding taken off either way.
    constexpr Case kCases[] = {
        {2000, 1999, 0, 0},    {2000, 2000, 0, 0},    {2000, 2001, 0, 0},    {10, 10, 0, 0},
        {10, 11, 0, 0},        {10, 100, 100, 0},     {10, 101, 100, 0},     {10, 101, 100, 100},
        {2000, 2000, 0, 2000}, {2000, 2000, 2100, 0}, {2000, 2100, 2100, 0}, {2000, 2101, 2100, 2100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes into " << c.buffer);
        Tls13Ends ends;
        ends.servers.set(ZEL_PADDING_PROTECT_MAXSIZE, c.padding);
        ends.clients.set(ZEL_PADDINGCHECK_PROTECT_MAXSIZE, c.paddingCheck);
        const auto pair = ends.connected();
        // The second round shows that the first left neither data nor a wrong position behind.
        for (int round = 0; round < 2; ++round) {
            const std::string data = numbered(c.length);
            ASSERT_EQ(pair->server.write(data), ZEL_OK);
            EXPECT_EQ(readThrough(pair->client, c.length, c.buffer), data);
        }
    }
}

TEST_F(Tls13Connection, MessagesBeforeDataLeaveNothingInTheReadBuffer) {
    const auto pair = both(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE).connected();
    const Bytes ticket = splitMessages(asBytes(pair->server.get(ZEL_HANDSHAKE_TRANSCRIPT))).back().encode();
    sendRecord(pair->server, ContentType::Handshake, ticket);
    sendRecord(pair->server, ContentType::Handshake, Message{Type::KeyUpdate, {0}}.encode());
    processorOf(pair->server).getCryptoProcessor().writeState().keyUpdate();
    EXPECT_EQ(pair->server.write("ab"), ZEL_OK);

    // The buffer has room for the whole ticket, so the check in readThrough would find any of it
    // that was left there.
    EXPECT_EQ(readThrough(pair->client, 2, ticket.size() + 100), "ab");
    // The KeyUpdate set the count back to zero, and the data was the first record after it.
    EXPECT_EQ(processorOf(pair->client).getCryptoProcessor().readState().sequence(), 1U);
    EXPECT_TRUE(pair->exchange());
}

TEST_F(Tls13Connection, CloseIsAnsweredAtOnce) {
    const auto pair = connected();
    EXPECT_EQ(pair->client.write("last"), ZEL_OK);
    EXPECT_EQ(pair->client.misc(ZEL_MISC_SEND_CLOSE), ZEL_OK);
    EXPECT_EQ(pair->server.read().data, "last");
    // The server comes first, as its read both reports the close and sends the answer that the
    // client's read then finds.
    for (Socket* socket : {&pair->server, &pair->client}) {
        EXPECT_EQ(socket->read().status, ZEL_ERROR_SOCKET_CLOSED);
        EXPECT_EQ(socket->get(ZEL_TLS_ALERT_VALUE_RECEIVED), toWire(AlertLevel::Warning));
    }
}

TEST_F(Tls13Connection, AlertHasItsOwnStatusOnRequestAndWaitsForABlockedTransport) {
    // The client alone asks for a status specific to the alert. In other tests a refused end finds
    // just a closed socket.
    both(ZEL_USE_IO_EVENTS_HANDSHAKE).clients.suites(Protocol::Tls13, kAes128).set(ZEL_ALERTSPECIFIC_ERROR);
    servers.suites(Protocol::Tls13, kAes256);
    const auto pair = this->pair();
    // Only the way to the client is slowed, which is the way the alert takes. The server has to
    // finish sending it before it reports its failure.
    trickle(pair->toClient);
    EXPECT_EQ(pair->handshake(), (Outcome{ZEL_ERROR_BAD_PEER, ZEL_ERROR_NO_CIPHERS}));
}

// The application's calls stop at the failed socket; the engine itself answers with the alert it sent.
TEST_F(Tls13Connection, FailedHandshakeGivesTheCodeOfItsAlertEachTimeItIsCalledAgain) {
    clients.suites(Protocol::Tls13, kAes128);
    servers.suites(Protocol::Tls13, kAes256);
    const auto pair = this->pair();
    EXPECT_EQ(pair->handshake().server, ZEL_ERROR_NO_CIPHERS);
    // Goes past the public calls to the engine's own handle, whose codes old2newerr turns into
    // those of the interface.
    SSLHandle& server = *asSocket(pair->server)->d_sslHandle;
    SSLHandle& client = *asSocket(pair->client)->d_sslHandle;
    // Calling twice shows that the first repeat does not change what the next one gives.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(old2newerr(server.protocol().Handshake()), ZEL_ERROR_NO_CIPHERS);
        // The client received its alert and sent none.
        EXPECT_EQ(old2newerr(client.protocol().Handshake()), ZEL_INVALID_STATE);
    }
    EXPECT_EQ(pair->server.alertSent(), toWire(Alert::HandshakeFailure));
}

}  // namespace
}  // namespace zel::test
