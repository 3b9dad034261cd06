/*
 * Turns bytes and numbers into hexadecimal, dumps and Base64, and compares text without regard to
 * ASCII case. The dump and the hexadecimal form of bytes share one table computed at compile time,
 * while numbers go through `writeHex`, which fills space the caller provides. The comparisons all
 * fold through `toLowerAscii`, so they agree on which letters are equal.
 */
#include "platform/base/text.h"

#include <charconv>

namespace zel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// The `extern` declaration in the header gives this external linkage, which `constexpr` alone
// would not. Being a constant, it is ready before any static initialiser runs.
constexpr std::array<DumpedByte, 256> kDumpedBytes = [] {
    std::array<DumpedByte, 256> table{};
    for (size_t byte = 0; byte < table.size(); ++byte) {
        const bool isPrintable = byte >= ' ' && byte <= '~';
        // 41 becomes '4', '1', 'A', and 0A becomes '0', 'A' and a dot, so a newline cannot break a
        // dump line.
        table[byte] = {kHexDigits[byte >> 4], kHexDigits[byte & 0xF], isPrintable ? static_cast<char>(byte) : '.'};
    }
    return table;
}();

std::string toHex(ByteView bytes) {
    std::string text(2 * bytes.size(), '0');
    char* digits = text.data();
    for (const uint8_t byte : bytes) {
        *digits++ = kDumpedBytes[byte].high;
        *digits++ = kDumpedBytes[byte].low;
    }
    return text;
}

std::string toHex(uint64_t value, size_t digits) {
    std::string text(digits, '0');
    writeHex(value, text);
    return text;
}

void writeHex(uint64_t value, std::span<char> digits) {
    // Fills from the right: 1A2 in two digits gives "A2", in four "01A2".
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, value >>= 4) *digit = kHexDigits[value & 0xF];
}

std::optional<uint8_t> hexByte(std::string_view text) {
    constexpr size_t kDigits = 2;
    uint8_t value = 0;
    if (text.size() < kDigits) return std::nullopt;
    const char* const end = text.data() + kDigits;
    // Parsing has to consume both characters, so "4G" gives nothing. Anything after them is
    // ignored, and two digits always fit a byte.
    if (std::from_chars(text.data(), end, value, 16).ptr != end) return std::nullopt;
    return value;
}

std::string hexdump(std::string_view label, ByteView bytes) {
    constexpr size_t kBytesPerLine = 16;
    constexpr size_t kOffsetDigits = 8;
    // A line: newline, offset, two spaces, three columns a byte, a space, a character a byte.
    constexpr size_t kDigitColumns = 3 * kBytesPerLine;
    constexpr size_t kCharacters = 1 + kOffsetDigits + 2 + kDigitColumns + 1;
    std::string text = concat(label, " (", bytes.size(), " bytes)");
    // All lines are laid out in blanks at once and filled in place.
    const size_t lines = (bytes.size() + kBytesPerLine - 1) / kBytesPerLine;
    size_t at = text.size();
    // Each line has 60 fixed characters plus one per byte: 20 bytes make two lines and 140
    // characters. Blanks left unfilled in a short last line keep its character column aligned.
    text.resize(at + lines * kCharacters + bytes.size(), ' ');
    for (size_t offset = 0; offset < bytes.size(); offset += kBytesPerLine) {
        char* const line = text.data() + at;
        line[0] = '\n';
        writeHex(offset, {line + 1, kOffsetDigits});
        char* digits = line + 1 + kOffsetDigits + 2;
        char* characters = digits + kDigitColumns + 1;
        for (const uint8_t byte : bytes.subspan(offset, std::min(kBytesPerLine, bytes.size() - offset))) {
            const DumpedByte& shown = kDumpedBytes[byte];
            digits[0] = shown.high;
            digits[1] = shown.low;
            digits += 3;
            *characters++ = shown.character;
        }
        // The next line starts right behind the last character written.
        at = static_cast<size_t>(characters - text.data());
    }
    return text;
}

std::string toBase64(ByteView bytes) {
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t offset = 0; offset < bytes.size(); offset += 3) {
        const size_t count = std::min<size_t>(3, bytes.size() - offset);
        // A short last group is moved up to fill 24 bits, so the same shifts serve every group.
        const uint64_t group = readBigEndian(bytes.subspan(offset, count)) << 8 * (3 - count);
        // `count` bytes give `count` + 1 digits, then padding: the single byte 4D gives "TQ==".
        for (size_t i = 0; i < 4; ++i) text += i <= count ? kAlphabet[group >> (18 - 6 * i) & 0x3F] : '=';
    }
    return text;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, toLowerAscii, toLowerAscii);
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    // A text shorter than the prefix stays whole, and the differing lengths make it unequal.
    return equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool lessIgnoreCase(std::string_view a, std::string_view b) {
    // Compares as unsigned, as `std::string_view` does; with a signed `char`, bytes from 80 up
    // would sort before ASCII. Texts that differ only in case are equivalent, so an ordered
    // container using this keeps them under one key.
    const auto folded = [](char c) { return static_cast<unsigned char>(toLowerAscii(c)); };
    return std::ranges::lexicographical_compare(a, b, {}, folded, folded);
}

}  // namespace zel
