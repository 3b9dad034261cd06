#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace zel {

/// A row of a table that names the code points of one registry.
struct CodeName {
    uint32_t code;
    std::string_view name;
};

inline constexpr std::string_view kUnknownName = "unknown";

template <class Code>
constexpr std::string_view nameOf(Code code, std::span<const CodeName> table,
                                  std::string_view otherwise = kUnknownName) {
    for (const CodeName& row : table) {
        if (row.code == static_cast<uint32_t>(code)) return row.name;
    }
    return otherwise;
}

/// Whether each code of the table is greater than the one before it, which `nameOfSorted` needs.
constexpr bool isSortedByCode(std::span<const CodeName> table) {
    return std::ranges::adjacent_find(table, std::ranges::greater_equal(), &CodeName::code) == table.end();
}

/// As `nameOf`, by halving a table that `isSortedByCode`: for the long ones.
template <class Code>
constexpr std::string_view nameOfSorted(Code code, std::span<const CodeName> table,
                                        std::string_view otherwise = kUnknownName) {
    const auto row = std::ranges::lower_bound(table, static_cast<uint32_t>(code), {}, &CodeName::code);
    return row != table.end() && row->code == static_cast<uint32_t>(code) ? row->name : otherwise;
}

}  // namespace zel
