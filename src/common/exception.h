#pragma once

#include <type_traits>

#include "common/result.h"
#include "platform/base/exception.h"

namespace zel {

/// A protocol or usage failure, with an internal code or a public status.
class ZELSSLException : public ZELException {
public:
    ZELSSLException(Result code, std::string message, std::source_location where = std::source_location::current())
        : ZELException(code.code(), std::move(message), where) {}
    ZELSSLException(int status, std::string message, std::source_location where = std::source_location::current())
        : ZELException(status, std::move(message), where) {}

    const char* getClassName() const noexcept override { return "ZELSSLException"; }
};

void cms_traceException(const ZELException& exception) noexcept;
/// The code that stands for a caught exception; never success. Codes that it does not know give `Error::Unknown`.
Result cms_exceptionToError(const ZELException& exception) noexcept;
/// The same for a bare platform, validation or internal code.
Result exceptionCodeToError(int code) noexcept;

/// Who caught an exception of unknown type decides how it is traced.
enum class CatchFrame { Internal, Exported };

/// Inside a `catch (...)`: traces the exception being handled and gives its code.
Result currentExceptionToError(CatchFrame frame = CatchFrame::Internal) noexcept;

/// Runs `body`, which returns a `Result`, a `Transfer` or nothing, and turns whatever it throws into a code.
template <class Body>
auto catchToResult(Body&& body, CatchFrame frame = CatchFrame::Internal) noexcept {
    using Returned = decltype(body());
    using Outcome = std::conditional_t<std::is_same_v<Returned, Transfer>, Transfer, Result>;
    try {
        if constexpr (std::is_void_v<Returned>) {
            body();
            return Outcome();
        } else {
            return Outcome(body());
        }
    } catch (...) {
        return Outcome(currentExceptionToError(frame));
    }
}

}  // namespace zel
