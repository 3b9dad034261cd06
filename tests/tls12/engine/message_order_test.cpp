// The order table draws itself for the documentation.

#include <gmock/gmock.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "platform/base/text.h"
#include "tls12/engine/message_order.h"
#include "wire/tls12/names.h"

namespace zel::test {
namespace {

TEST(Tls12MessageOrder, ThePictureOfEachRoleDrawsEveryStepOfItsTable) {
    // One arrow of the picture: the state it leaves, the state it reaches or `[*]` for the end,
    // and the message that leads there.
    const std::regex line(R"((\w+) --> (\w+|\[\*\]): (\w+))");
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "server" : "client");
        const std::string picture = messageOrderPicture(server);
        std::istringstream lines(picture);
        for (std::string text; std::getline(lines, text);) EXPECT_TRUE(std::regex_match(text, line)) << text;
        for (const OrderStep& step : orderSteps(server)) {
            // The colon before and the line break after pin down the whole name. Otherwise
            // `server_hello` would be found in `server_hello_done`, and a missing arrow would go
            // unnoticed.
            EXPECT_THAT(picture,
                        testing::HasSubstr(concat(": ", zelsslProtocolDissector::handshakeTypeName(step.type), '\n')));
        }
    }
}

// The picture must lead from the first turn to the end along the messages of each ordinary handshake.
TEST(Tls12MessageOrder, ThePictureLeadsThroughEveryOrdinaryHandshake) {
    // The messages are those that the role receives, in order, so the lists of a client start with
    // `server_hello` and those of a server with `client_hello`.
    struct Handshake {
        bool server;
        std::vector<std::string> messages;
    };
    const Handshake kHandshakes[] = {
        {false, {"server_hello", "certificate", "server_key_exchange", "server_hello_done", "finished"}},
        {false, {"server_hello", "certificate", "server_hello_done", "session_ticket", "finished"}},
        {false, {"server_hello", "server_key_exchange", "server_hello_done", "finished"}},
        {false, {"server_hello", "finished"}},
        {false, {"server_hello", "session_ticket", "finished"}},
        {true, {"client_hello", "client_key_exchange", "finished"}},
        {true, {"client_hello", "certificate", "client_key_exchange", "certificate_verify", "finished"}},
        {true, {"client_hello", "client_key_exchange", "next_protocol", "finished"}},
        {true, {"client_hello", "finished"}},
    };
    const std::regex line(R"((\w+) --> (\w+|\[\*\]): (\w+))");
    for (const Handshake& handshake : kHandshakes) {
        // From a state and a message to the states reached. Several arrows may share a key, hence
        // a multimap.
        std::multimap<std::pair<std::string, std::string>, std::string> arrows;
        std::istringstream lines(messageOrderPicture(handshake.server));
        for (std::string text; std::getline(lines, text);) {
            std::smatch parts;
            if (std::regex_match(text, parts, line)) arrows.emplace(std::pair(parts[1], parts[3]), parts[2]);
        }
        // Follows every possible path at once: this holds the states that the messages so far can
        // lead to.
        std::set<std::string> states = {"Hello"};
        for (const std::string& message : handshake.messages) {
            std::set<std::string> next;
            for (const std::string& state : states) {
                const auto [first, last] = arrows.equal_range({state, message});
                for (auto arrow = first; arrow != last; ++arrow) next.insert(arrow->second);
            }
            // A message without an arrow from any of these states leaves the set empty. It then
            // stays empty, and the check at the end fails.
            states = next;
        }
        // One path that reaches the end is enough; others may stop elsewhere.
        EXPECT_TRUE(states.contains("[*]")) << testing::PrintToString(handshake.messages);
    }
}

}  // namespace
}  // namespace zel::test
