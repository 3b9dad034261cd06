// Reading, writing and closing, and what the application's two functions may answer.

#include <cerrno>

#include "dtls/network.h"
#include "dtls/protocol.h"
#include "environment/context.h"
#include "support/traced_calls.h"

namespace zel::test {
namespace {

using Strings = std::vector<std::string>;

// Shows that a peek consumes nothing, that a read may take part of a record, and that one read
// never joins two records even when both have already arrived.
TEST(DtlsData, ARecordCanBePeekedAtAndReadInParts) {
    Environments environments;
    Network network(environments);
    ASSERT_EQ(network.settle(), kSuccess);
    ASSERT_EQ(network.client.socket.write("0123456789"), ZEL_OK);
    ASSERT_EQ(network.client.socket.write("next"), ZEL_OK);

    Socket& server = network.server.socket;
    char peeked[3];
    int count = 0;
    // The peek is cut to the three bytes of the buffer and leaves all ten in place, which is why
    // the read of four that follows starts at "0" again.
    ASSERT_EQ(zel_secure_soc_peek(server, peeked, sizeof peeked, &count), ZEL_OK);
    EXPECT_EQ(std::string(peeked, count), "012");
    EXPECT_EQ(server.read(4).data, "0123");
    // A read into no buffer copies nothing and reports what is left of the current record: ten
    // bytes less the four already read gives 6.
    ASSERT_EQ(zel_secure_soc_read(server, nullptr, 0, &count), ZEL_OK);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(server.read().data, "456789");
    EXPECT_EQ(server.read().data, "next");
    EXPECT_EQ(server.read().status, ZEL_WOULD_BLOCK);
}

// Each answer of the write function is turned into a status, and none of them may end the
// connection: a datagram that was not taken is simply lost, and the closing exchange must still
// succeed.
TEST(DtlsData, AWriteReportsWhatTheTransportSaid) {
    for (const bool events : {true, false}) {
        Environments environments;
        Network network(environments);
        ASSERT_EQ(network.settle(), kSuccess);
        // The flag changes only how a blocked write is named: with events it is
        // ZEL_EVENT_IO_WANT_WRITE, without them ZEL_WOULD_BLOCK. Real errors have the same status
        // in both modes.
        asSocket(network.client.socket)->d_env.d_useIoEvents = events;
        const std::pair<int, int> cases[] = {
            {ZEL_DTLS_IO_WOULD_BLOCK, events ? ZEL_EVENT_IO_WANT_WRITE : ZEL_WOULD_BLOCK},
            {0, ZEL_ERROR_IO},
            {-1, ZEL_ERROR_IO},
        };
        for (const auto& row : cases) {
            network.client.onWrite = [&](int) { return row.first; };
            EXPECT_EQ(network.client.socket.write("lost"), row.second);
        }
        // The function installed in the loop refers to the loop's row, so it is removed before the
        // connection is used again.
        network.client.onWrite = nullptr;
        EXPECT_TRUE(network.exchange());
    }
}

// On datagrams an answer of 0 is no end of the connection but counts as nothing to read. For -1
// the status depends on errno: EAGAIN means try again, EBADF is an error. An answer of 100'000
// claims more bytes than a UDP datagram can hold and must be refused rather than believed.
TEST(DtlsData, AReadEndsWhateverTheTransportSays) {
    const struct {
        int answer, error, status;
    } cases[] = {
        {-1, EAGAIN, ZEL_WOULD_BLOCK}, {ZEL_DTLS_IO_TIMED_OUT, 0, ZEL_WOULD_BLOCK}, {0, 0, ZEL_WOULD_BLOCK},
        {100'000, 0, ZEL_ERROR_IO},    {-1, EBADF, ZEL_ERROR_UNKNOWN_ERROR},
    };
    Environments environments;
    Network network(environments);
    ASSERT_EQ(network.settle(), kSuccess);
    for (const auto& row : cases) {
        // The comma expression sets errno before the answer is returned, so the library finds the
        // pair just as a failing system call would leave it.
        network.client.onEmpty = [&] { return errno = row.error, row.answer; };
        EXPECT_EQ(network.client.socket.read().status, row.status) << row.answer;
    }

    EXPECT_EQ(Socket(environments.clients).init(), ZEL_INVALID_STATE) << "no write function";
    EXPECT_EQ(Socket(environments.servers).init(), ZEL_INVALID_STATE) << "no read function";
}

// Checks the record limit of AES-GCM from both sides. Reaching it by sending would take millions
// of records, so the test calls the sender's check directly and gives the server an epoch whose
// records it can number freely.
TEST(DtlsData, UsageLimitsEndAReadAndAWrite) {
    constexpr uint64_t kLastGcmRecord = 23'726'566;
    Environments environments;
    environments.clients.suites(Protocol::Dtls12, "TLS_RSA_WITH_AES_128_GCM_SHA256");
    Network network(environments.both(ZEL_ENFORCE_GCM_RESTRICTION_EX));
    ASSERT_EQ(network.settle(), kSuccess);

    // 0x009C is the suite that the clients were limited to above. It has to be the negotiated one,
    // because the server's connection is given protection made from this spec.
    const SSLCipherSpec spec = *DecodeCipherSuite(0x009C, traitsOf(Protocol::Dtls12));
    // One buffer serves as key and, by its first ivSize bytes, as IV. That works while the key is
    // at least as long as the IV, as with the 16 and 4 bytes of this suite.
    const Bytes zeros(spec.keySize);
    const auto protection = [&](CipherDirection direction) {
        return RecordProtection(network.client.connection().context.factory(), traitsOf(Protocol::Dtls12), spec,
                                direction, {{}, zeros, ByteView(zeros).first(spec.ivSize)}, false);
    };
    DTLSEpochState sender{protection(CipherDirection::Encrypt), {}};
    bool highWater = false;
    // The limit is inclusive: the last number still passes, the next one gives ByteCountExhausted.
    EXPECT_TRUE(sender.checkLimits(*asSocket(network.client.socket), kLastGcmRecord, 1, highWater).ok());
    EXPECT_EQ(sender.checkLimits(*asSocket(network.client.socket), kLastGcmRecord + 1, 1, highWater),
              Error::ByteCountExhausted);

    // An epoch whose keys the test knows, so that it can number a record as it likes.
    network.server.connection().readRecord.startNextEpoch(protection(CipherDirection::Decrypt));
    // The 64-bit number holds the epoch in its upper 16 bits and the sequence in the lower 48.
    // Epoch 2 must agree with the one passed to makeRecord and with the server's read state, which
    // was at 1 after the handshake and has just moved on by one.
    const auto numbered = [&](uint64_t sequence) {
        Bytes body(RecordProtection::kMaxExpansion + 1);
        const RecordContext context{uint64_t{2} << 48 | sequence, ContentType::ApplicationData, {0xFE, 0xFD}};
        // The buffer starts with room for one byte of data plus the largest expansion, then
        // shrinks to the length that seal returns.
        body.resize(sender.protection.seal(context, Bytes{1}, body));
        return makeRecord(ContentType::ApplicationData, 2, sequence, body);
    };
    // The callback is a plain function pointer, so its lambda cannot capture and needs a static
    // counter. The separate assignment resets it if the test runs again in the same process, when
    // the static is not initialised anew.
    static int warnings;
    warnings = 0;
    asSocket(network.server.socket)->d_settings.d_cipherHighwaterCallback = [](zel_handle, int, void*) { ++warnings; };
    // Three copies of one record, 16'384 below the limit, are near enough to it to set off the
    // warning. The first is accepted, the other two are replays.
    network.server.inbox.assign(3, numbered(kLastGcmRecord - 16'384));
    network.server.step();
    EXPECT_EQ(warnings, 1) << "a replayed record does not count";

    network.server.inbox.push_back(numbered(kLastGcmRecord + 1));
    EXPECT_EQ(network.server.socket.read().status, ZEL_ERROR_BYTECOUNT_EXHAUSTED);
}

// Covers a reader that runs in the middle of a write. The close_notify sent in reply must not
// reuse the sequence number that the unfinished data record already holds.
TEST(DtlsData, CloseNotifyIsAnsweredUnderANumberOfItsOwnDuringAWrite) {
    Environments environments;
    Network network(environments);
    ASSERT_EQ(network.settle(), kSuccess);
    ASSERT_EQ(network.server.socket.misc(ZEL_MISC_SEND_CLOSE), ZEL_OK);

    End& client = network.client;
    client.sent.clear();
    // The first write calls step(), which reads the server's close_notify and answers it through
    // this same function. The exchange clears the flag before that nested call, so the recursion
    // stops at one level.
    client.onWrite = [&, first = true](int length) mutable {
        if (std::exchange(first, false)) client.step();
        return length;
    };
    EXPECT_EQ(client.socket.write("last words"), ZEL_INVALID_STATE) << "the reader has ended the connection";
    EXPECT_EQ(client.status, ZEL_ERROR_SOCKET_CLOSED);
    ASSERT_EQ(client.sent.size(), 2u);
    // The reply completes inside the write of the data and is therefore recorded first, though it
    // was numbered second: if the data has number n, sent[0] carries n + 1.
    EXPECT_EQ(recordOf(client.sent[0]).sequence_number, recordOf(client.sent[1]).sequence_number + 1);

    // Restores the order of the numbers, so that the server meets the data before the close.
    std::ranges::reverse(network.server.inbox);
    network.server.step();
    EXPECT_EQ(network.server.received, Strings{"last words"});
    EXPECT_EQ(network.server.status, ZEL_ERROR_SOCKET_CLOSED);
}

TEST(DtlsData, HeartbeatsCarryNothing) {
    using zelsslProtocolDissector::DTLSHeartBeat;
    Environments environments;
    Network network(environments);
    ASSERT_EQ(network.settle(), kSuccess);
    network.client.sent.clear();
    // Both calls report success although just one record leaves the client, so a caller cannot
    // tell from the result whether a heartbeat was sent.
    for (const auto type : {DTLSHeartBeat::Type::Request, DTLSHeartBeat::Type::Response}) {
        auto& protocol = dynamic_cast<DTLSV10Protocol&>(network.client.connection().protocol());
        EXPECT_TRUE(protocol.SendHeartBeat({{type, {1, 2, 3}, {}}}).ok());
    }
    ASSERT_EQ(network.client.sent.size(), 1u);
    EXPECT_EQ(recordOf(network.client.sent[0]).type, ContentType::Heartbeat);
    EXPECT_TRUE(network.exchange());
}

// The NULL suite leaves application data unencrypted in its record. A trace that dumped records,
// and not just plaintext buffers, would therefore show it too.
TEST(DtlsData, TheTraceShowsTheHandshakeButNoData) {
    Environments environments;
    for (Environment* environment : {&environments.clients, &environments.servers})
        environment->suites(Protocol::Dtls12, "TLS_RSA_WITH_NULL_SHA");
    Network network(environments);
    const std::string trace = traceFileOf([&] {
        EXPECT_EQ(network.settle(), kSuccess);
        EXPECT_EQ(network.client.socket.write(std::string(100, 'Z')), ZEL_OK);
        network.server.step();
    });
    for (const char* line : {"Data Read: ", "DTLSRecord::Write() ", "helloVerifyRequest: ", "handshake is finished",
                             "case SSLV3Record::application_data"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    // Eight letters out of the hundred are enough to find a partial dump as well as a whole one.
    EXPECT_EQ(trace.find("ZZZZZZZZ"), std::string::npos);
}

// On a stream a record may leave in pieces. The rest must go out before the next record starts, or
// the peer would lose the record boundaries.
TEST(DtlsStream, KeepsItsPlaceOverBlockedWrites) {
    for (const bool events : {true, false}) {
        Environments environments;
        Network network(environments.both(ZEL_DTLS_PMTU, 0));
        for (End* end : {&network.client, &network.server}) {
            end->isStream = true;
            // Odd calls take at most 7 bytes and even calls block. A DTLS header alone has 13
            // bytes, so every record is interrupted at least once. Each end gets its own copy of
            // the counter.
            end->onWrite = [calls = 0](int length) mutable {
                return ++calls % 2 ? std::min(length, 7) : ZEL_DTLS_IO_WOULD_BLOCK;
            };
        }
        ASSERT_EQ(network.settle(), kSuccess);
        asSocket(network.client.socket)->d_env.d_useIoEvents = events;

        Socket& client = network.client.socket;
        const int blocked = events ? ZEL_EVENT_IO_WANT_WRITE : ZEL_WOULD_BLOCK;
        // The way to resume depends on the mode: with events the pending record is driven on by
        // empty writes, without them the caller repeats the same data. In both cases "first" must
        // arrive once.
        int status = client.write("first");
        EXPECT_EQ(status, blocked);
        while (status == blocked) status = client.write(events ? "" : "first");
        EXPECT_EQ(status, ZEL_OK);

        // "second" is left half sent. The oversized write that follows is refused without
        // disturbing it, and "third" first carries out the remainder, so the server sees all three
        // in order.
        EXPECT_EQ(client.write("second"), blocked);
        network.client.onWrite = nullptr;
        EXPECT_EQ(client.write(std::string(20'000, 'x')), ZEL_INVALID_BUFFER_SIZE);
        EXPECT_EQ(client.write("third"), ZEL_OK);
        network.server.step();
        EXPECT_EQ(network.server.received, (Strings{"first", "second", "third"}));
        // On a stream an answer of 0 ends the connection with ZEL_ERROR_IO, whereas on datagrams
        // it means that nothing has come.
        network.client.onEmpty = [] { return 0; };
        EXPECT_EQ(client.read().status, ZEL_ERROR_IO) << "the end of the stream";

        network.server.inbox.push_back(makeRecord(ContentType::ApplicationData, 1, 50, Bytes(16'344)));
        EXPECT_EQ(network.server.socket.read().status, ZEL_ERROR_BAD_MESSAGE);
    }
}

}  // namespace
}  // namespace zel::test
