// The records that the suite, group and protocol-name lists trace. Applications read the trace: its names are theirs.

#include <gmock/gmock.h>

#include <algorithm>

#include "common/trace.h"
#include "negotiation/cipher_suite.h"
#include "negotiation/group_lists.h"
#include "support/connection_pair.h"
#include "support/suites.h"
#include "support/tls13_ends.h"
#include "support/traced_calls.h"

namespace zel::test {
namespace {

/// A choice of suite from the version's list: by a server for the kind of its key, or else by either end.
TraceRecords selection(const std::string& selector = "ssl_SelectV3Cipher") {
    // The nest is two calls deep for ssl_SelectV3Cipher itself and three deep for a selector such
    // as ssl_Select_RSA_V3Cipher, which calls it in turn.
    TraceRecords search = call("CipherSuite::search_V3Suite");
    if (selector == "ssl_SelectV3Cipher") return call(selector, search);
    return call(selector, call("ssl_SelectV3Cipher", search));
}

// The headings that introduce the two hex dumps of one record. They differ between versions, and
// they are views, so the text behind them must outlive the table, as string literals do.
struct ProofDump {
    std::string_view signatureHeading;
    std::string_view blockHeading;
};

/// A record that shows a CertificateVerify's RSA signature and the block that the public key makes of it: type 1
/// padding, which nobody could mistake (RFC 8017, section 9.2).
bool showsProof(const TraceRecords& traced, ProofDump dump) {
    // The record must open with the signature, whose bytes are not compared, so the text stops
    // after the offset column. The 256 bytes are the size of a 2048-bit RSA modulus.
    const std::string signature = concat(dump.signatureHeading, "\nHEX (256 bytes)\n00000000  ");
    // The leading line break ties the heading to the start of a line. Without it, "Hash: " would
    // also match the end of the heading "Signed Hash: ".
    const std::string block = concat('\n', dump.blockHeading, "\nHEX (256 bytes)\n00000000  00 01 FF FF FF FF");
    return std::ranges::any_of(traced, [&](const std::string& record) {
        return record.starts_with(signature) && record.find(block) != std::string::npos;
    });
}

// One handshake and what its trace must contain. The version and the suite configure both ends;
// traced and proof are looked up afterwards.
struct Conversation {
    const char* name;
    Protocol version;
    /// Both ends offer only this suite, the client with an RSA key, which the server asks for, and the server with an
    /// EC key and then an RSA key.
    const char* suite = nullptr;
    // Each entry is sought separately in the whole trace, so the order of the entries here is not
    // checked.
    std::vector<TraceRecords> traced;
    // Empty where the case makes no check of a CertificateVerify, as for TLS 1.2 and TLS 1.3 here.
    std::optional<ProofDump> proof;
};

// Runs each conversation between two fresh environments, collects the records of both ends in one
// trace and only then looks for the wanted records, so a failure names the conversation and not a
// moment in it.
TEST(ListTrace, HandshakesTraceTheirChoicesOfSuiteAndTheProofOfTheClientsKey) {
    const Conversation conversations[] = {
        {
            "TLS 1.2, RSA key exchange, a server with an EC key and an RSA key",
            Protocol::Tls12,
            "TLS_RSA_WITH_AES_128_GCM_SHA256",
            {
                selection("ssl_Select_ECDSA_V3Cipher"),
                selection("ssl_Select_RSA_V3Cipher"),
                concatenated({call("CipherSuite::pruneOffECCCipherSpecs"), selection()}),
                {"> TLSV12Protocol::RcvClientKeyExchange", "> SSLV3Protocol::RcvClientKeyExchange"},
            },
            std::nullopt,
        },
        {
            "TLS 1.1",
            Protocol::Tls11,
            kRsaSuite,
            {
                call("ssl_SelectV3CipherFromV2", call("CipherSuite::search_V2Suite")),
                {"> SSLV3Protocol::RcvClientKeyExchange", "> MakeMasterSecret"},
            },
            ProofDump{"Encrypted Data: ", "Decrypted Data: "},
        },
        {"SSL 3.0",
         Protocol::Ssl3,
         kRsaSuite,
         {selection("ssl_Select_RSA_V3Cipher")},
         ProofDump{"Signed Hash: ", "Hash: "}},
        {"DTLS 1.0", Protocol::Dtls10, kRsaSuite, {selection()}, ProofDump{"Signed Hash Data: ", "Hash Data: "}},
        {
            "TLS 1.3",
            Protocol::Tls13,
            nullptr,
            {
                call("ssl_GetV3SpecialCipherSuite"),
                concatenated({{"> tls13ClientHelloCipherSuites::decode"}, selection()}),
                concatenated({{"> tls13ServerHelloCipherSuite::decode"}, selection()}),
            },
            std::nullopt,
        },
    };
    for (const Conversation& c : conversations) {
        SCOPED_TRACE(c.name);
        Environment clients, servers;
        // Event-driven handshakes let one thread drive both ends by turns, which puts both in the
        // trace collected below.
        clients.client().only(c.version).set(ZEL_USE_IO_EVENTS_HANDSHAKE);
        servers.server().only(c.version).set(ZEL_USE_IO_EVENTS_HANDSHAKE);
        // The TLS 1.3 case names no suite and keeps the keys and suites that the environments come
        // with.
        if (c.suite) {
            clients.store(TestStore().trust(sharedRoot()).addKey("client", sharedIdentity()));
            clients.set(ZEL_KEYRING_LABEL, "client").suites(c.version, c.suite);
            servers.store(
                TestStore().addKey("ec", sharedIdentity(KeyKind::P256)).addKey("rsa", sharedIdentity(), false));
            // The label order decides which key the server tries first. In the TLS 1.2 case the
            // suite needs an RSA key, so the ECDSA selector must run in vain before the RSA
            // selector succeeds.
            servers.set(ZEL_KEYRING_LABEL_EX, "ec,rsa").suites(c.version, c.suite);
            // Without a request for its certificate the client would send no CertificateVerify,
            // and there would be no proof to find.
            servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
        }
        const TraceRecords traced = callsTracedBy(
            [&] {
                ConnectionPair pair(clients, servers);
                // ASSERT_EQ leaves only the lambda, so after a failed handshake the searches below
                // still run on what was traced.
                ASSERT_EQ(pair.handshake(), kSuccess);
            },
            kTraceInfo | kTraceMessages);
        for (const TraceRecords& wanted : c.traced) EXPECT_TRUE(holdsInARow(traced, wanted));
        if (c.proof) {
            EXPECT_TRUE(showsProof(traced, *c.proof));
        }
    }
}

/// The builders of the suite lists that run in a call, each within the one that calls it.
TraceRecords builders(std::initializer_list<std::vector<const char*>> chains) {
    TraceRecords records;
    for (const std::vector<const char*>& chain : chains) {
        TraceRecords nested;
        // A chain is written from the outermost builder inwards, so it is folded from its end:
        // setDefault_TLSV10, setDefault_SSLV30 becomes a call of the first that encloses a call of
        // the second. The innermost call encloses nothing.
        for (auto name = chain.rbegin(); name != chain.rend(); ++name)
            nested = call(concat("CipherSuite::", *name), nested);
        // Separate chains stand side by side, in the order in which the builders must run.
        records.insert(records.end(), nested.begin(), nested.end());
    }
    return records;
}

struct ListOperation {
    const char* name;
    // Receives an environment that is already open. Operations that need only a list object ignore
    // it and make their own.
    std::function<void(Environment&)> run;
    std::vector<TraceRecords> traced;
};

TEST(ListTrace, ListOperationsTraceUnderTheirNames) {
    // Wraps an operation on a default CipherSuite as a case. The inner lambda copies the member
    // pointer, because it runs after the outer call has returned.
    const auto withSuites = [](void (CipherSuite::*operation)()) {
        return [operation](Environment&) { (CipherSuite().*operation)(); };
    };
    // The list of the peer's groups also traces under this prefix: its case expects two
    // constructor calls, one around setDefault and then one around clear.
    const std::string groups = "ZELTLSV13SupportedGroupsList::";
    // Both ways into FIPS mode expect this same nest. TLS 1.2, TLS 1.3 and DTLS 1.2 use the
    // default builders, the older versions the allowed ones, and each DTLS builder runs its TLS
    // counterpart inside.
    const TraceRecords fipsLists = builders({{"setFIPSAllowed_SSLV30"},
                                             {"setFIPSAllowed_TLSV10"},
                                             {"setFIPSAllowed_TLSV11"},
                                             {"setFIPSDefault_TLSV12"},
                                             {"setFIPSDefault_TLSV13"},
                                             {"setFIPSAllowed_DTLSV10", "setFIPSAllowed_TLSV10"},
                                             {"setFIPSDefault_DTLSV12", "setFIPSDefault_TLSV12"}});
    // The names are the traced ones even where they surprise: asking for the allowed TLS 1.0 list
    // runs setDefault_TLSV10, and Suite B runs setSuiteBAllowed_TLSV12 twice, while its 192-bit
    // form goes through a DTLS builder. Cases do not build on one another; those called "reading
    // them" read a fresh environment, not what the case before them set.
    const ListOperation operations[] = {
        {"opening an environment",
         [](Environment&) { Environment(); },
         {call("ZELAPIList_ALPN::ZELAPIList_ALPN"), call("ZELAPIList_NPN::ZELAPIList_NPN"),
          call(groups + "ZELTLSV13SupportedGroupsList", call(groups + "setDefault"))}},
        {"setting the protocol names",
         [](Environment& env) { env.set(ZEL_SSL_EXTN_ALPN, "h2, http/1.1"); },
         {concatenated({call("ZELAPIList::parse"), call("ZELAPIList::setAPIList", call("ZELAPIList::isValid"))})}},
        {"reading them",
         [](Environment& env) { env.get(ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION); },
         {call("ZELAPIList::getAPIBuffer", call("ZELAPIList::unparse"))}},
        {"setting the groups",
         [](Environment& env) { env.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED, kP256); },
         {concatenated({call(groups + "parse"), call(groups + "setNamedGroupString", call(groups + "isValid"))})}},
        {"reading them",
         [](Environment& env) { env.get(ZEL_TLS_EXTN_SUPPORTED_GROUPS); },
         {call(groups + "getAPIBuffer", call(groups + "unparse"))}},
        {"opening a socket, which copies the protocol-name lists",
         [](Environment& env) { Socket socket(env.client()); },
         {call("ZELAPIList_NPN::duplicate",
               concatenated({call("ZELAPIList::ZELAPIList(rhs)"), call("ZELAPIList_NPN::ZELAPIList_NPN(rhs)")})),
          call("ZELAPIList_ALPN::duplicate",
               concatenated({call("ZELAPIList::ZELAPIList(rhs)"), call("ZELAPIList_ALPN::ZELAPIList_ALPN(rhs)")}))}},
        {"a connection's list of the peer's groups, which starts empty",
         [](Environment&) { ZELTLSV13PeerSupportedGroupsList(); },
         {concatenated({call(groups + "ZELTLSV13SupportedGroupsList", call(groups + "setDefault")),
                        call(groups + "ZELTLSV13SupportedGroupsList", call(groups + "clear"))})}},
        {"emptying a group list",
         [](Environment&) { ZELTLSV13SupportedGroupsList().clear(); },
         {call(groups + "clear")}},
        {"asking for the allowed list",
         [](Environment& env) { env.set(ZEL_TLSV10_CIPHER_SPECS_EX, "allowed"); },
         {call("CipherSuite::setTLSV10CipherString", builders({{"setDefault_TLSV10", "setDefault_SSLV30"}}))}},
        {"reading the allowed suites",
         [](Environment& env) { env.get(ZEL_ALLOWED_TLSV12_CIPHERS); },
         {builders({{"setDefault_TLSV12"}})}},
        {"asking for a default list",
         [](Environment& env) { env.set(ZEL_TLSV10_CIPHER_SPECS_EX, "default"); },
         {call("CipherSuite::setTLSV10CipherString", builders({{"setDefault_TLSV10", "setDefault_SSLV30"}}))}},
        {"FIPS mode",
         [](Environment& env) { env.set(ZEL_SSL_FIPS_MODE_PROCESSING, ZEL_SSL_FIPS_MODE_PROCESSING_ON); },
         {call("CipherSuite::setFIPSCipherSpecs", fipsLists)}},
        {"FIPS mode without triple DES",
         [](Environment& env) { env.set(ZEL_TDEA_OFF); },
         {call("CipherSuite::setFIPSCipherSpecsNoTDEA", fipsLists)}},
        {"narrowing to FIPS suites",
         withSuites(&CipherSuite::pruneNonFIPSCipherSpecs),
         {call("CipherSuite::pruneNonFIPSCipherSpecs",
               builders({{"setFIPSAllowed_SSLV30"},
                         {"setFIPSAllowed_TLSV10"},
                         {"setFIPSAllowed_TLSV11"},
                         {"setFIPSAllowed_TLSV12", "setFIPSDefault_TLSV12"},
                         {"setFIPSAllowed_TLSV13", "setFIPSDefault_TLSV13"},
                         {"setFIPSAllowed_DTLSV10", "setFIPSAllowed_TLSV10"},
                         {"setFIPSAllowed_DTLSV12", "setFIPSAllowed_TLSV12", "setFIPSDefault_TLSV12"}}))}},
        {"Suite B",
         [](Environment& env) { env.set(ZEL_SSL_SUITEB_MODE_PROCESSING); },
         {call("CipherSuite::setSuiteBCipherSpecs",
               builders({{"setSuiteBAllowed_TLSV12"}, {"setSuiteBAllowed_TLSV12"}}))}},
        {"Suite B at 192 bits",
         [](Environment& env) { env.set(ZEL_SSL_SUITEB_192BIT_MODE_PROCESSING); },
         {call("CipherSuite::setSuiteB192BitCipherSpecs",
               builders({{"setSuiteB192BitAllowed_TLSV12"},
                         {"setSuiteB192BitAllowed_DTLSV12", "setSuiteB192BitAllowed_TLSV12"}}))}},
        {"narrowing to Suite B",
         withSuites(&CipherSuite::pruneNonSuiteBCipherSpecs),
         {call("CipherSuite::pruneNonSuiteBCipherSpecs",
               builders({{"setSuiteBAllowed_TLSV12"}, {"setSuiteBAllowed_DTLSV12", "setSuiteBAllowed_TLSV12"}}))}},
        // Handshakes in SSL 2.0 do not run by turns on one thread, where the other cases trace theirs.
        {"choosing an SSL 2.0 cipher kind",
         [](Environment&) {
             CipherSuite suites;
             // The default SSL 2.0 list is empty, so without this the search could find nothing.
             suites.setCipherString(Protocol::Ssl2, {"SSL_CK_RC4_128_WITH_MD5"});
             // A direct search also records ssl_SelectV2Cipher around itself. In the TLS 1.1
             // handshake the same search stands within ssl_SelectV3CipherFromV2.
             EXPECT_NE(suites.search_V2Suite(Protocol::Ssl2, fromHex("010080")), kNoSuite);
         },
         {call("ssl_SelectV2Cipher", call("CipherSuite::search_V2Suite"))}},
        {"narrowing to long-term support",
         withSuites(&CipherSuite::pruneNonLTSCipherSpecs),
         {call("CipherSuite::pruneNonLTSCipherSpecs", builders({{"setLTS"}}))}},
    };
    for (const ListOperation& operation : operations) {
        SCOPED_TRACE(operation.name);
        // Opened before tracing starts, so the records of its own group and protocol-name lists do
        // not mix with those of the operation.
        Environment env;
        const TraceRecords traced = callsTracedBy([&] { operation.run(env); });
        for (const TraceRecords& wanted : operation.traced) EXPECT_TRUE(holdsInARow(traced, wanted));
    }
}

}  // namespace
}  // namespace zel::test
