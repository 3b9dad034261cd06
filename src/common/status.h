#pragma once

#include "common/result.h"

namespace zel {

/// The symbolic name and the message of a public status; "Error value unknown" if it has none.
const char* statusName(int status) noexcept;
const char* statusMessage(int status) noexcept;

/// The public status for an internal result.
int old2newerr(Result result) noexcept;

/// Traces a status other than `ZEL_OK` that an exported function is about to return, and hands it back.
int traceNewError(int status, const char* prefix = nullptr) noexcept;

}  // namespace zel
