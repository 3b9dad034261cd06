/*
 * Looks into and rewrites the extensions of hello messages. The readers decode the first message a
 * pipe has recorded, and the filter decodes a hello on its way, edits its extension list and
 * encodes it again.
 */
#include "support/hellos.h"

#include "platform/base/text.h"
#include "support/hex.h"
#include "wire/tls12/hello.h"

namespace zel::test {
namespace {

using namespace zelsslProtocolDissector;

// Needs a recorded message in the pipe. Whatever is not a ClientHello is decoded as a ServerHello,
// so the first message must be one of the two.
SSLV3ExtensionList extensionsOf(const Pipe& pipe) {
    const Message hello = pipe.messages().at(0);
    if (hello.type == HandshakeType::ClientHello) return decodeWire<SSLV3ClientHello>(hello.body).extensions;
    return decodeWire<SSLV3ServerHello>(hello.body).extensions;
}

}  // namespace

std::optional<std::string> helloExtension(const Pipe& pipe, ExtensionType type) {
    // Kept in a local because `found` points into it.
    const SSLV3ExtensionList extensions = extensionsOf(pipe);
    const SSLV3SingleExtension* found = extensions.find(type);
    // An extension with an empty body gives an empty string, and a missing one gives nullopt.
    return found ? std::optional(toHex(found->extension_data)) : std::nullopt;
}

std::vector<ExtensionType> helloExtensionTypes(const Pipe& pipe) {
    std::vector<ExtensionType> types;
    for (const SSLV3SingleExtension& extension : extensionsOf(pipe)) types.push_back(extension.extension_type);
    return types;
}

// Removes every extension of the type and appends `copies` new ones at the end, even if the hello
// had none: 0 strips the extension, 2 makes a duplicate. The hex is decoded right here, so `data`
// need not outlive the call.
MessageFilter replacingExtension(ExtensionType type, std::string_view data, size_t copies) {
    const auto replace = [type, copies, replacement = SSLV3SingleExtension{type, fromHex(data)}](auto hello) {
        std::erase_if(hello.extensions, [&](const auto& extension) { return extension.extension_type == type; });
        hello.extensions.insert(hello.extensions.end(), copies, replacement);
        return encodeWire(hello);
    };
    // Other message types pass through unchanged.
    return [replace](Message message) -> std::vector<Message> {
        Bytes& body = message.body;
        if (message.type == HandshakeType::ClientHello) body = replace(decodeWire<SSLV3ClientHello>(body));
        if (message.type == HandshakeType::ServerHello) body = replace(decodeWire<SSLV3ServerHello>(body));
        return {message};
    };
}

}  // namespace zel::test
