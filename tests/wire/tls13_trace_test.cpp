#include <gmock/gmock.h>

#include "common/trace.h"
#include "support/connection_pair.h"
#include "support/hex.h"
#include "support/tls13_ends.h"
#include "support/traced_calls.h"

namespace zel::test {
namespace {

using testing::IsEmpty;
using testing::Not;

/// A TLS 1.3 handshake with a retry and client authentication on this thread, data both ways, then a resumption,
/// and a forged record to the resumed server, all under the trace with `levels`.
std::string tracedConversations(unsigned levels) {
    Environment clients, servers;
    clients.client().only(Protocol::Tls13).set(ZEL_USE_IO_EVENTS_HANDSHAKE).set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    servers.server().only(Protocol::Tls13).set(ZEL_USE_IO_EVENTS_HANDSHAKE).set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    clients.store(TestStore().addKey("client", sharedIdentity(KeyKind::P384))).set(ZEL_KEYRING_LABEL, "client");
    // The client's first share is X25519's.
    servers.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED, kP256);

    return traceFileOf(
        [&] {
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
        },
        kTraceComponent, levels);
}

/// The entry and exit records of each of these functions.
TraceRecords entryAndExit(std::initializer_list<const char*> names) {
    TraceRecords records;
    for (const char* name : names) {
        const TraceRecords both = call(name);
        records.insert(records.end(), both.begin(), both.end());
    }
    return records;
}

// A sample of each family of codecs: the record, the suites, the extension block and its entries, the hellos, the
// typed extensions and the certificate list.
const TraceRecords kCodecs = entryAndExit({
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
const TraceRecords kNames = entryAndExit({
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
        {"function levels", kTraceEntry | kTraceExit, true, false},
        {"function and message levels", kTraceEntry | kTraceExit | kTraceMessages, true, true},
        {"all but the function levels", kTraceInfo | kTraceError | kTraceMessages, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = tracedConversations(c.levels);
        EXPECT_THAT(text, Not(IsEmpty()));
        const TraceRecords records = callsInTraceFile(text);
        EXPECT_TRUE(nestsProperly(records));
        const auto expectRecords = [&](const TraceRecords& expected, bool present) {
            for (const std::string& record : expected) {
                EXPECT_EQ(std::ranges::count(records, record) != 0, present)
                    << '"' << record << (present ? "\" is missing" : "\" is traced");
            }
        };
        expectRecords(kCodecs, c.codecs);
        expectRecords(kNames, c.names);
    }
}

// Every record read and written shows its framing, whatever the data path does without the codec.
TEST(Tls13Trace, EachRecordIsFramedByTheCodec) {
    const TraceRecords headerDecode = call("TLSV13RecordHeader::decode", call("TLSV13ContentType::isValid"));
    const TraceRecords readRecord =
        call("tls13ReadRecord::read", concatenated({call("S_Read"), headerDecode, call("S_Read"), headerDecode,
                                                    call("TLSV13Record::decode", headerDecode)}));
    const TraceRecords writeRecord =
        call("tls13RecordProcessor::encrypt", call("TLSV13Record::encode", call("TLSV13RecordHeader::encode")));
    // The forged record: its header is refused, and nothing more is read.
    const TraceRecords refusedRecord = call("tls13ReadRecord::read", concatenated({call("S_Read"), headerDecode}));

    const TraceRecords records = callsInTraceFile(tracedConversations(kTraceEntry | kTraceExit));
    for (const auto& run : {readRecord, writeRecord, refusedRecord}) EXPECT_TRUE(holdsInARow(records, run));
    const auto count = [&](std::string_view name) { return std::ranges::count(records, "> " + std::string(name)); };
    EXPECT_EQ(count("TLSV13Record::decode"), count("tls13RecordProcessor::decrypt"));
    EXPECT_EQ(count("TLSV13Record::encode"), count("tls13RecordProcessor::encrypt"));
}

// A message is built for each use, and each construction shows.
TEST(Tls13Trace, AMessageAndItsRandomShowTheirConstruction) {
    const TraceRecords records = callsInTraceFile(tracedConversations(kTraceEntry | kTraceExit));
    // A retry request is a ServerHello, whose random is built before it.
    const TraceRecords retryRequest =
        concatenated({{"> tls13HelloRetryRequest::encode"},
                      entryAndExit({"TLSV13Random::TLSV13Random", "TLSV13ServerHello::TLSV13ServerHello",
                                    "TLSV13HelloRetryRequest::TLSV13HelloRetryRequest"})});
    const TraceRecords decodedHello =
        concatenated({{"> tls13ClientHello::decode"},
                      entryAndExit({"TLSV13Random::TLSV13Random", "TLSV13ClientHello::TLSV13ClientHello"})});
    for (const auto& run : {retryRequest, decodedHello}) EXPECT_TRUE(holdsInARow(records, run));
}

}  // namespace
}  // namespace zel::test
