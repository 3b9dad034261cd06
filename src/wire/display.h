#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/base/text.h"
#include "wire/data.h"

namespace zel {

/// Lower-case digits, filled with zeros to `width`.
std::string hexNumber(uint64_t value, size_t width);

/// The texts that `describe` gives for the items, with commas between them.
template <class Items, class Describe>
std::string joined(const Items& items, Describe describe) {
    std::string text;
    for (const auto& item : items) text.append(describe(item)).push_back(',');
    if (!text.empty()) text.pop_back();
    return text;
}

/// Builds the indented text that shows a wire format in the trace.
class Display {
public:
    /// The level at which nothing is indented, however deeply it is nested.
    static constexpr int kFlat = -1;

    /// `level` is the number of blanks in front of each line.
    explicit Display(int level = kFlat) : level_(level) {}

    const std::string& text() const { return text_; }
    std::string take() && { return std::move(text_); }

    void write(std::string_view text) { text_ += text; }
    void indent();
    void emptyLine() { write("\n"); }
    template <class... Texts>
    void line(const Texts&... texts) {
        indent();
        (write(texts), ...);
        write("\n");
    }

    /// A line with the number in hexadecimal, as wide as its type.
    template <WireInteger Number>
    void number(Number value) {
        line(hexNumber(static_cast<uint64_t>(value), 2 * sizeof(Number)));
    }
    /// Sixteen bytes to a line, beside their printable characters.
    void dump(ByteView bytes);
    /// A "Length: " line, then the dump.
    void bytes(ByteView value);

    /// A field of a format: a line with its label, then its value.
    template <WireInteger Number>
    void numberField(std::string_view label, Number value) {
        line(label);
        number(value);
    }
    void bytesField(std::string_view label, ByteView value) {
        line(label);
        bytes(value);
    }

    /// One member of a composite: its class name and whatever `show` writes, a level deeper, and an empty line.
    template <class Show>
    void child(std::string_view className, Show show) {
        const int outer = level_;
        if (level_ >= 0) level_ += 2;
        line(className);
        show();
        emptyLine();
        level_ = outer;
    }
    template <WireInteger Number>
    void numberChild(Number value) {
        child("zelsslDissector_" + std::to_string(8 * sizeof(Number)) + "Bits", [&] { number(value); });
    }
    void bytesChild(std::string_view className, ByteView value);

private:
    std::string text_;
    int level_;
};

/// The text of any format that has a `show(Display&, const Format&)`; see tls12/display.h and tls13/display.h.
template <class Format>
std::string display(const Format& format, int level = Display::kFlat) {
    Display out(level);
    show(out, format);
    return std::move(out).take();
}

}  // namespace zel
