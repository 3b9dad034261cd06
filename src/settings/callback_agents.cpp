/*
 * Calls the application's callbacks and turns what they throw into a plain result or nothing. Most
 * agents go through guardedCall, while the HTTP agent has a try block of its own because it calls
 * back twice. The two connect functions wrap an application's hook in a lambda and hand it to the
 * process-wide trace.
 */
#include "settings/callback_agents.h"

#include <algorithm>

#include "settings/guarded_call.h"
#include "settings/soc_handle.h"

namespace zel {

void ZELValidationDoneCallbackAgent::operator()(ZELSSLSocHandle& socket) const {
    if (callback) guardedCall("validation done", [&] { callback(&socket, socket.userData()); });
}

void ZELPeerCertReadyCallbackAgent::operator()(ZELSSLSocHandle& socket) const {
    if (callback) guardedCall("peer certificate ready", [&] { callback(&socket, socket.userData()); });
}

int ZELYRBSetCallBackAgent::operator()(void* provider) const {
    int result = 0;
    if (callback) guardedCall("YRB set", [&] { result = callback(provider); });
    return result;
}

int ZELYRBGetCallBackAgent::operator()(void* provider) const {
    int result = 0;
    // Unlike the set agent, this one reports a throw, so that a failed query is not taken for an
    // answer of 0.
    if (callback && !guardedCall("YRB get", [&] { result = callback(provider); })) return kCallbackThrew;
    return result;
}

ZELLDAPInitCallBackAgent::Outcome ZELLDAPInitCallBackAgent::operator()(zel_handle environment,
                                                                       const LDAPServerList::Entry& server) const {
    Outcome outcome;
    guardedCall("LDAP init", [&] {
        // The server name is borrowed from the entry and the structure lives on this stack, so
        // both pointers are good only during the call.
        zel_ldap_init_parameters parameters{0, server.server.c_str(), server.port, 0, nullptr};
        int size = sizeof parameters;
        const int result = callback(environment, &parameters, &size);
        // Assigned only once the callback has returned; if it throws, the outcome keeps its
        // initial kCallbackThrew.
        outcome = {result, parameters.connection, parameters.value};
    });
    return outcome;
}

ZELCURLCallBackAgent::Response ZELCURLCallBackAgent::operator()(zel_handle environment, const Request& request) const {
    if (!callback) {
        ZEL_TRACE_INFO("ZELCURLCallBackAgent is inert");
        return {};
    }
    int length = 0;
    const auto transfer = [&](uint8_t* buffer, int& code) {
        return callback(environment, request.url.c_str(), request.proxy.c_str(), request.post,
                        request.contentType.c_str(), request.body.c_str(), reinterpret_cast<char*>(buffer), &length,
                        &code);
    };
    try {
        int code = 0;
        // The first call has no buffer and only learns the length and the status. The length has
        // to be positive before it sizes the body, as a negative one would convert to a huge size.
        if (const int result = transfer(nullptr, code); result != 0 || length <= 0) return {result, 0, {}};
        Bytes body(length);
        int ignoredCode = 0;
        if (const int result = transfer(body.data(), ignoredCode); result != 0 || length <= 0) return {result, 0, {}};
        // The second call may report another length. After a first length of 100, 80 shortens the
        // body to 80 bytes, and 120 leaves it at 100, which is all that was allocated.
        body.resize(std::min<size_t>(body.size(), length));
        return {0, code, std::move(body)};
    } catch (...) {
        // This also covers a failure to allocate the body, which is reported like a throw of the
        // callback.
        return {kCallbackThrew, 0, {}};
    }
}

// The trace itself drops whatever its hooks throw.

void connectTraceHook(zel_handle environment, zel_trace_hook hook) {
    if (!hook) {
        ZELTrace::setHook({});
        return;
    }
    // A trace that is on already keeps its filter. Removing the hook does not turn the trace off
    // again.
    if (!ZELTrace::isOn()) ZELTrace::setFilter(ZELTrace::kEverything, kTraceInfo);
    ZELTrace::setHook([=](const TraceRecord& record) { hook(environment, record.text.data(), record.text.size()); });
}

void connectFirstFailureHook(zel_handle environment, zel_handle_callback hook) {
    if (!hook) {
        ZELTrace::setFirstFailureHook({});
        return;
    }
    // The failure's text is not passed on; the hook gets only the environment, captured by value
    // because the lambda outlives this call.
    ZELTrace::setFirstFailureHook([=](const std::string&) { hook(environment); });
}

}  // namespace zel
