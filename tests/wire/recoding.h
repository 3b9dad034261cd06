#pragma once

#include <optional>

#include "wire/dissector.h"
#include "wire/dissector_exception.h"

namespace zel::test {

/// Decodes the bytes as a `Format` and encodes them again.
template <class Format>
Bytes recode(ByteView bytes) {
    return encodeWire(decodeWire<Format>(bytes));
}

/// The error with which `action` fails, if it fails.
template <class Action>
std::optional<DissectorError> errorOf(Action action) {
    try {
        action();
    } catch (const zelsslDissectorException& exception) {
        return exception.error();
    }
    return std::nullopt;
}

}  // namespace zel::test
