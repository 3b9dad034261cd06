/*
 * Checks the agents that stand between the library and an application's callbacks. Each test wraps
 * a small callback in an agent, calls the agent as the library would, and compares what comes out:
 * results, bodies and connections are passed on, and an exception becomes a plain result and a
 * line in the trace.
 */
#include <cstring>

#include "api/attributes/helpers.h"
#include "settings/soc_handle.h"

namespace zel::test {
namespace {

/// An application that announces eight bytes and then behaves as the URL says.
int transfer(zel_handle, const char* url, const char*, unsigned char, const char*, const char*, char* response,
             int* length, int* code) {
    const std::string_view behaviour = url;
    *code = response ? 500 : 200;
    // The first call, without a buffer, asks for the size only. Its code is 200 and that of the
    // second call 500, so the cases show which one the agent reports.
    if (!response) {
        *length = 8;
        return 0;
    }
    if (behaviour == "throw") throw 1;
    // Eight bytes are written whatever length is claimed afterwards, so "more" claims 100 for a
    // buffer of 8.
    std::memcpy(response, "response", 8);
    *length = behaviour == "less" ? 4 : behaviour == "more" ? 100 : 8;
    return behaviour == "fail" ? 7 : 0;
}

TEST(CallbackAgents, AnHttpTransferGivesOnlyWhatThisCallFetched) {
    // A shorter claim cuts the body to "resp", and a longer one is held to the eight bytes
    // announced. After a throw or a failure neither code nor body is given, although the first
    // call had set 200.
    const ZELCURLCallBackAgent agent{{transfer}};
    const std::tuple<const char*, int, int, const char*> cases[] = {
        {"plain", 0, 200, "response"},
        {"throw", kCallbackThrew, 0, ""},
        {"less", 0, 200, "resp"},
        {"more", 0, 200, "response"},
        {"fail", 7, 0, ""},
    };
    for (const auto& [url, result, code, body] : cases) {
        const auto response = agent(nullptr, {url, "", false, "", ""});
        EXPECT_EQ(std::tuple(response.result, response.code, asText(response.body)), std::tuple(result, code, body))
            << url;
    }
}

TEST(CallbackAgents, TheLdapCallbackIsToldTheServer) {
    // Static, so that the lambda can use it without a capture; with one it would not convert to a
    // function pointer.
    static int connection;
    const ZELLDAPInitCallBackAgent agent{{[](zel_handle, zel_ldap_init_parameters* parameters, int* size) {
        EXPECT_STREQ(parameters->host, "directory");
        EXPECT_EQ(*size, 32);
        parameters->connection = &connection;
        // The port is returned as the result, which lets the test see that it was the default 389.
        return parameters->port;
    }}};
    LDAPServerList servers;
    servers.setServer("directory");
    const auto outcome = agent(nullptr, servers.current());
    EXPECT_EQ(outcome.result, 389);
    EXPECT_EQ(outcome.connection, &connection);
}

TEST(CallbackAgents, ExceptionsAreTracedAndGoNoFurther) {
    // Must exist before the agents run, or their messages would be missed.
    const TraceCapture trace;
    OpenedSocket opened;
    opened.socket.set(ZEL_USER_DATA, "mine");
    const ZELValidationDoneCallbackAgent done{{[](zel_handle, void* userData) {
        EXPECT_EQ(std::memcmp(userData, "mine", 4), 0);
        throw 1;
    }}};
    done(*asSocket(opened.socket));
    const zel_provider_callback throwing = [](void*) -> int { throw 1; };
    // The same callback throws in both, but only the get agent reports it; the set agent gives 0.
    EXPECT_EQ(ZELYRBGetCallBackAgent{{throwing}}(), kCallbackThrew);
    EXPECT_EQ(ZELYRBSetCallBackAgent{{throwing}}(), 0);
    EXPECT_THAT(trace.text(), testing::HasSubstr("Caught exception from validation done callback"));
}

}  // namespace
}  // namespace zel::test
