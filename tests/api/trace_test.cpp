/*
 * Checks the text of trace records, the hook that receives them and the trace file with its return
 * codes, filter and rotation; the last test searches the file of whole conversations for secrets.
 * Tests of the text collect records through tracedTexts, while those of the file use the Trace
 * fixture. The filter, the hook and the running trace are shared by the whole process, so each
 * test has to take down what it put up.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "environment/context.h"
#include "platform/base/text.h"
#include "platform/base/trace.h"
#include "support/connection_pair.h"
#include "support/temp_dir.h"

namespace zel::test {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr unsigned kAll = 0xFFFFFFFF;

class Trace : public testing::Test {
protected:
    // Ends a trace that a test left running, even after a failed assertion, so that the next one
    // starts without any. This body runs before the members are destroyed, so the file is let go
    // before its folder.
    ~Trace() override { zel_stop_trace(); }

    const TempDir folder;
    const std::string file = folder.path("trace");
};

TEST(TraceText, AHexDumpShowsSixteenBytesALineWithTheirOffsetAndCharacters) {
    // Seventeen bytes are one more than a row holds: the last one opens a second row at offset
    // 00000010, which is 16. 0x7F and 0 can't be printed and appear as dots.
    const Bytes bytes = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 0x7F, 0};
    EXPECT_EQ(hexdump("HEX", bytes),
              "HEX (17 bytes)\n"
              "00000000  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 7F  ABCDEFGHIJKLMNO.\n"
              "00000010  00                                               .");
    EXPECT_EQ(hexdump("HEX", {}), "HEX (0 bytes)");
}

TEST(TraceText, APieceReadsAsTheStandardLibraryWritesIt) {
    enum class Code : int16_t { Low = -300 };
    const std::string text = "text";
    const std::string_view view = "view";
    const char letters[] = "array";
    EXPECT_EQ(concat(text, view, letters, static_cast<const char*>("pointer"), '!'), "textviewarraypointer!");
    // Small integers are written as numbers and not as characters, and an enumerator by its
    // underlying value, so the pieces are 1, 0, 200, -5 and -300.
    EXPECT_EQ(concat(true, false, uint8_t{200}, int8_t{-5}, Code::Low), "10200-5-300");
    EXPECT_EQ(concat(INT64_MIN, ' ', UINT64_MAX, ' ', 1.5), "-9223372036854775808 18446744073709551615 1.500000");
    EXPECT_EQ(concat(), "");
}

/// The texts of the records that the trace hands to its hook while `run` runs.
std::vector<std::string> tracedTexts(const std::function<void()>& run) {
    std::vector<std::string> texts;
    ZELTrace::setFilter(ZELTrace::kEverything, ZELTrace::kEverything);
    ZELTrace::setHook([&](const TraceRecord& record) { texts.emplace_back(record.text); });
    run();
    // The hook refers to the local vector, so it must be removed before this function returns.
    ZELTrace::setHook({});
    return texts;
}

TEST(TraceText, ARecordOfPiecesReadsAsTheirConcatenationAtAnyLength) {
    // "-12" and 'c' add four characters, so a filler of 252 makes a text of exactly 256 and one of
    // 253 a text of 257: the two sides of that length are both tried.
    for (const size_t length : {0, 1, 200, 256 - 4, 256 - 3, 5000}) {
        const std::string filler(length, 'x');
        const auto texts = tracedTexts([&] { ZEL_TRACE_INFO(filler, -12, 'c'); });
        EXPECT_THAT(texts, testing::ElementsAre(concat(filler, -12, 'c'))) << length;
    }
}

void tracedFunction(const char* name) {
    ZEL_TRACE_FUNCTION(name);
    {
        ZEL_TRACE_FUNCTION("literal");
        // The view covers "viewed" and is followed by more text instead of a zero byte, so the
        // trace has to go by its length. The three objects are destroyed in reverse order, which
        // gives the second half of the expected names.
        const ZELFunctionTrace viewed(__FILE__, __LINE__, std::string_view("viewed and cut").substr(0, 6));
    }
}

TEST(TraceText, AFunctionTracesItsNameOnTheWayInAndOut) {
    const std::string name = "measured";
    EXPECT_THAT(tracedTexts([&] { tracedFunction(name.c_str()); }),
                testing::ElementsAre("measured", "literal", "viewed", "viewed", "literal", "measured"));
}

TEST(TraceThreads, AReplacedHookHearsNothingThatIsTracedAfterwards) {
    constexpr int kThreads = 4;
    std::atomic<bool> replaced = false, done = false;
    std::atomic<int> late = 0, heard = 0;
    ZELTrace::setFilter(ZELTrace::kEverything, ZELTrace::kEverything);
    // Counts records that say "after". Threads choose that text once `replaced` is set, which
    // happens when the second setHook has returned, so a single one here means that the old hook
    // was still being called.
    ZELTrace::setHook([&](const TraceRecord& record) { late += record.text == "after"; });
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            while (!done) ZEL_TRACE_INFO(replaced.load() ? "after" : "before");
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ZELTrace::setHook([&](const TraceRecord&) { ++heard; });
    // Must follow setHook; set any earlier, the old hook could rightly receive an "after". Waiting
    // for 1000 records then gives the threads time to trace under the new hook.
    replaced = true;
    while (heard < 1000) std::this_thread::yield();
    ZELTrace::setHook({});
    done = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(late, 0);
}

TEST(TraceText, AnAttributeCallTracesItsHandleItsAttributeAndItsError) {
    const Environment environment;
    zel_handle handle = environment;
    char handleText[32];
    // The handle is expected as sixteen upper-case hexadecimal digits, padded with zeros.
    std::snprintf(handleText, sizeof handleText, "Handle: %016" PRIXPTR, reinterpret_cast<uintptr_t>(handle));
    const std::string refused =
        concat("New error[ ", ZEL_ATTRIBUTE_INVALID_ID, " ] trace entry - ZEL_ATTRIBUTE_INVALID_ID");
    // An attribute known to the library is traced by its name, an unknown one by its number. This
    // call refuses both with the same error.
    for (const auto& [id, name] :
         {std::pair<int, const char*>{ZEL_HANDSHAKE_TRANSCRIPT, "ZEL_HANDSHAKE_TRANSCRIPT"}, {12345, "12345"}}) {
        const auto texts = tracedTexts([&] {
            const char* value = nullptr;
            int length = 0;
            EXPECT_EQ(zel_attribute_get_buffer(handle, id, &value, &length), ZEL_ATTRIBUTE_INVALID_ID);
        });
        EXPECT_THAT(texts, testing::ElementsAre("zel_attribute_get_buffer", handleText, name, refused,
                                                "zel_attribute_get_buffer"));
    }
}

TEST_F(Trace, StartsAndStopsOnce) {
    EXPECT_EQ(zel_stop_trace(), ZEL_TRACE_NOT_STARTED);
    // Without a file name nothing is started, and a file that can't be opened leaves the trace
    // stopped too, so the third call can still start it.
    EXPECT_EQ(zel_start_trace(nullptr, kAll, kAll), ZEL_OK);
    EXPECT_EQ(zel_start_trace(folder.path("no/such").c_str(), kAll, kAll), ZEL_TRACE_OPEN_FAILED);
    EXPECT_EQ(zel_start_trace(file.c_str(), kAll, kAll), ZEL_TRACE_STARTED);
    EXPECT_EQ(zel_start_trace(file.c_str(), kAll, kAll), ZEL_TRACE_ALREADY_STARTED);
    EXPECT_EQ(zel_stop_trace(), ZEL_TRACE_STOPPED);

    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
}

TEST_F(Trace, StartsFromTheProcessEnvironmentAndFollowsItsFilter) {
    setenv("ZEL_TRACE_FILE", file.c_str(), 1);
    const Environment environment;
    // The variable is read when an environment is opened. It is removed at once so that
    // environments opened by later tests don't start a trace of their own.
    unsetenv("ZEL_TRACE_FILE");
    EXPECT_THAT(readFile(file), HasSubstr("zel_environment_open"));

    // While a trace is running, a call without a file name changes its filter and keeps its file.
    // With this filter the handle and the error are still recorded, but the function's name is
    // not.
    ASSERT_EQ(zel_start_trace(nullptr, 0x40, 1), ZEL_OK);
    int count = 0;
    zel_secure_soc_read(nullptr, nullptr, 0, &count);
    EXPECT_THAT(readFile(file), HasSubstr("Handle: 0000000000000000"));
    EXPECT_THAT(readFile(file), HasSubstr("New error[ 1 ] trace entry - ZEL_INVALID_HANDLE"));
    EXPECT_THAT(readFile(file), Not(HasSubstr("zel_secure_soc_read")));
    EXPECT_EQ(zel_stop_trace(), ZEL_TRACE_STOPPED);
}

TEST_F(Trace, RotatesAtItsSizeLimit) {
    // A limit of 1000 bytes and three files: the current one, ".1" and ".2". The hundred failing
    // calls write more than these hold, so the oldest records are dropped and no ".3" appears.
    ASSERT_EQ(zel_start_trace_ext(file.c_str(), 0, kAll, kAll, 1000, 3), ZEL_TRACE_STARTED);
    for (int i = 0; i < 100; ++i) zel_secure_soc_init(nullptr);
    for (const char* suffix : {"", ".1", ".2"})
        EXPECT_THAT(readFile(file + suffix).size(), testing::AllOf(testing::Gt(0U), testing::Le(1000U)));
    EXPECT_EQ(readFile(file + ".3"), "");
}

TEST_F(Trace, NeverMovesADeviceAside) {
    // The trace's path is a link to a device. Rotating by renaming would move the link to ".1", so
    // that name must not exist after far more than 1000 bytes of records.
    ASSERT_EQ(symlink("/dev/null", file.c_str()), 0);
    ASSERT_EQ(zel_start_trace_ext(file.c_str(), 0, kAll, kAll, 1000, 3), ZEL_TRACE_STARTED);
    for (int i = 0; i < 100; ++i) zel_secure_soc_init(nullptr);
    EXPECT_NE(access((file + ".1").c_str(), F_OK), 0);
}

TEST_F(Trace, ShowsNoSecretAndChangesNoResult) {
    ASSERT_EQ(zel_start_trace(file.c_str(), kAll, kAll), ZEL_TRACE_STARTED);
    const Bytes store = TestStore().addKey("server", sharedIdentity()).bytes();
    // Samples of what must not show: the store's password, 16 bytes from the middle of the store,
    // the end of the private key and the data exchanged. Master secrets and ticket keys are added
    // as the conversations create them.
    std::vector<Bytes> secrets = {
        toBytes(asBytes(kStorePassword)), toBytes(ByteView(store).subspan(store.size() / 2, 16)),
        toBytes(ByteView(sharedIdentity().privateKey).last(16)), toBytes(asBytes("private words"))};
    for (const Protocol version : {Protocol::Ssl3, Protocol::Tls10, Protocol::Tls12, Protocol::Tls13}) {
        Environment clients, servers;
        clients.client().only(version).set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
        servers.server().only(version).set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE).set(ZEL_KEYRING_DATA, asText(store));
        servers.get(ZEL_KEYRING_DATA);
        servers.get(ZEL_KEYRING_PW);
        for (const bool resumed : {false, true}) {
            ConnectionPair pair(clients, servers);
            pair.client.set(ZEL_PEER_ID, "server");
            ASSERT_EQ(pair.handshake(), kSuccess) << nameOf(version);
            EXPECT_TRUE(pair.exchange("private words"));
            EXPECT_EQ(pair.client.resumed(), resumed) << nameOf(version);
            const SecretBytes& master = asSocket(pair.client)->d_sslHandle->session->masterSecret;
            // Taking the last 16 bytes requires at least that many, so a shorter or empty master
            // secret is passed over.
            if (master.size() >= 16) secrets.push_back(toBytes(ByteView(master).last(16)));
        }
        const TicketKeysPtr ticketKeys = asEnvironment(servers)->d_ticketKeys.keysForOpening();
        // SSL 3.0 has no extensions and thus no session tickets, so ticket keys are expected to
        // exist for the other versions alone.
        EXPECT_EQ(ticketKeys->keys.empty(), version == Protocol::Ssl3) << nameOf(version);
        for (const SecretBytes& key : ticketKeys->keys) secrets.push_back(toBytes(ByteView(key).last(16)));
    }

    // Dumps put blanks between their digits, in either case.
    const std::string text = readFile(file);
    std::string digits;
    for (const unsigned char c : text) {
        if (std::isxdigit(c)) digits += static_cast<char>(std::toupper(c));
    }
    // Shows that the trace really recorded the conversations; an empty file would pass every
    // search below.
    EXPECT_THAT(text, HasSubstr("PEER_ID: "));
    for (const Bytes& secret : secrets) {
        EXPECT_EQ(text.find(asText(secret)), std::string::npos) << toHex(secret);
        // A dump may split a secret over two rows, with an offset and characters in between. Of 16
        // bytes, one row then holds at least 8 in sequence, which include the first six or the
        // last six, so looking for both ends finds it.
        for (const ByteView half : {ByteView(secret).first(6), ByteView(secret).last(6)}) {
            EXPECT_EQ(digits.find(toHex(half)), std::string::npos) << toHex(secret);
        }
    }
}

}  // namespace
}  // namespace zel::test
