#include <openssl/evp.h>

#include "dtls/network.h"
#include "support/suites.h"
#include "support/two_environments.h"

namespace zel::test {
namespace {

/// How an application goes on with a write that would block: as the header says, or as older programs do with I/O
/// events.
enum class Continuation { SameCall, EmptyWrite };

std::string sha256(std::string_view data) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : std::span(digest, length)) hex += {kDigits[byte >> 4], kDigits[byte & 0xF]};
    return hex;
}

std::string sample(size_t length) {
    std::string data(length, '\0');
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return data;
}

/// Writes all of `data` in pieces of `piece` bytes, going on after each event as `continuation` says. Gives the sum of
/// the counts that the successful calls reported.
size_t writeAll(Socket& socket, std::string_view data, size_t piece, Continuation continuation) {
    // A write that is sent again blocks again, and might never end.
    const int mostEvents = static_cast<int>(data.size());
    size_t reported = 0;
    int events = 0;
    for (size_t offset = 0; offset < data.size();) {
        const std::string_view chunk = data.substr(offset, piece);
        int count = -1;
        int status = zel_secure_soc_write(socket, chunk.data(), static_cast<int>(chunk.size()), &count);
        while ((status == ZEL_WOULD_BLOCK || status == ZEL_EVENT_IO_WANT_WRITE || status == ZEL_EVENT_IO_WANT_READ) &&
               ++events < mostEvents) {
            const bool again = continuation == Continuation::SameCall;
            status = zel_secure_soc_write(socket, again ? chunk.data() : nullptr,
                                          again ? static_cast<int>(chunk.size()) : 0, &count);
        }
        EXPECT_EQ(status, ZEL_OK) << zel_strerror(status);
        if (status != ZEL_OK || count <= 0) break;
        reported += count;
        offset += count;
    }
    EXPECT_GT(events, 0) << "the transport never blocked";
    return reported;
}

struct Case {
    Protocol version;
    bool events;
    Continuation continuation;
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
    const Case& row = info.param;
    return std::string(nameOf(row.version)) + (row.events ? "Events" : "") +
           (row.continuation == Continuation::SameCall ? "SameCall" : "EmptyWrite");
}

// Without I/O events only the same call goes on.
const std::vector<Case> kCases = [] {
    std::vector<Case> cases;
    for (const Protocol version : {Protocol::Tls12, Protocol::Tls13, Protocol::Dtls12}) {
        cases.push_back({version, false, Continuation::SameCall});
        for (const Continuation continuation : {Continuation::SameCall, Continuation::EmptyWrite})
            cases.push_back({version, true, continuation});
    }
    return cases;
}();

/// A slow reader: each write callback takes a few bytes, and every other one would block.
class BlockedWrites : public testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(, BlockedWrites, testing::ValuesIn(kCases), caseName);

TEST_P(BlockedWrites, DeliverEachByteOnceAndCountIt) {
    const std::string data = sample(40'000);
    const size_t piece = 4'000;
    std::string received;
    size_t reported = 0;

    if (GetParam().version == Protocol::Dtls12) {
        Environments environments;
        Network network(environments.both(ZEL_DTLS_PMTU, 0));
        network.client.isStream = network.server.isStream = true;
        ASSERT_EQ(network.settle(), kSuccess);
        asSocket(network.client.socket)->d_env.d_useIoEvents = GetParam().events;
        network.client.onWrite = [calls = 0](int length) mutable {
            return ++calls % 2 ? std::min(length, 7) : ZEL_DTLS_IO_WOULD_BLOCK;
        };
        reported = writeAll(network.client.socket, data, piece, GetParam().continuation);
        network.client.onWrite = nullptr;
        network.server.step();
        for (const std::string& part : network.server.received) received += part;
    } else {
        TwoEnvironments ends(GetParam().version);
        ends.setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE, GetParam().events);
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        pair.toServer.chunk = 7;
        pair.toServer.beforeWrite = [calls = 0]() mutable { return ++calls % 2 ? 0 : EAGAIN; };
        reported = writeAll(pair.client, data, piece, GetParam().continuation);
        pair.toServer.chunk = SIZE_MAX;
        pair.toServer.beforeWrite = nullptr;
        received = pair.server.readExactly(data.size()).data;
        EXPECT_EQ(pair.server.read().status, GetParam().events ? ZEL_EVENT_IO_WANT_READ : ZEL_WOULD_BLOCK)
            << "nothing more arrives";
    }

    EXPECT_EQ(reported, data.size());
    EXPECT_EQ(received.size(), data.size());
    EXPECT_EQ(sha256(received), sha256(data));
}

/// An application that writes other data after an event, which is not what the header says, still loses nothing.
class OtherDataAfterABlockedWrite : public testing::TestWithParam<Protocol> {};

INSTANTIATE_TEST_SUITE_P(, OtherDataAfterABlockedWrite, testing::Values(Protocol::Tls12, Protocol::Tls13),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

TEST_P(OtherDataAfterABlockedWrite, GoesAfterIt) {
    TwoEnvironments ends(GetParam());
    ends.setOnBoth(ZEL_USE_IO_EVENTS_HANDSHAKE);
    ConnectionPair pair(ends.clients, ends.servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    pair.toServer.chunk = 7;
    pair.toServer.beforeWrite = [calls = 0]() mutable { return ++calls % 2 ? 0 : EAGAIN; };

    // Of one length, so that the count of the first cannot pass for that of the second.
    const std::string first(1000, 'a'), second(1000, 'b');
    ASSERT_EQ(pair.client.write(first), ZEL_EVENT_IO_WANT_WRITE);
    int status = ZEL_EVENT_IO_WANT_WRITE;
    int count = 0;
    for (int calls = 0; status == ZEL_EVENT_IO_WANT_WRITE && calls < 10'000; ++calls)
        status = zel_secure_soc_write(pair.client, second.data(), static_cast<int>(second.size()), &count);
    ASSERT_EQ(status, ZEL_OK);
    EXPECT_EQ(count, static_cast<int>(second.size()));

    pair.toServer.chunk = SIZE_MAX;
    pair.toServer.beforeWrite = nullptr;
    EXPECT_EQ(pair.server.readExactly(2'000).data, first + second);
    EXPECT_EQ(pair.server.read().status, ZEL_EVENT_IO_WANT_READ) << "nothing more arrives";
}

// With I/O events a write takes at most one record's data, which below TLS 1.3 the suite's protection decides.
TEST(EventWrites, TakeAtMostOneRecordOfData) {
    const std::pair<const char*, size_t> suites[] = {
        {"TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", 16320},
        {"TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384", 16304},
    };
    for (const auto& [suite, limit] : suites) {
        SCOPED_TRACE(suite);
        SuiteEnds ends(suite);
        ends.set(ZEL_USE_IO_EVENTS_HANDSHAKE);
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.client.write(std::string(limit + 1, 'x')), ZEL_INVALID_BUFFER_SIZE);
        EXPECT_EQ(pair.client.write(std::string(limit, 'y')), ZEL_OK);
        EXPECT_EQ(pair.server.readExactly(limit).data, std::string(limit, 'y'));
    }
}

}  // namespace
}  // namespace zel::test
