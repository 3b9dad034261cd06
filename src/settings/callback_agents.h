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

/// Hands the trace of the process to a hook, from `install` until the hook is replaced or the agent destroyed.
class ZELTraceCallBackAgent {
public:
    ZELTraceCallBackAgent() = default;
    ZELTraceCallBackAgent(const ZELTraceCallBackAgent&) = delete;
    ZELTraceCallBackAgent& operator=(const ZELTraceCallBackAgent&) = delete;
    ~ZELTraceCallBackAgent() { install(nullptr, nullptr); }

    /// A null hook removes the one that this agent installed.
    void install(zel_handle environment, zel_trace_hook hook);
    explicit operator bool() const { return installed_; }

private:
    bool installed_ = false;
};

/// The same for the first-failure hook.
class ZELWLPQCallBackAgent {
public:
    ZELWLPQCallBackAgent() = default;
    ZELWLPQCallBackAgent(const ZELWLPQCallBackAgent&) = delete;
    ZELWLPQCallBackAgent& operator=(const ZELWLPQCallBackAgent&) = delete;
    ~ZELWLPQCallBackAgent() { install(nullptr, nullptr); }

    void install(zel_handle environment, zel_handle_callback hook);

private:
    bool installed_ = false;
};

}  // namespace zel
