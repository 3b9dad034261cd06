#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

/// Splits an attribute text at runs of commas and blanks; one with a backslash before it belongs to its element.
/// "NONE", in any case, is the empty list.
std::vector<std::string> splitEscapedList(std::string_view text);

/// The reverse: the escaped elements with commas between them.
std::string joinEscapedList(const std::vector<std::string>& list);

}  // namespace zel
