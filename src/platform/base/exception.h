#pragma once

#include <exception>
#include <source_location>
#include <string>

namespace zel {

/// The platform's failure codes, in one range for each area. Certificate validation has 575001 to 575074.
enum class PlatformError : int {
    OutOfMemory = 571001,
    InvalidParameter = 571002,
    NotSupported = 571004,
    Internal = 571005,
    LibraryNotLoaded = 571011,
    NullPointer = 571016,

    CryptoFailed = 572001,
    AlgorithmUnavailable = 572006,
    /// A peer's public value that no key agreement may take. The protocols answer it with illegal_parameter.
    BadPeerValue = 572008,

    StoreUnreadable = 574002,
    StoreNotFound = 574006,
    StoreBadPassword = 574016,
    StoreMalformed = 574019,

    AsnMalformed = 82313217,
    AsnOutOfBounds = 82313222,
    Pkcs12BadPassword = 82313250,
};

/// The base of everything that the library and its platform throw.
class ZELException : public std::exception {
public:
    ZELException(int code, std::string message, std::source_location where = std::source_location::current())
        : code_(code), message_(std::move(message)), where_(where) {}
    ZELException(PlatformError code, std::string message, std::source_location where = std::source_location::current())
        : ZELException(static_cast<int>(code), std::move(message), where) {}

    int getError() const noexcept { return code_; }
    bool is(PlatformError code) const noexcept { return code_ == static_cast<int>(code); }
    const char* what() const noexcept override { return message_.c_str(); }
    const std::source_location& where() const noexcept { return where_; }
    virtual const char* getClassName() const noexcept { return "ZELException"; }

private:
    int code_;
    std::string message_;
    std::source_location where_;
};

}  // namespace zel
