#pragma once

#include <algorithm>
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
    /// Makes room for `characters` more at once, for a caller that knows about how long its text will be.
    void reserve(size_t characters) { text_.reserve(text_.size() + characters); }
    std::string take() && { return std::move(text_); }

    void write(std::string_view text) { text_ += text; }
    void indent();
    void emptyLine() { write("\n"); }
    /// An indented line of the pieces: texts, characters and numbers in decimal, as `concat` joins them.
    template <class... Pieces>
    void line(const Pieces&... pieces) {
        indent();
        (write(concatenation::textOf(pieces)), ...);
        write("\n");
    }

    /// A line with the number in hexadecimal, as wide as its type.
    template <WireInteger Number>
    void number(Number value) {
        numberLine(static_cast<uint64_t>(value), 2 * sizeof(Number));
    }
    /// Sixteen bytes to a line, beside their printable characters. `lead` goes in front of the first row, after its
    /// indentation; no bytes make no row, and nothing is written.
    void dump(ByteView bytes, std::string_view lead = {});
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
        child(kNumberClassName<sizeof(Number)>, [&] { number(value); });
    }
    void bytesChild(std::string_view className, ByteView value);

    /// Writes what `show` writes; should it throw a `Failure`, takes all of that back and writes what `instead` writes.
    template <class Failure, class Show, class Instead>
    void attempt(Show show, Instead instead) {
        const size_t start = text_.size();
        try {
            show();
        } catch (const Failure&) {
            text_.resize(start);
            instead();
        }
    }

private:
    template <size_t Width>
    static constexpr std::string_view kNumberClassName = Width == 1   ? "zelsslDissector_8Bits"
                                                         : Width == 2 ? "zelsslDissector_16Bits"
                                                         : Width == 4 ? "zelsslDissector_32Bits"
                                                                      : "zelsslDissector_64Bits";

    size_t indentation() const { return static_cast<size_t>(std::max(level_, 0)); }
    /// A line of `width` hexadecimal digits, which `value` fits in.
    void numberLine(uint64_t value, size_t width);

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
