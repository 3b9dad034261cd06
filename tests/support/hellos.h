#pragma once

#include <optional>
#include <string>

#include "support/pipe.h"

// Looking into, and tampering with, the extensions of a hello up to TLS 1.2. Extension data is in upper-case hex.

namespace zel::test {

/// The data of an extension in the first hello that went through the pipe; nothing if it has none of that type.
std::optional<std::string> helloExtension(const Pipe& pipe, ExtensionType type);
std::vector<ExtensionType> helloExtensionTypes(const Pipe& pipe);

/// Takes an extension out of a ClientHello or ServerHello, and appends `copies` with the given data.
MessageFilter replacingExtension(ExtensionType type, std::string_view data, size_t copies = 1);
inline MessageFilter removingExtension(ExtensionType type) {
    return replacingExtension(type, "", 0);
}

}  // namespace zel::test
