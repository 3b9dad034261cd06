#pragma once

#include <string>

#include "settings/ldap_server_list.h"
#include "zelssl.h"

// An agent holds one callback of the application and calls it. No exception leaves an agent, and none changes when it
// is called, so any number of threads may call one at once.

namespace zel {

struct ZELSSLSocHandle;

/// The platform code with which an agent reports that its callback threw.
constexpr int kCallbackThrew = 571017;

template <class Callback>
struct ZELAgent {
    /// Whether the application has installed a callback.
    explicit operator bool() const { return callback != nullptr; }

    Callback callback = nullptr;
};

/// These two pass a socket and its user data. Without a callback they do nothing.
struct ZELValidationDoneCallbackAgent : ZELAgent<zel_socket_event_callback> {
    void operator()(ZELSSLSocHandle& socket) const;
};
struct ZELPeerCertReadyCallbackAgent : ZELAgent<zel_socket_event_callback> {
    void operator()(ZELSSLSocHandle& socket) const;
};

/// These two let the application configure and query the crypto provider. Without a callback they give 0.
struct ZELYRBSetCallBackAgent : ZELAgent<zel_provider_callback> {
    /// Also 0 if the callback throws.
    int operator()(void* provider = nullptr) const;
};
struct ZELYRBGetCallBackAgent : ZELAgent<zel_provider_callback> {
    int operator()(void* provider = nullptr) const;
};

/// Has the application open a directory connection. Call it only if it has a callback.
struct ZELLDAPInitCallBackAgent : ZELAgent<zel_ldap_init_callback> {
    struct Outcome {
        int result = kCallbackThrew;
        void* connection = nullptr;
        int value = 0;
    };

    Outcome operator()(zel_handle environment, const LDAPServerList::Entry& server) const;
};

/// Has the application fetch something over HTTP; see `zel_http_transfer_callback`.
struct ZELCURLCallBackAgent : ZELAgent<zel_http_transfer_callback> {
    struct Request {
        std::string url;
        std::string proxy;
        bool post = false;
        std::string contentType;
        std::string body;
    };
    struct Response {
        /// The callback's result, or `kCallbackThrew`. Unless it is 0 there is no response.
        int result = 0;
        /// The HTTP status; 0 if nothing was fetched.
        int code = 0;
        Bytes body;
    };

    Response operator()(zel_handle environment, const Request& request) const;
};

/// Points the trace of the process at an application's hook, or with a null one back at none.
void connectTraceHook(zel_handle environment, zel_trace_hook hook);
void connectFirstFailureHook(zel_handle environment, zel_handle_callback hook);

/// Hands one of the process's trace hooks to the application, from `install` until the hook is replaced or the agent
/// destroyed.
template <class Hook, void (*Connect)(zel_handle, Hook)>
class TraceHookAgent {
public:
    TraceHookAgent() = default;
    TraceHookAgent(const TraceHookAgent&) = delete;
    TraceHookAgent& operator=(const TraceHookAgent&) = delete;
    ~TraceHookAgent() { install(nullptr, nullptr); }

    /// A null hook removes the one that this agent installed, and leaves one of another agent alone.
    void install(zel_handle environment, Hook hook) {
        if (hook || installed_) Connect(environment, hook);
        installed_ = hook != nullptr;
    }
    explicit operator bool() const { return installed_; }

private:
    bool installed_ = false;
};

using ZELTraceCallBackAgent = TraceHookAgent<zel_trace_hook, connectTraceHook>;
using ZELWLPQCallBackAgent = TraceHookAgent<zel_handle_callback, connectFirstFailureHook>;

}  // namespace zel
