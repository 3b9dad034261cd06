#pragma once

namespace zel {

/// Starts the trace if it is not running and the variable ZEL_TRACE_FILE names a usable file.
void traceTurnOnEnv();

}  // namespace zel
