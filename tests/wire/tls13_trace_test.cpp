#include <gmock/gmock.h>

#include <sstream>

#include "support/connection_pair.h"
#include "support/hex.h"
#include "support/temp_dir.h"
#include "support/tls13_ends.h"

namespace zel::test {
namespace {

using testing::IsEmpty;
using testing::Not;

constexpr unsigned kLibrary = 0x40;
constexpr unsigned kInformation = 0x1;
constexpr unsigned kErrors = 0x2;
constexpr unsigned kMessages = 0x10;
constexpr unsigned kEntries = 0x80000000;
constexpr unsigned kExits = 0x40000000;

/// The function records of a trace file, in order: "> name" for an entry, "< name" for an exit.
std::vector<std::string> functionRecords(const std::string& text) {
    std::vector<std::string> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The time, the thread, the component, the level and the place come before the text.
        std::istringstream fields(line);
        std::string time, thread, component, level, place, name;
        fields >> time >> thread >> component >> level >> place;
        std::getline(fields >> std::ws, name);
        if (level == "80000000") records.push_back("> " + name);
        if (level == "40000000") records.push_back("< " + name);
    }
    return records;
}

/// Whether each exit closes the entry opened last.
testing::AssertionResult nestsProperly(const std::vector<std::string>& records) {
    std::vector<std::string_view> open;
    for (const std::string& record : records) {
        const std::string_view name = std::string_view(record).substr(2);
        if (record[0] == '>') {
            open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            return testing::AssertionFailure()
                   << "\"" << name << "\" exits where " << (open.empty() ? "nothing" : open.back()) << " is open";
        } else {
            open.pop_back();
        }
    }
    if (!open.empty()) return testing::AssertionFailure() << "\"" << open.back() << "\" never exits";
    return testing::AssertionSuccess();
}

/// A TLS 1.3 handshake with a retry and client authentication on this thread, data both ways, then a resumption,
/// and a forged record to the resumed server, all under the trace with `levels`.
std::string tracedConversations(unsigned levels) {
    Environment clients, servers;
    clients.client().only(Protocol::Tls13).set(ZEL_USE_IO_EVENTS_HANDSHAKE).set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    servers.server().only(Protocol::Tls13).set(ZEL_USE_IO_EVENTS_HANDSHAKE).set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    clients.store(TestStore().addKey("client", sharedIdentity(KeyKind::P384))).set(ZEL_KEYRING_LABEL, "client");
    // The client's first share is X25519's.
    servers.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED, kP256);

    const TempDir folder;
    const std::string file = folder.path("trace");
    EXPECT_EQ(zel_start_trace(file.c_str(), kLibrary, levels), ZEL_TRACE_STARTED);
    for (const bool resumed : {false, true}) {
        ConnectionPair pair(clients, servers);
        pair.client.set(ZEL_PEER_ID, "server");
        pair.server.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
        EXPECT_EQ(pair.handshake(), kSuccess);
        EXPECT_TRUE(pair.exchange());
        EXPECT_EQ(pair.client.resumed(), resumed);
        if (resumed) {
            // A content type that TLS 1.3 does not have.
            pair.toServer.inject(fromHex("19 0303 0001 00"));
            EXPECT_NE(pair.server.read().status, ZEL_OK);
        }
    }
    zel_stop_trace();
    return readFile(file);
}

std::vector<std::string> entryAndExit(std::initializer_list<std::string_view> names) {
    std::vector<std::string> records;
    for (const std::string_view name : names) {
        records.push_back("> " + std::string(name));
        records.push_back("< " + std::string(name));
    }
    return records;
}

// A sample of each family of codecs: the record, the suites, the extension block and its entries, the hellos, the
// typed extensions and the certificate list.
const std::vector<std::string> kCodecs = entryAndExit({
    "TLSV13RecordHeader::decode",
    "TLSV13ContentType::isValid",
    "TLSV13Record::decode",
    "TLSV13Record::encode",
    "TLSV13RecordHeader::encode",
    "TLSV13CipherSuites::decode",
    "TLSV13HelloExtensions::decode",
    "TLSV13ExtensionList::decode",
    "TLSV13SingleExtension::decode",
    "TLSV13HelloExtensions::encode",
    "TLSV13SingleExtension::encode",
    "TLSV13HelloRetryRequest::TLSV13HelloRetryRequest",
    "TLSV13ClientHello::TLSV13ClientHello",
    "TLSV13ServerHello::TLSV13ServerHello",
    "TLSV13Random::TLSV13Random",
    "TLSV13CertificateRequest::TLSV13CertificateRequest",
    "TLSV13HelloRetryRequest::encode",
    "TLSV13Extension_SupportedVersions_ClientHello::decode",
    "TLSV13Extension_Signature_Schemes::encode",
    "TLSV13Extension_KeyShare_ClientHello::decode",
    "TLSV13Extension_KeyShare_HelloRetryRequest::encode",
    "TLSV13Extension_PreSharedKey_ClientHello::OfferedPsks::decode",
    "TLSV13Extension_CertificateAuthorities::decode",
    // Written, or read, from bytes that lie elsewhere.
    "TLSV13Extension_SupportedVersions_ClientHello::encode",
    "TLSV13Extension_Supported_Groups::encode",
    "TLSV13Extension_KeyShare_ClientHello::encode",
    "TLSV13Extension_KeyShare_ServerHello::encode",
    "TLSV13Extension_PSKKeyExchangeMode::encode",
    "TLSV13Extension_PSKKeyExchangeMode::decode",
    "TLSV13Extension_PreSharedKey_ClientHello::OfferedPsks::encode",
    "TLSV13Extension_CertificateAuthorities::encode",
    "TLSV13Certificate::CertificateEntries::decode",
    "TLSV13Certificate::CertificateEntryList::decode",
    "TLSV13Certificate::CertificateEntries::encode",
});
// The name tables, which the message displays look up.
const std::vector<std::string> kNames = entryAndExit({
    "TLSV13Handshake::getTypeString",
    "TLSV13Version::getTypeString",
    "TLSV13CipherSuites::getTypeString",
    "TLSV13SingleCipherSuite::getTypeString",
    "TLSV13SingleExtension::getTypeString",
    "TLSV13Extension_Supported_Groups_Named_Group::getTypeString",
});

TEST(Tls13Trace, TheCodecsRecordTheirCallsAtTheFunctionLevelsAlone) {
    const struct {
        const char* what;
        unsigned levels;
        bool codecs;
        /// The names are looked up only for the texts of the message level.
        bool names;
    } cases[] = {
        {"function levels", kEntries | kExits, true, false},
        {"function and message levels", kEntries | kExits | kMessages, true, true},
        {"all but the function levels", kInformation | kErrors | kMessages, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = tracedConversations(c.levels);
        EXPECT_THAT(text, Not(IsEmpty()));
        const std::vector<std::string> records = functionRecords(text);
        EXPECT_TRUE(nestsProperly(records));
        const auto expectRecords = [&](const std::vector<std::string>& expected, bool present) {
            for (const std::string& record : expected) {
                EXPECT_EQ(std::ranges::count(records, record) != 0, present)
                    << '"' << record << (present ? "\" is missing" : "\" is traced");
            }
        };
        expectRecords(kCodecs, c.codecs);
        expectRecords(kNames, c.names);
    }
}

/// The records of a function that calls nothing traced.
std::vector<std::string> leaf(const std::string& name) {
    return {"> " + name, "< " + name};
}

/// The records of `name` around those of `inner`.
std::vector<std::string> around(const std::string& name, std::initializer_list<std::vector<std::string>> inner) {
    std::vector<std::string> records{"> " + name};
    for (const std::vector<std::string>& piece : inner) records.insert(records.end(), piece.begin(), piece.end());
    records.push_back("< " + name);
    return records;
}

// Every record read and written shows its framing, whatever the data path does without the codec.
TEST(Tls13Trace, EachRecordIsFramedByTheCodec) {
    const std::vector<std::string> headerDecode =
        around("TLSV13RecordHeader::decode", {leaf("TLSV13ContentType::isValid")});
    const auto readRecord = around("tls13ReadRecord::read", {leaf("S_Read"), headerDecode, leaf("S_Read"), headerDecode,
                                                             around("TLSV13Record::decode", {headerDecode})});
    const auto writeRecord =
        around("tls13RecordProcessor::encrypt", {around("TLSV13Record::encode", {leaf("TLSV13RecordHeader::encode")})});
    // The forged record: its header is refused, and nothing more is read.
    const auto refusedRecord = around("tls13ReadRecord::read", {leaf("S_Read"), headerDecode});

    const std::vector<std::string> records = functionRecords(tracedConversations(kEntries | kExits));
    for (const auto& run : {readRecord, writeRecord, refusedRecord}) {
        EXPECT_FALSE(std::ranges::search(records, run).empty()) << testing::PrintToString(run);
    }
    const auto count = [&](std::string_view name) { return std::ranges::count(records, "> " + std::string(name)); };
    EXPECT_EQ(count("TLSV13Record::decode"), count("tls13RecordProcessor::decrypt"));
    EXPECT_EQ(count("TLSV13Record::encode"), count("tls13RecordProcessor::encrypt"));
}

// A message is built for each use, and each construction shows.
TEST(Tls13Trace, AMessageAndItsRandomShowTheirConstruction) {
    const std::vector<std::string> records = functionRecords(tracedConversations(kEntries | kExits));
    // A retry request is a ServerHello, whose random is built before it.
    std::vector<std::string> retryRequest{"> tls13HelloRetryRequest::encode"};
    for (const char* name : {"TLSV13Random::TLSV13Random", "TLSV13ServerHello::TLSV13ServerHello",
                             "TLSV13HelloRetryRequest::TLSV13HelloRetryRequest"}) {
        const std::vector<std::string> built = leaf(name);
        retryRequest.insert(retryRequest.end(), built.begin(), built.end());
    }
    const std::vector<std::string> decodedHello = {
        "> tls13ClientHello::decode", "> TLSV13Random::TLSV13Random", "< TLSV13Random::TLSV13Random",
        "> TLSV13ClientHello::TLSV13ClientHello", "< TLSV13ClientHello::TLSV13ClientHello"};
    for (const auto& run : {retryRequest, decodedHello}) {
        EXPECT_FALSE(std::ranges::search(records, run).empty()) << testing::PrintToString(run);
    }
}

}  // namespace
}  // namespace zel::test
