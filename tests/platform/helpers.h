/*
 * Runs a callable and turns a ZELException into its error code, while exceptions of other types
 * pass through to the caller.
 */
#pragma once

#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "support/hex.h"

namespace zel::test {

/// The code that `action` throws, or 0.
template <typename Action>
PlatformError errorOf(Action action) {
    try {
        action();
        // The same value as kNoError below.
        return {};
    } catch (const ZELException& failure) {
        return static_cast<PlatformError>(failure.getError());
    }
}

inline constexpr PlatformError kNoError{};

}  // namespace zel::test
