// Opening and closing a secure socket.

#include "api/call_frame.h"
#include "api/environment.h"
#include "api/socket_guards.h"
#include "environment/context.h"

namespace zel {
namespace {

void countSocket(ZELSSLEnvHandle& environment, int change) {
    // Relaxed order is enough, as no other data is published through this count.
    const int64_t before = environment.d_socCount.fetch_add(change, std::memory_order_relaxed);
    ZEL_TRACE_INFO("Soc Handle Count: ", before);
}

int openSocket(zel_handle environmentHandle, zel_handle& socketHandle) {
    // Cleared first, so a refused open leaves a null handle behind.
    socketHandle = nullptr;
    ZELSSLEnvHandle* environment = asEnvironment(environmentHandle);
    if (!environment) return ZEL_INVALID_HANDLE;
    if (!environment->isInitialised()) return ZEL_INVALID_STATE;

    const auto socket = std::make_shared<ZELSSLSocHandle>(*environment);
    socket->d_valManagerPtr = environment->d_context->createValidationManager();
    // The socket owns itself from here on, which keeps it alive once the local pointer is gone.
    // closeSocket ends this by moving d_self out.
    socket->d_self = socket;
    // The hold is taken after the steps above that can throw, so a failed open leaves none behind.
    // closeSocket gives it back.
    ++environment->d_holders;
    countSocket(*environment, +1);
    environment->d_closedSocQueue.removeAged();

    socketHandle = socket.get();
    traceHandle(socketHandle);
    traceHandle(environment);
    return ZEL_OK;
}

/// Waits for the other calls to leave, and makes sure that no further one gets in.
int shutOutOtherCalls(ZELSSLSocHandle& socket) {
    ZELSSLSOCLocker guard(socket);
    // On a timeout the handle is still valid and the socket still open, so the application can try
    // the close again.
    if (!guard.wantCloseLock(socket.d_env.d_closeLockTimeout)) {
        throw ZELSSLException(ZEL_ERROR_TIMEOUT, "timeout on wantCloseLock");
    }
    // Done under the close lock, before the connection is taken apart, so a later call finds an
    // invalid handle and not a half-closed socket.
    guard.invalidateHandle();
    socket.d_env.d_context->dropValidationRequests(socket);
    // Whoever still holds the socket may outlast the environment, which the connection points into.
    socket.d_sslHandle.reset();
    return ZEL_OK;
}

int closeSocket(zel_handle* handle) {
    ZELSSLSocHandle* socket = handle ? asSocket(*handle) : nullptr;
    if (!socket) {
        traceInvalidHandle(handle ? *handle : nullptr);
        return ZEL_INVALID_HANDLE;
    }
    traceHandle(socket);
    // A status other than 0 is a failure and returns before the caller's handle is cleared.
    if (const int status = catchToStatus([&] { return shutOutOtherCalls(*socket); })) {
        return traceNewError(status, "main free error");
    }
    *handle = nullptr;

    ZELSSLEnvHandle& environment = socket->d_env;
    environment.d_closedSocQueue.removeAged();
    // The queue takes over the socket's ownership of itself, so calls that still hold a pointer to
    // it do not lose it at once.
    environment.d_closedSocQueue.push(std::move(socket->d_self));
    countSocket(environment, -1);
    // Has to come last: if the environment was closed with the delayed option, this may destroy
    // it, and the queue and the count along with it.
    releaseEnvironment(environment);
    return ZEL_OK;
}

}  // namespace
}  // namespace zel

int zel_secure_soc_open(zel_handle env, zel_handle* soc) {
    if (!soc) return ZEL_INVALID_HANDLE;
    return zel::exportedCall(__func__, [&] { return zel::openSocket(env, *soc); });
}

int zel_secure_soc_close(zel_handle* soc) {
    return zel::exportedCall(__func__, [&] { return zel::closeSocket(soc); });
}
