#pragma once

#include <source_location>
#include <string>

#include "platform/base/exception.h"

namespace zel {

enum class DissectorError {
    SizeMismatch = 200000,  ///< A value does not fit its fixed size or its length prefix.
    ShortField = 200002,    ///< A field runs past the end of what contains it.
    NeedMore = 300000,      ///< The message has not arrived whole; decode again with more input.
    Malformed = 300002,
    NonZeroPadding = 300003,
};

/// What every wire format throws for input that is short or malformed.
class zelsslDissectorException : public ZELException {
public:
    zelsslDissectorException(DissectorError error, std::string text,
                             std::source_location where = std::source_location::current())
        : ZELException(static_cast<int>(error), std::move(text), where) {}

    DissectorError error() const { return static_cast<DissectorError>(getError()); }
    const char* getClassName() const noexcept override { return "zelsslDissectorException"; }
};

[[noreturn]] void throwMalformed(std::string text, std::source_location where = std::source_location::current());
[[noreturn]] void throwSizeMismatch();

}  // namespace zel
