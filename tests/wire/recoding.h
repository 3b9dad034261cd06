#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/hex.h"
#include "wire/display.h"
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

/// The trace text of the messages in `hex`, as a `Transcript` shows them.
template <class Transcript>
std::string textOf(std::string_view hex) {
    const Bytes bytes = fromHex(hex);
    return display(decodeWire<Transcript>(bytes), 1);
}

/// How often `piece` stands in `text`.
inline size_t occurrences(std::string_view text, std::string_view piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != text.npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

}  // namespace zel::test
