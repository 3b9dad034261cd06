#pragma once

namespace zel {

struct ZELSSLEnvHandle;

/// Applies the process's `ZEL_*` variables to a new environment, through the attribute setters. A value that is not
/// understood, or that its setter refuses, is passed over.
void readEnvironmentVariables(ZELSSLEnvHandle& environment);

}  // namespace zel
