/*
 * Gives failures of revocation sources their own exception type, with integer codes drawn from one
 * enum, so that a catcher holding only the base exception can still tell one cause from another.
 */
#pragma once

#include "platform/base/exception.h"

namespace zel {

/// Why a source of revocation data gave no answer.
enum class SourceError : int {
    BadLocation = 576001,
    NoConnection = 576002,
    QueryFailed = 576003,
    OutOfServers = 576004,
    NoSuchObject = 576008,
    InvalidCredentials = 576009,
};

class ZELDIRException : public ZELException {
public:
    ZELDIRException(SourceError code, std::string message, std::source_location where = std::source_location::current())
        : ZELException(static_cast<int>(code), std::move(message), where) {}

    const char* getClassName() const noexcept override { return "ZELDIRException"; }
};

// Compares the code alone; the exception's own class is not looked at.
inline bool hasCode(const ZELException& exception, SourceError code) {
    return exception.getError() == static_cast<int>(code);
}

}  // namespace zel
