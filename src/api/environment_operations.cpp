/*
 * Runs single operations on an environment, chosen by a number. zel_environment_misc goes by
 * state: an opened environment can be replaced by one with default settings, and an initialised
 * one can have its validation queue drained. zel_environment_misc_ex removes one session from the
 * cache, named by peer id or by Base64 session id, and needs an initialised environment. Both take
 * a pointer to the handle, since reopening replaces the handle behind it.
 */
#include "api/attributes/attribute_names.h"
#include "api/call_frame.h"
#include "api/environment.h"
#include "environment/context.h"
#include "environment/validation_service.h"
#include "platform/crypto/base64.h"
#include "settings/env_handle.h"

using namespace zel;

namespace {

int runBeforeInitialisation(zel_handle* handle, int operation) {
    constexpr int kTestValue = 5;
    switch (operation) {
        case ZEL_ENV_MISC_REOPEN_DEFAULTS: {
            // No socket can hold an environment that was not initialised, so the close destroys it
            // even if delayed closing is set. The new one is opened without reading the process's
            // variables, and its handle may differ from the old.
            const int closed = zel_environment_close(handle);
            return closed != ZEL_OK ? closed : ZelEnvironmentOpen(handle, false);
        }
        case ZEL_ENV_MISC_RUN_VALIDATION_QUEUE: return ZEL_INVALID_STATE;
        // An int is no exception class, so this exercises the catch-all that turns whatever is
        // thrown into a status.
        case ZEL_ENV_MISC_TEST_INT_EXCEPTION: throw int{kTestValue};
        default: return ZEL_MISC_INVALID_ID;
    }
}

int runOperation(zel_handle* handle, int operation) {
    const ZELSSLEnvHandle* const environment = asEnvironment(*handle);
    if (!environment) return ZEL_INVALID_HANDLE;
    // Read once, so both tests below judge the same state even if another thread changes it in
    // between.
    const EnvironmentState state = environment->d_state;
    if (state == EnvironmentState::Opened) return runBeforeInitialisation(handle, operation);
    // On an initialised environment an unknown operation therefore gives ZEL_INVALID_STATE, while
    // before initialisation it gives ZEL_MISC_INVALID_ID.
    if (state != EnvironmentState::Initialised || operation != ZEL_ENV_MISC_RUN_VALIDATION_QUEUE)
        return ZEL_INVALID_STATE;

    // Without a validation service there is nothing to drain, and the call still succeeds.
    if (const auto& service = environment->d_context->validationService()) service->drain(kTraceComponent);
    return ZEL_OK;
}

int uncache(ZELContext& context, ZelSSLSession session) {
    session.majorVersion = kSsl3Generation;
    // Looked up first so that a session that is not in the cache can be reported.
    if (!context.sidCache().Find(session, false)) return ZEL_INVALID_SESSION;
    context.sidCache().Delete(session);
    return ZEL_OK;
}

/// The length of `ZEL_SID_VALUE` may count its terminating zero. A text that is not Base64 names no session.
int uncacheServerSession(ZELContext& context, std::string_view idText) {
    // Removes at most one zero. A 32-byte id is 44 Base64 characters, so lengths 44 and 45 name
    // the same session.
    if (idText.ends_with('\0')) idText.remove_suffix(1);
    ZelSSLSession session(true, {});
    if (catchToResult([&] { session.sessionID = decodeBase64(idText); }).failed()) return ZEL_INVALID_SESSION;
    return uncache(context, std::move(session));
}

int runOperationWithData(zel_handle handle, int operation, const char* data, int length) {
    const ZELSSLEnvHandle* const environment = asEnvironment(handle);
    if (!environment) return ZEL_INVALID_HANDLE;
    const bool byPeerId = operation == ZEL_MISC_EX_UNCACHE_PEER_ID;
    if (!byPeerId && operation != ZEL_MISC_EX_UNCACHE_SESSION_ID) return ZEL_MISC_EX_INVALID_ID;
    if (!environment->isInitialised()) return ZEL_INVALID_STATE;
    // Null data with length 0 passes and becomes an empty text.
    if (!data && length > 0) return ZEL_INVALID_PARAMETER;
    // The cast turns a negative length into a huge one, so -1 is a length error for a peer id. For
    // a session id it reaches the next line and is an invalid parameter.
    if (byPeerId && static_cast<size_t>(length) > kPeerIdSize) return ZEL_PEERID_LENGTH_ERROR;
    if (length < 0) return ZEL_INVALID_PARAMETER;

    const std::string_view text(data, static_cast<size_t>(length));
    if (!text.empty()) ZEL_TRACE_INFO(text);
    ZELContext& context = *environment->d_context;
    return byPeerId ? uncache(context, {false, padPeerId(asBytes(text))}) : uncacheServerSession(context, text);
}

void traceOperation(zel_handle handle, int operation) {
    traceHandle(handle);
    ZEL_TRACE_INFO(getAttributeName(operation));
}

}  // namespace

int zel_environment_misc(zel_handle* env, int operation) {
    return exportedCall("zel_environment_misc", [&]() -> int {
        if (!env) return ZEL_INVALID_HANDLE;
        traceOperation(*env, operation);
        return traceNewError(runOperation(env, operation));
    });
}

int zel_environment_misc_ex(zel_handle* env, int operation, const char* data, int length) {
    return exportedCall("zel_environment_misc_ex", [&]() -> int {
        if (!env) return ZEL_INVALID_HANDLE;
        traceOperation(*env, operation);
        return traceNewError(runOperationWithData(*env, operation, data, length));
    });
}
