#pragma once

#include "settings/env_handle.h"

namespace zel {

/// Makes an environment with the default settings and, if asked, those of the process's `ZEL_*` variables.
int ZelEnvironmentOpen(zel_handle* handle, bool applyVariables);

/// Gives up the application's or a socket's hold on an environment. The last one to let go destroys it: true then.
bool releaseEnvironment(ZELSSLEnvHandle& environment);

}  // namespace zel
