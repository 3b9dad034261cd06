#pragma once

#include "api/attributes/attribute.h"
#include "api/call_frame.h"
#include "api/socket_guards.h"

namespace zel::attributes {

/// The frame of an attribute function. It traces the handle, and any failure that `body` returns.
template <class Body>
int attributeCall(std::string_view name, zel_handle handle, Body&& body,
                  std::source_location where = std::source_location::current()) noexcept {
    const auto traced = [&] {
        traceHandle(handle);
        return traceNewError(body());
    };
    return exportedCall(name, traced, where);
}

/// Runs `body` on the environment or, under its guard, the socket that `handle` points at.
template <class Body>
int withTarget(zel_handle handle, Body&& body) {
    if (ZELSSLEnvHandle* environment = asEnvironment(handle)) return body(Target(*environment));
    ZELSSLSocHandle* socket = asSocket(handle);
    if (!socket) return ZEL_INVALID_HANDLE;
    const ZELSSLSOCLocker guard(*socket);
    return body(Target(*socket));
}

}  // namespace zel::attributes
