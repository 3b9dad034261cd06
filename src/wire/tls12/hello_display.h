#pragma once

// The hellos field by field, with their code points named, as a transcript shows them.

#include "wire/display.h"
#include "wire/tls12/extension_list.h"

namespace zel::zelsslProtocolDissector {

/// Both throw zelsslDissectorException for a body, or a known extension in it, that does not decode.
void showClientHelloInFull(Display& out, ByteView body);
void showServerHelloInFull(Display& out, ByteView body);

/// An empty line, then `<name>`.
void showMessageHeading(Display& out, std::string_view name, std::string_view remark = "");
void showExtensionCount(Display& out, const SSLV3ExtensionList& extensions);
/// The bytes of the extensions, then their count.
void showExtensionBlock(Display& out, const SSLV3ExtensionList& extensions);
/// The names in an extension that lists some; the data of any other in hexadecimal.
std::string extensionText(const SSLV3SingleExtension& extension);

}  // namespace zel::zelsslProtocolDissector
