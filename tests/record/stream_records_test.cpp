/*
 * Runs a client and a server against each other and checks what passes between them as records:
 * lengths, spoiled records, and reads and writes that the transport interrupts. A test puts its
 * settings on the environments, then builds a ConnectionPair from them and as a rule completes the
 * handshake first. It takes hold at the pipes: their history gives record lengths, their hooks
 * change, withhold or fail what passes, and inject adds bytes directly. A hook set before the
 * handshake meets its records too, so the moment of setting it matters.
 */
#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <random>

#include "negotiation/built_in_suites.h"
#include "platform/base/text.h"
#include "settings/soc_handle.h"
#include "support/connection_pair.h"

namespace zel::test {
namespace {

using enum Protocol;
using testing::ElementsAre;

constexpr char kCbc[] = "TLS_RSA_WITH_AES_128_CBC_SHA";
constexpr char kRc4[] = "TLS_RSA_WITH_RC4_128_SHA";
constexpr char kGcm[] = "TLS_RSA_WITH_AES_128_GCM_SHA256";

/// Text in which a lost, repeated or moved piece shows.
std::string numbered(size_t length) {
    std::string text;
    for (int i = 0; text.size() < length; ++i) text += std::to_string(i) + ' ';
    return text.substr(0, length);
}

/// Two environments that have one version and one suite.
struct Ends {
    Ends(Protocol version, std::string_view suite) {
        clients.client().only(version).suites(version, suite).set(ZEL_SSLV2HELLO_ENABLE, ZEL_FALSE);
        servers.server().only(version).suites(version, suite);
    }
    template <class... Setting>
    void setBoth(Setting... setting) {
        clients.set(setting...);
        servers.set(setting...);
    }

    Environment clients, servers;
};

/// The body lengths of the records that the client makes of one write.
std::vector<size_t> recordLengths(ConnectionPair& pair, size_t length) {
    // The history includes the handshake, so the count before the write marks where the new
    // records begin.
    const size_t before = pair.toServer.records().size();
    EXPECT_TRUE(pair.exchange(numbered(length)));
    std::vector<size_t> lengths;
    for (const Record& record : pair.toServer.records()) lengths.push_back(record.body.size());
    return {lengths.begin() + before, lengths.end()};
}

class EverySuite : public testing::TestWithParam<Protocol> {};

TEST_P(EverySuite, CarriesDataBothWays) {
    const Bytes psk(32, 0x5A);
    Environment clients, rsaServers, ecServers;
    clients.store(TestStore().trust(sharedRoot()).addPreSharedKey(psk)).only(GetParam());
    clients.set(ZEL_SSLV2HELLO_ENABLE, ZEL_FALSE).suites(GetParam(), "allowed");
    for (auto [servers, key] : {std::pair{&rsaServers, KeyKind::Rsa2048}, std::pair{&ecServers, KeyKind::P256}}) {
        servers->store(TestStore().addKey("server", sharedIdentity(key)).addDhParameters().addPreSharedKey(psk));
        // With no session cache a connection cannot resume the one before and bring back its
        // suite.
        servers->set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION).only(GetParam()).set(ZEL_V3_SIDCACHE_SIZE, 0);
    }
    const zel_buffer_id list = GetParam() == Ssl3    ? ZEL_V3_CIPHER_SPECS_EX
                               : GetParam() == Tls10 ? ZEL_TLSV10_CIPHER_SPECS_EX
                               : GetParam() == Tls11 ? ZEL_TLSV11_CIPHER_SPECS_EX
                                                     : ZEL_TLSV12_CIPHER_SPECS_EX;

    for (const SuiteInfo* suite : allowedSuites(GetParam())) {
        SCOPED_TRACE(suite->name);
        ConnectionPair pair(clients, suite->keyExchange == KeyExchange::EcdheEcdsa ? ecServers : rsaServers);
        pair.server.set(list, suite->name);
        const Outcome outcome = pair.handshake();
        EXPECT_EQ(outcome, kSuccess);
        if (outcome != kSuccess) continue;
        EXPECT_EQ(pair.client.suite(), suite->name);
        // 16384 is the most text a record may carry, and 40000 need three records or more: 16384 +
        // 16384 + 7232.
        for (const size_t length : {1, 16, 16384, 40000}) EXPECT_TRUE(pair.exchange(numbered(length))) << length;
        // The body includes MAC and padding, so 16384 bytes of text under a suite with a MAC take
        // two records.
        for (const Record& record : pair.toServer.records()) EXPECT_LE(record.body.size(), 16384u);
    }
}

INSTANTIATE_TEST_SUITE_P(, EverySuite, testing::Values(Ssl3, Tls10, Tls11, Tls12),
                         [](const auto& version) { return std::string(nameOf(version.param)); });

TEST(StreamRecords, TheNegotiatedFragmentLengthBoundsTheProtectedRecord) {
    Ends ends(Tls11, kCbc);
    ends.clients.set(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE, 512);
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    // The limit counts IV, MAC and padding. Texts of 460, 460 and 80 bytes fit these lengths: 16 +
    // 460 + 20 + 16 = 512 and 16 + 80 + 20 + 12 = 128.
    EXPECT_THAT(recordLengths(pair, 1000), ElementsAre(512, 512, 128));
    for (const Record& record : pair.toClient.records()) EXPECT_LE(record.body.size(), 512u);
}

// In SSL 3.0 and TLS 1.0 the last cipher block of a record is the IV of the next, and a small
// record ahead of the text comes in between. Method 1 sends one before each write, methods 2 and 3
// not before a single byte, and method 3 not before the first write either. TLS 1.1 records carry
// their own IV, so nothing is split and 128 becomes 144.
TEST(StreamRecords, CbcCountermeasuresSplitOnlyChainedRecords) {
    // With a SHA-1 MAC, up to 11 bytes take 32 and 100 bytes take 128.
    const struct {
        Protocol version;
        int method;
        // Two writes of 100 bytes, then one of 1 byte. With method 1 that byte gives two records,
        // so one of them is empty: 0 + 20 MAC + 12 padding = 32.
        std::vector<size_t> first, second, oneByte;
    } cases[] = {
        {Tls10, 0, {128}, {128}, {32}},        {Tls10, 1, {32, 128}, {32, 128}, {32, 32}},
        {Ssl3, 2, {32, 128}, {32, 128}, {32}}, {Tls10, 3, {128}, {32, 128}, {32}},
        {Tls11, 2, {144}, {144}, {48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(concat(nameOf(c.version), " method ", c.method));
        Ends ends(c.version, kCbc);
        ends.clients.set(ZEL_TLS_CBCPROTECTION_METHOD, c.method);
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        // The order counts, as method 3 treats the first write differently. With method 2 the 100
        // bytes can go as 1 and 99: 1 + 20 + 11 = 32 and 99 + 20 + 9 = 128.
        EXPECT_EQ(recordLengths(pair, 100), c.first);
        EXPECT_EQ(recordLengths(pair, 100), c.second);
        EXPECT_EQ(recordLengths(pair, 1), c.oneByte);
    }
}

TEST(StreamRecords, PaddingBytesAreCheckedAsTheSettingsSay) {
    const struct {
        Protocol version;
        zel_enum_id setting;
        int value;
        bool accepted;
    } cases[] = {
        {Tls10, ZEL_STRICTCHECK_CBCPADBYTES, ZEL_TRUE, false},
        {Tls10, ZEL_STRICTCHECK_CBCPADBYTES, ZEL_FALSE, true},
        {Ssl3, ZEL_STRICTCHECK_CBCPADBYTES_SSL, ZEL_FALSE, true},
        {Ssl3, ZEL_STRICTCHECK_CBCPADBYTES_SSL, ZEL_TRUE, false},
    };
    for (const auto& c : cases) {
        Ends ends(c.version, kCbc);
        // Makes the client send wrong padding bytes, which the MAC does not cover. Its Finished is
        // the first record with padding, so the server's handshake status shows whether they were
        // accepted.
        ends.clients.set(ZEL_USER_ENVPTR, "ZEL_PADDINGFLIP_ON");
        ends.servers.set(c.setting, c.value);
        ConnectionPair pair(ends.clients, ends.servers);
        EXPECT_EQ(pair.handshake().server == ZEL_OK, c.accepted) << "case " << &c - cases;
    }
}

// MAC and tag cover a record's number, type, version and length besides its text, so a moved,
// repeated or relabelled record fails like an altered one.
TEST(StreamRecords, NothingIsDeliveredFromATamperedRecordOn) {
    using Records = std::vector<Record>;
    const struct {
        const char* name;
        std::function<void(Records&)> tamper;
        // The writes "one", "two" and "three" are r[0] to r[2]. After a replay the stream is one,
        // two, two, three, and the second "two" no longer has the right number.
        std::string_view delivered;
    } attacks[] = {
        {"altered", [](Records& r) { r[1].body.back() ^= 1; }, "one"},
        {"replayed", [](Records& r) { r.insert(r.begin() + 2, r[1]); }, "onetwo"},
        {"reordered", [](Records& r) { std::swap(r[1], r[2]); }, "one"},
        {"dropped", [](Records& r) { r.erase(r.begin() + 1); }, "one"},
        {"cut", [](Records& r) { r[1].body.pop_back(); }, "one"},
        {"relabelled as an alert", [](Records& r) { r[1].type = ContentType::Alert; }, "one"},
        {"relabelled as a handshake", [](Records& r) { r[1].type = ContentType::Handshake; }, "one"},
        {"another version", [](Records& r) { r[1].version.minor = 1; }, "one"},
    };
    for (const auto& [suite, etm] : {std::pair{kRc4, false}, {kCbc, false}, {kCbc, true}, {kGcm, false}}) {
        Ends ends(Tls12, suite);
        ends.clients.set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE, etm);
        for (const auto& attack : attacks) {
            SCOPED_TRACE(concat(suite, etm ? " encrypt-then-MAC, " : ", ", attack.name));
            ConnectionPair pair(ends.clients, ends.servers);
            ASSERT_EQ(pair.handshake(), kSuccess);
            Records held;
            // Set after the handshake, so held starts with the first data record. Returning
            // nothing keeps the records from the server for now.
            pair.toServer.onRecord = [&](Record record) {
                held.push_back(record);
                return Records();
            };
            for (const char* text : {"one", "two", "three"}) ASSERT_EQ(pair.client.write(text), ZEL_OK);
            attack.tamper(held);
            // Relies on inject bypassing onRecord, which would otherwise append to the list being
            // walked.
            for (const Record& record : held) pair.toServer.inject(record.encode());

            std::string delivered;
            int status = ZEL_OK;
            // Six reads go past the four records at most. Text from any read after the failure
            // would show, and the last status must still be an error.
            for (int i = 0; i < 6; ++i) {
                const Received received = pair.server.read();
                delivered += received.data;
                status = received.status;
            }
            EXPECT_EQ(delivered, attack.delivered);
            EXPECT_THAT(status, testing::Not(testing::AnyOf(ZEL_OK, ZEL_WOULD_BLOCK)));
        }
    }
}

// Without encrypt-then-MAC the length must be whole blocks before decryption, so 47 bytes are a
// bad message, while 48 and 65520, the largest multiple of 16 that a 16-bit length holds, fail at
// the MAC. With it the MAC is checked first, so 47 bytes fail there too, as do 20, which are no
// more than a MAC. Alert 20 is bad_record_mac, and -1 means that none was sent.
TEST(StreamRecords, EachKindOfBadRecordHasItsStatusAndAlert) {
    const struct {
        bool etm;
        Record record;
        int status, alert;
    } cases[] = {
        {false, {ContentType::ApplicationData, {3, 3}, Bytes(48)}, ZEL_ERROR_BAD_MAC, 20},
        {false, {ContentType::ApplicationData, {3, 3}, Bytes(65520)}, ZEL_ERROR_BAD_MAC, 20},
        {false, {ContentType::ApplicationData, {3, 3}, Bytes(47)}, ZEL_ERROR_BAD_MESSAGE, -1},
        {true, {ContentType::ApplicationData, {3, 3}, Bytes(47)}, ZEL_ERROR_BAD_MAC, 20},
        {true, {ContentType::ApplicationData, {3, 3}, Bytes(20)}, ZEL_ERROR_BAD_MAC, 20},
        {false, {ContentType::ApplicationData, {3, 2}, Bytes(48)}, 504, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        Ends ends(Tls12, kCbc);
        ends.clients.set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE, c.etm);
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        pair.toServer.inject(c.record.encode());
        EXPECT_EQ(pair.server.read().status, c.status);
        EXPECT_EQ(pair.server.alertSent(), c.alert);
    }
}

TEST(StreamRecords, AHandshakeRecordTooShortForAMessageHeaderIsABadMessageUnlessEventsJoinIt) {
    for (const int events : {ZEL_FALSE, ZEL_TRUE}) {
        SCOPED_TRACE(events);
        Ends ends(Tls12, kGcm);
        ends.setBoth(ZEL_USE_IO_EVENTS_HANDSHAKE, events);
        ConnectionPair pair(ends.clients, ends.servers);
        // A message header has 4 bytes, so a first record of 3 ends inside it. The exchange gives
        // true on the first call alone, so later records pass unchanged.
        pair.toClient.onRecord = [first = true](Record record) mutable {
            if (!std::exchange(first, false)) return std::vector{record};
            const ByteView body = record.body;
            return std::vector<Record>{{record.type, record.version, toBytes(body.first(3))},
                                       {record.type, record.version, toBytes(body.subspan(3))}};
        };
        EXPECT_EQ(pair.handshake().client, events ? ZEL_OK : ZEL_ERROR_BAD_MESSAGE);
    }
}

TEST(StreamRecords, CompressionShrinksRecordsAndIsBoundedOnReading) {
    // Without any protection the test can put a record of its own into the stream.
    Ends ends(Tls12, "TLS_RSA_WITH_NULL_NULL");
    ends.clients.set(ZEL_CLIENT_DEFLATE_ENABLE);
    ends.servers.set(ZEL_SERVER_DEFLATE_ENABLE);
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    EXPECT_TRUE(pair.exchange(numbered(40000)));
    ASSERT_TRUE(pair.exchange(std::string(16384, 'x')));
    ASSERT_TRUE(pair.exchange(std::string(16384, 'x')));
    Record bomb = pair.toServer.records().back();

    // A record that inflates to nothing is an empty record, which reading passes over.
    pair.toServer.inject(Record{ContentType::ApplicationData, {3, 3}, Bytes{0, 0, 0, 0xFF, 0xFF}}.encode());
    EXPECT_TRUE(pair.exchange("after"));
    EXPECT_LT(bomb.body.size(), 200u);

    // The text was 16384 letters, so the body twice over inflates to 32768, more than a record may
    // hold. The inner copy is needed, as growing the vector can free the storage being read.
    append(bomb.body, Bytes(bomb.body));
    pair.toServer.inject(bomb.encode());
    EXPECT_EQ(pair.server.read().status, ZEL_ERROR_CRYPTO);
    EXPECT_EQ(pair.server.alertSent(), 30);
}

// Hello, key exchange, ChangeCipherSpec and Finished make 4 client writes; joining the last two
// leaves 3.
TEST(StreamRecords, CoalescingJoinsChangeCipherSpecToFinishedAndNothingOvertakesIt) {
    const auto clientWrites = [](bool coalesce) {
        Ends ends(Tls12, kGcm);
        if (coalesce)
            ends.setBoth(ZEL_RESTRICTED_PROCESSING_OPTION, ZEL_RESTRICTED_PROCESSING_SSL_SPECIAL_RECORD_COALESCE_ON);
        ConnectionPair pair(ends.clients, ends.servers);
        int writes = 0;
        pair.toServer.beforeWrite = [&] { return ++writes, 0; };
        EXPECT_EQ(pair.handshake(), kSuccess);

        // A server holds its ChangeCipherSpec until the client's Finished has come. Here an alert comes first.
        ConnectionPair spoiled(ends.clients, ends.servers);
        // Keeps the client from resuming the first pair's session, since in a resumed handshake
        // the server's Finished comes first.
        spoiled.client.set(ZEL_PEER_ID, "another server");
        bool encrypted = false;
        spoiled.toServer.onRecord = [&](Record record) {
            // Looks at the flag before setting it, so the ChangeCipherSpec passes and the Finished
            // is the first record spoiled.
            if (encrypted) record.body.back() ^= 1;
            encrypted |= record.type == ContentType::ChangeCipherSpec;
            return std::vector{record};
        };
        EXPECT_NE(spoiled.handshake().client, ZEL_OK);
        // The alert must leave before the held ChangeCipherSpec, or the client would try to read
        // it with the new keys.
        EXPECT_EQ(spoiled.client.alertReceived(), 20);
        return writes;
    };
    EXPECT_EQ(clientWrites(false), 4);
    EXPECT_EQ(clientWrites(true), 3);
}

// In a renegotiation each direction changes keys at its own ChangeCipherSpec, so for a while one
// uses encrypt-then-MAC and the other does not. Going from CBC to GCM and back covers both
// changes.
TEST(StreamRecords, EachDirectionKeepsItsModeUntilItsOwnKeysChange) {
    Ends ends(Tls12, concat(kCbc, ',', kGcm));
    ends.clients.set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE);
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    ASSERT_EQ(pair.client.get(ZEL_SSL_EXTN_ENCRYPTTHENMAC_NEGOTIATED), ZEL_TRUE);

    for (const char* suite : {kGcm, kCbc}) {
        asSocket(pair.server)->d_settings.d_cipherSuite.setCipherString(Tls12, {suite});
        // Both ends run at once, because the client's renegotiation waits for answers that the
        // server gives during its read.
        pair.run({[&] {
                      EXPECT_EQ(pair.client.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_OK);
                      EXPECT_EQ(pair.client.write("again"), ZEL_OK);
                  },
                  [&] { EXPECT_EQ(pair.server.read().data, "again"); }});
        EXPECT_EQ(pair.client.suite(), suite);
        EXPECT_TRUE(pair.exchange());
    }
}

/// Gives and takes one byte at a time, and before that blocks or fails at random.
void makeUnreliable(Pipe& pipe, std::vector<int> errors) {
    // About one call in three fails. The list of errors must not be empty, as its size is a
    // divisor. The seed is fixed, so runs repeat, and each hook has its own copy of the generator.
    const auto hook = [errors, random = std::minstd_rand(7)]() mutable {
        return random() % 3 == 0 ? errors[random() % errors.size()] : 0;
    };
    pipe.chunk = 1;
    pipe.beforeRead = pipe.beforeWrite = hook;
}

bool mayRetry(int status) {
    return status == ZEL_WOULD_BLOCK || status == ZEL_ERROR_IO || isEvent(status);
}

/// Reads until nothing more comes.
std::string drain(Socket& socket, Pipe& pipe) {
    std::string data;
    // Starting with ZEL_OK makes sure of one read. An empty pipe alone does not end the loop, as
    // the socket can still hold decrypted text beyond the 100 bytes of one read.
    for (Received received{ZEL_OK, ""}; !pipe.empty() || received.status == ZEL_OK; data += received.data) {
        received = socket.read(100);
        if (received.status != ZEL_OK && !mayRetry(received.status)) break;
    }
    return data;
}

TEST(UnreliableTransport, RepeatingAnInterruptedWriteSendsEachByteOnce) {
    for (const auto& [version, suite] : {std::pair{Tls10, kCbc}, {Tls12, kGcm}}) {
        Ends ends(version, suite);
        ends.clients.set(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE, 512).set(ZEL_TLS_CBCPROTECTION_METHOD, 2);
        ConnectionPair pair(ends.clients, ends.servers);
        pair.toServer.chunk = pair.toClient.chunk = 1;
        ASSERT_EQ(pair.handshake(), kSuccess);
        makeUnreliable(pair.toServer, {EAGAIN, EINTR});

        const std::string data = numbered(2000);
        for (int round = 0; round < 2; ++round) {
            int status = ZEL_OK, count = 0;
            // Each repeat passes the whole buffer, not the rest of it; the socket knows how far it
            // got. So the last call counts all 2000 bytes.
            do status = zel_secure_soc_write(pair.client, data.data(), static_cast<int>(data.size()), &count);
            while (mayRetry(status));
            ASSERT_EQ(status, ZEL_OK);
            EXPECT_EQ(count, 2000);
        }
        EXPECT_EQ(drain(pair.server, pair.toServer), data + data);
    }
}

TEST(UnreliableTransport, WithEventsAnEmptyWriteCompletesTheBlockedOne) {
    for (const int countermeasure : {0, 1, 2}) {
        Ends ends(Tls10, kCbc);
        ends.setBoth(ZEL_USE_IO_EVENTS_HANDSHAKE);
        ends.clients.set(ZEL_TLS_CBCPROTECTION_METHOD, countermeasure);
        ConnectionPair pair(ends.clients, ends.servers);
        makeUnreliable(pair.toServer, {EAGAIN});
        makeUnreliable(pair.toClient, {EAGAIN});
        ASSERT_EQ(pair.handshake(), kSuccess);

        const std::string data = numbered(300);
        int count = 0;
        int status = zel_secure_soc_write(pair.client, data.data(), static_cast<int>(data.size()), &count);
        EXPECT_EQ(status, ZEL_EVENT_IO_WANT_WRITE);
        while (status == ZEL_EVENT_IO_WANT_WRITE) status = zel_secure_soc_write(pair.client, "", 0, &count);
        EXPECT_EQ(status, ZEL_OK);
        // The empty write reports the length of the write that it completed, not its own 0.
        EXPECT_EQ(count, 300);
        EXPECT_EQ(drain(pair.server, pair.toServer), data);
    }
}

TEST(UnreliableTransport, WaitingForTheTransportLosesAndRepeatsNothing) {
    // The time-out waits on the descriptor, which this one never keeps waiting.
    const int ready = open("/dev/null", O_RDWR);
    ASSERT_GE(ready, 0);
    // Both ends' threads call the handler.
    static std::atomic<int> handlerCalls = 0;
    // Gives up after a million calls, so a wait without progress fails instead of hanging.
    zel_io_callbacks retrying{nullptr, nullptr, nullptr, nullptr,
                              [](zel_handle, int, int, long, int, int) { return ++handlerCalls < 1'000'000 ? 0 : -1; }};
    const struct {
        const char* name;
        std::function<void(Socket&)> wait;
    } modes[] = {
        {"handler", [&](Socket& socket) { socket.set(ZEL_IO_CALLBACK, &retrying); }},
        {"time-out", [&](Socket& socket) { socket.set(ZEL_FD, ready).set(ZEL_SKIO_TIMEOUT, 10'000); }},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        Ends ends(Tls10, kCbc);
        ends.clients.set(ZEL_TLS_CBCPROTECTION_METHOD, 2);
        ConnectionPair pair(ends.clients, ends.servers);
        // In either mode the socket waits inside the call, so the handshake and the exchanges need
        // no retry loop.
        mode.wait(pair.client);
        mode.wait(pair.server);
        makeUnreliable(pair.toServer, {EAGAIN});
        makeUnreliable(pair.toClient, {EAGAIN});
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_TRUE(pair.exchange(numbered(1)));
        EXPECT_TRUE(pair.exchange(numbered(40000)));
    }
    close(ready);
}

TEST(UnreliableTransport, AnAlertWaitsBehindAHalfWrittenRecord) {
    Ends ends(Tls12, kGcm);
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    pair.toServer.chunk = 10;
    // The record has 43 bytes: 5 header, 8 nonce, 14 text and 16 tag. The first 10 go out and the
    // second write fails.
    pair.toServer.beforeWrite = [calls = 0]() mutable { return ++calls == 2 ? EAGAIN : 0; };
    ASSERT_EQ(pair.client.write("the last words"), ZEL_WOULD_BLOCK);
    // The other 33 bytes must go first, or the server would take the alert for part of the record.
    // It arrives as alert 0, close_notify.
    EXPECT_EQ(pair.client.misc(ZEL_MISC_SEND_CLOSE), ZEL_OK);
    EXPECT_EQ(pair.server.read().data, "the last words");
    EXPECT_EQ(pair.server.read().status, ZEL_ERROR_SOCKET_CLOSED);
    EXPECT_EQ(pair.server.alertReceived(), 0);
}

// Each socket has one thread that reads and one that writes, and pieces of 700 bytes let them meet
// in the middle of records.
TEST(StreamRecords, BothEndsReadAndWriteAtOnce) {
    for (const int mutex : {ZEL_USE_SOC_MUTEX_ON, ZEL_USE_SOC_MUTEX_OFF}) {
        Ends ends(Tls12, kGcm);
        ends.setBoth(ZEL_USE_SOC_MUTEX, mutex);
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        pair.toServer.chunk = pair.toClient.chunk = 700;
        const std::string data = numbered(100'000);
        const auto writer = [&](Socket& socket) { return [&] { EXPECT_EQ(socket.write(data), ZEL_OK); }; };
        const auto reader = [&](Socket& socket) {
            return [&] { EXPECT_TRUE(socket.readExactly(data.size()).data == data); };
        };
        pair.run({writer(pair.client), reader(pair.client), writer(pair.server), reader(pair.server)});
    }
}

}  // namespace
}  // namespace zel::test
