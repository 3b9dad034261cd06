#pragma once

#include <string>

namespace zel {

/// The symbolic name of an attribute id or of an enumerated value; its decimal number if it has none.
std::string getAttributeName(int id);
std::string getEnumValueName(int value);

}  // namespace zel
