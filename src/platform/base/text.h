#pragma once

#include <array>
#include <charconv>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/bytes.h"

namespace zel {

/// Two upper-case hexadecimal digits for each byte.
std::string toHex(ByteView bytes);
/// The low `digits` hexadecimal digits of `value`, upper case and zero-filled.
std::string toHex(uint64_t value, size_t digits);
/// Writes the low hexadecimal digits of `value` into `digits`, as `toHex` spells them.
void writeHex(uint64_t value, std::span<char> digits);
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

namespace concatenation {

/// A number in decimal, written where it is held.
class Decimal {
public:
    template <class Integer>
    explicit Decimal(Integer value)
        : length_(static_cast<size_t>(std::to_chars(digits_, std::end(digits_), value).ptr - digits_)) {}
    operator std::string_view() const { return {digits_, length_}; }

private:
    char digits_[24];
    size_t length_;
};

/// A piece as a text, or as itself if it is of a kind that only a string knows how to append.
template <class T>
auto textOf(const T& piece) {
    if constexpr (std::is_enum_v<T>) {
        return Decimal(static_cast<long long>(piece));
    } else if constexpr (std::is_same_v<T, bool>) {
        return Decimal(static_cast<int>(piece));
    } else if constexpr (std::is_same_v<T, char>) {
        return std::string_view(&piece, 1);
    } else if constexpr (std::is_integral_v<T>) {
        // As std::to_string writes it: a small type promotes to int.
        return Decimal(+piece);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::to_string(piece);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string_view(piece);
    } else {
        return std::cref(piece);
    }
}

template <class Text>
size_t sizeOf(const Text& text) {
    if constexpr (std::is_convertible_v<const Text&, std::string_view>) {
        return std::string_view(text).size();
    } else {
        return 0;
    }
}

template <class Text>
void add(std::string& into, const Text& text) {
    if constexpr (std::is_convertible_v<const Text&, std::string_view>) {
        into += std::string_view(text);
    } else {
        into += text.get();
    }
}

template <class... Texts>
std::string join(const Texts&... texts) {
    std::string text;
    text.reserve((sizeOf(texts) + ... + 0));
    (add(text, texts), ...);
    return text;
}

}  // namespace concatenation

/// Joins texts, characters, numbers and enumerators (both in decimal) into one string, which it allocates once.
template <class... Pieces>
std::string concat(const Pieces&... pieces) {
    return concatenation::join(concatenation::textOf(pieces)...);
}

}  // namespace zel
