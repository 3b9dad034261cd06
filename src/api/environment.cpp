// Opening and closing an environment.

#include "api/environment.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "api/attributes/environment_variables.h"
#include "api/call_frame.h"
#include "api/trace_control.h"
#include "api/version.h"
#include "environment/context.h"
#include "settings/guarded_call.h"

namespace zel {
namespace {

std::atomic<int64_t> environmentCount = 0;

void countEnvironment(int change) {
    // The traced number is the one before the change: opening the first environment traces 0, and
    // closing it traces 1.
    const int64_t before = environmentCount.fetch_add(change);
    ZEL_TRACE_INFO("Environment Handle Count: ", before);
}

/// The resolved path of the library's file; empty if the loader cannot tell.
std::string getLibraryPath() {
    // Asks the loader which file holds this very function, then resolves links in that path. The
    // buffer has PATH_MAX bytes because realpath may write that many.
    Dl_info info{};
    char path[PATH_MAX];
    return dladdr(reinterpret_cast<void*>(&getLibraryPath), &info) && realpath(info.dli_fname, path) ? path : "";
}

// Reached from closeEnvironment directly, or from releaseEnvironment by whoever lets go last. The
// context is null if the environment was closed before it was initialised.
void destroyEnvironment(ZELSSLEnvHandle& environment) {
    ZEL_TRACE_INFO("Number of secure_soc still open: ", environment.d_socCount.load());
    // In this order: the workers use sockets, and both use the context.
    if (environment.d_context) environment.d_context->stopValidationService();
    environment.d_closedSocQueue.clear();
    environment.d_context.reset();
    // The environment object itself still exists during the callback, so its address can serve as
    // the handle; it is deleted right afterwards.
    if (const auto callback = environment.d_environmentCloseCallback) {
        guardedCall("environment close", [&] { callback(&environment); });
    }
    ZEL_TRACE_INFO("Closing environment handle: ", HexValue(&environment));
    delete &environment;
    countEnvironment(-1);
}

int closeEnvironment(zel_handle* handle) {
    if (!handle) return ZEL_INVALID_HANDLE;
    ZELSSLEnvHandle* environment = asEnvironment(*handle);
    if (!environment) {
        traceInvalidHandle(*handle);
        return ZEL_INVALID_HANDLE;
    }
    traceHandle(environment);

    const bool delayed = environment->d_closeOption == ZEL_DELAYED_ENVIRONMENT_CLOSE;
    if (delayed) ZEL_TRACE_INFO("DELAYED_CLOSE_MASK is set");
    // From here on whatever needs the context is refused, also to the close callback, which runs when it is gone.
    if (environment->d_state.exchange(EnvironmentState::Closing) == EnvironmentState::Closing) return ZEL_OK;
    // The exchange above lets one caller through, so a repeated close cannot give up the
    // application's hold twice.
    if (!delayed) {
        destroyEnvironment(*environment);
    } else if (!releaseEnvironment(*environment)) {
        // Sockets still hold the environment, so the caller's handle stays as it was. If the
        // application and two sockets hold it, this close takes the count from 3 to 2, and closing
        // the second socket destroys it.
        return ZEL_OK;
    }
    *handle = nullptr;
    return ZEL_OK;
}

}  // namespace

int ZelEnvironmentOpen(zel_handle* handle, bool applyVariables) {
    ZEL_TRACE_FUNCTION("ZelEnvironmentOpen");
    // Owned by the pointer until everything has succeeded: if reading the variables throws, the
    // environment is freed and the caller's handle is untouched.
    auto environment = std::make_unique<ZELSSLEnvHandle>();
    environment->d_sslLibPath = getLibraryPath();
    ZEL_TRACE_INFO(environment->d_sslLibPath.empty() ? "Could not determine where SSL was loaded from"
                                                     : environment->d_sslLibPath);
    if (applyVariables) readEnvironmentVariables(*environment);
    environment->d_versionNumber = fileVersion();

    *handle = environment.release();
    traceHandle(*handle);
    countEnvironment(+1);
    return ZEL_OK;
}

bool releaseEnvironment(ZELSSLEnvHandle& environment) {
    // The subtraction returns the old count, so exactly one caller sees 1 and destroys the
    // environment. The caller must not touch it after true.
    const bool last = environment.d_holders.fetch_sub(1) == 1;
    if (last) destroyEnvironment(environment);
    return last;
}

}  // namespace zel

int zel_environment_open(zel_handle* env) {
    return zel::catchToStatus([&] {
        // Tracing is turned on first so that this call is traced too. That is why catchToStatus is
        // used here and not exportedCall, which would begin its record before the body runs.
        zel::traceTurnOnEnv();
        ZEL_TRACE_FUNCTION("zel_environment_open");
        return env ? zel::ZelEnvironmentOpen(env, true) : ZEL_INVALID_HANDLE;
    });
}

int zel_environment_close(zel_handle* env) {
    return zel::exportedCall(__func__, [&] { return zel::closeEnvironment(env); });
}
