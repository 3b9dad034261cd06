#include "wire/display.h"

#include <algorithm>

namespace zel {
namespace {

constexpr size_t kBytesPerLine = 16;

char printable(uint8_t byte) {
    return byte >= ' ' && byte <= '~' ? static_cast<char>(byte) : '.';
}

}  // namespace

std::string hexNumber(uint64_t value, size_t width) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    for (; value != 0 || text.size() < width; value >>= 4) text.insert(text.begin(), kDigits[value & 0xF]);
    return text;
}

void Display::indent() {
    text_.append(static_cast<size_t>(std::max(level_, 0)), ' ');
}

// Dumps are most of what a display writes, so each row is filled in place.
void Display::dump(ByteView bytes) {
    std::string digits(3 * kBytesPerLine, ' ');
    std::string characters;
    while (!bytes.empty()) {
        const ByteView row = bytes.first(std::min(bytes.size(), kBytesPerLine));
        const std::string hex = toHex(row);
        characters.resize(row.size());
        for (size_t i = 0; i < row.size(); ++i) {
            digits[3 * i] = hex[2 * i];
            digits[3 * i + 1] = hex[2 * i + 1];
            characters[i] = printable(row[i]);
        }
        std::fill(digits.begin() + static_cast<std::ptrdiff_t>(3 * row.size()), digits.end(), ' ');
        line(digits, "    ", characters);
        bytes = bytes.subspan(row.size());
    }
}

void Display::bytes(ByteView value) {
    line("Length: ", value.size() < 10 ? "0" : "", std::to_string(value.size()));
    dump(value);
}

void Display::bytesChild(std::string_view className, ByteView value) {
    child(className, [&] { bytes(value); });
}

}  // namespace zel
