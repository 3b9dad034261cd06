/*
 * Converts attribute texts to lists of strings and back, with the same separators and escape
 * character in both directions.
 */
#include "common/escaped_list.h"

#include "platform/base/text.h"

namespace zel {
namespace {

constexpr char kEscape = '\\';

constexpr bool isSeparator(char c) {
    return c == ',' || c == ' ';
}

}  // namespace

bool isNoneValue(std::string_view text) {
    return equalsIgnoreCase(text, "NONE");
}

std::vector<std::string> splitEscapedList(std::string_view text) {
    std::vector<std::string> list;
    if (isNoneValue(text)) return list;
    std::string element;
    // Runs one step past the end, so that the last element is stored by the same branch as the
    // others.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isSeparator(text[i])) {
            if (!element.empty()) list.push_back(element);
            element.clear();
            continue;
        }
        if (text[i] == kEscape && i + 1 < text.size() && isSeparator(text[i + 1])) ++i;
        element += text[i];
    }
    return list;
}

std::string joinEscapedList(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& element : list) {
        if (&element != &list.front()) text += ',';
        for (const char c : element) {
            if (isSeparator(c)) text += kEscape;
            text += c;
        }
    }
    return text;
}

}  // namespace zel
