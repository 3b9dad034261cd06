#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

/// Whether an attribute text is the word that asks for an empty list or setting: "NONE", in any case.
bool isNoneValue(std::string_view text);
/// The two ways of asking for a list or setting to be emptied.
inline bool isNoneOrEmpty(std::string_view text) {
    return text.empty() || isNoneValue(text);
}

/// Splits an attribute text at runs of commas and blanks; one with a backslash before it belongs to its element.
/// A text for which `isNoneValue` holds gives the empty list.
std::vector<std::string> splitEscapedList(std::string_view text);

/// The reverse: the escaped elements with commas between them.
std::string joinEscapedList(const std::vector<std::string>& list);

}  // namespace zel
