#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/bytes.h"

namespace zel {

/// Two upper-case hexadecimal digits for each byte.
std::string toHex(ByteView bytes);
/// The low `digits` hexadecimal digits of `value`, upper case and zero-filled.
std::string toHex(uint64_t value, size_t digits);
/// The byte that the first two characters of `text` spell in hexadecimal; nothing if they do not.
std::optional<uint8_t> hexByte(std::string_view text);
/// A labelled dump of sixteen bytes to a line, with offsets and the printable characters.
std::string hexdump(std::string_view label, ByteView bytes);

/// How a dump shows a byte: its two upper-case hexadecimal digits, and itself if it is printable ASCII or else a dot.
/// Dumps look each byte up here, since they are most of what the trace writes.
struct DumpedByte {
    char high;
    char low;
    char character;
};
extern const std::array<DumpedByte, 256> kDumpedBytes;
std::string toBase64(ByteView bytes);

/// The lower-case form of an ASCII letter; any other character as it is, whatever the locale.
constexpr char toLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Equality that ignores the case of ASCII letters, whatever the locale.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);
/// The order of `std::string_view`, with ASCII letters compared as if they were lower case.
bool lessIgnoreCase(std::string_view a, std::string_view b);

/// Joins texts, characters, numbers and enumerators (both in decimal) into one string.
template <class... Pieces>
std::string concat(const Pieces&... pieces) {
    std::string text;
    const auto add = [&text]<class T>(const T& piece) {
        if constexpr (std::is_enum_v<T>) {
            text += std::to_string(static_cast<long long>(piece));
        } else if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, char>) {
            text += std::to_string(piece);
        } else {
            text += piece;
        }
    };
    (add(pieces), ...);
    return text;
}

}  // namespace zel
