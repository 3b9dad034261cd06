#pragma once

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

}  // namespace zel
