#include "wire/display.h"

#include <algorithm>
#include <span>

namespace zel {
namespace {

constexpr size_t kBytesPerLine = 16;
/// Three characters a byte, then a gap before the printable characters.
constexpr size_t kDigitColumns = 3 * kBytesPerLine;
constexpr std::string_view kGap = "    ";
constexpr std::string_view kDigits = "0123456789abcdef";

/// Fills `digits` with the low hexadecimal digits of `value`, the last one rightmost.
void writeDigits(uint64_t value, std::span<char> digits) {
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, value >>= 4) *digit = kDigits[value & 0xF];
}

}  // namespace

std::string hexNumber(uint64_t value, size_t width) {
    size_t significant = 0;
    for (uint64_t rest = value; rest != 0; rest >>= 4) ++significant;
    std::string text(std::max(width, significant), '0');
    writeDigits(value, text);
    return text;
}

void Display::indent() {
    text_.append(indentation(), ' ');
}

void Display::numberLine(uint64_t value, size_t width) {
    char digits[2 * sizeof(value)];
    writeDigits(value, std::span(digits, width));
    line(std::string_view(digits, width));
}

// Dumps are most of what a display writes, so all their rows are laid out in blanks at once and filled in place.
void Display::dump(ByteView bytes, std::string_view lead) {
    if (bytes.empty()) return;
    const size_t rows = (bytes.size() + kBytesPerLine - 1) / kBytesPerLine;
    const size_t start = text_.size();
    text_.resize(start + lead.size() + rows * (indentation() + kDigitColumns + kGap.size() + 1) + bytes.size(), ' ');
    char* at = text_.data() + start;
    lead.copy(at + indentation(), lead.size());
    size_t inset = indentation() + lead.size();
    const uint8_t* byte = bytes.data();
    const uint8_t* const end = byte + bytes.size();
    while (byte != end) {
        const uint8_t* const rowEnd = byte + std::min(static_cast<size_t>(end - byte), kBytesPerLine);
        char* digits = at + inset;
        char* characters = digits + kDigitColumns + kGap.size();
        for (; byte != rowEnd; ++byte, digits += 3) {
            const DumpedByte& shown = kDumpedBytes[*byte];
            digits[0] = shown.high;
            digits[1] = shown.low;
            *characters++ = shown.character;
        }
        *characters++ = '\n';
        at = characters;
        inset = indentation();
    }
}

void Display::bytes(ByteView value) {
    line("Length: ", value.size() < 10 ? "0" : "", value.size());
    dump(value);
}

void Display::bytesChild(std::string_view className, ByteView value) {
    child(className, [&] { bytes(value); });
}

}  // namespace zel
