#pragma once

#include <string>
#include <string_view>

#include "platform/base/bytes.h"

namespace zel::test {

/// The bytes that hexadecimal text spells; blanks may group them.
inline Bytes fromHex(std::string_view text) {
    std::string digits(text);
    std::erase(digits, ' ');
    Bytes bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace zel::test
