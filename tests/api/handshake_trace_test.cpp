/*
 * Runs scripted conversations between client and server environments and compares the calls each
 * one records with a stored text file. For each conversation, callsTracedBy runs converse and
 * hands back the recorded lines, and expectSameLines reports the first place where they part from
 * the file. A case that resumes runs twice on the same two environments, because the second round
 * needs the session that the first one left behind.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/trace.h"
#include "platform/base/trace.h"
#include "support/connection_pair.h"
#include "support/tls13_ends.h"
#include "support/traced_calls.h"

namespace zel::test {
namespace {

std::string tracePath(std::string_view name) {
    return concat(ZELSSL_SOURCE_DIR "/tests/api/traces/", name, ".txt");
}

// A path that can't be opened yields no lines instead of an error, so the caller has to treat an
// empty result as a failure.
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

/// A handshake whose ends take turns on this thread, and a few bytes each way.
void converse(Environment& clients, Environment& servers, int serverType, bool resumed) {
    ConnectionPair pair(clients, servers);
    pair.client.set(ZEL_PEER_ID, "server");
    pair.server.set(ZEL_SESSION_TYPE, serverType);
    // A failed assertion returns from converse alone; the test goes on and still compares or
    // writes the lines traced up to then.
    ASSERT_EQ(pair.handshake(), kSuccess);
    EXPECT_TRUE(pair.exchange("ping"));
    EXPECT_EQ(pair.client.resumed(), resumed);
}

void expectSameLines(std::string_view name, const std::vector<std::string>& traced,
                     const std::vector<std::string>& expected) {
    // Without this check, an absent file and an empty trace would reach their ends together and
    // pass as equal.
    ASSERT_FALSE(expected.empty()) << tracePath(name);
    // Given both ends, mismatch stops where the shorter sequence ends. A trace that merely breaks
    // off early therefore leaves expectedAt short of its end and is reported too.
    const auto [tracedAt, expectedAt] = std::mismatch(traced.begin(), traced.end(), expected.begin(), expected.end());
    if (tracedAt == traced.end() && expectedAt == expected.end()) return;
    std::ostringstream before;
    // Shows up to five lines before the difference, which both sequences share. At index 2, min(2,
    // 5) steps back two lines, so the start can't fall before begin().
    for (auto line = expectedAt - std::min<ptrdiff_t>(expectedAt - expected.begin(), 5); line != expectedAt; ++line) {
        before << "    " << *line << '\n';
    }
    ADD_FAILURE() << name << ": line " << (expectedAt - expected.begin() + 1) << " was expected as\n"
                  << before.str() << "  - " << (expectedAt == expected.end() ? "(the end)" : *expectedAt)
                  << "\nbut traced as\n  + " << (tracedAt == traced.end() ? "(the end)" : *tracedAt);
}

struct Conversation {
    const char* name;
    Protocol version;
    bool retry;
    bool clientAuthentication;
    /// Whether a second conversation resumes the first's session; without, there is no second.
    bool resumes;
};

// The trace is read by the applications that turn it on: a change to the calls it records is a change they see. With
// ZEL_WRITE_TRACES set, the test writes what it records instead.
TEST(HandshakeTrace, RecordsTheSameCallsForEachKindOfConversation) {
    const Conversation conversations[] = {
        {"tls13-retry-client-authentication", Protocol::Tls13, true, true, true},
        {"tls12-client-authentication", Protocol::Tls12, false, true, true},
        {"tls10", Protocol::Tls10, false, false, true},
        {"ssl3", Protocol::Ssl3, false, false, true},
        {"dtls12", Protocol::Dtls12, false, false, false},
    };
    for (const Conversation& c : conversations) {
        Environment clients, servers;
        clients.client().only(c.version).set(ZEL_USE_IO_EVENTS_HANDSHAKE);
        servers.server().only(c.version).set(ZEL_USE_IO_EVENTS_HANDSHAKE);
        if (c.clientAuthentication) {
            clients.store(TestStore().addKey("client", sharedIdentity(KeyKind::P384))).set(ZEL_KEYRING_LABEL, "client");
        }
        if (c.version == Protocol::Tls13) {
            clients.set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
            servers.set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
        }
        // The client's first share is X25519's.
        if (c.retry) servers.set(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED, kP256);
        const int serverType = c.clientAuthentication ? ZEL_SERVER_SESSION_WITH_CL_AUTH : ZEL_SERVER_SESSION;
        // Round 0 expects a full handshake and round 1 a resumed one, kept in a file of its own:
        // "tls10" is followed by "tls10-resumed".
        for (int round = 0; round < (c.resumes ? 2 : 1); ++round) {
            const bool resumed = round == 1;
            const std::string name = concat(c.name, resumed ? "-resumed" : "");
            SCOPED_TRACE(name);
            const std::vector<std::string> traced =
                callsTracedBy([&] { converse(clients, servers, serverType, resumed); });
            // The variable's presence decides, not its value, so setting it to 0 writes the files
            // as well.
            if (std::getenv("ZEL_WRITE_TRACES")) {
                std::ofstream file(tracePath(name));
                for (const std::string& line : traced) file << line << '\n';
                continue;
            }
            expectSameLines(name, traced, linesOf(tracePath(name)));
        }
    }
}

}  // namespace
}  // namespace zel::test
