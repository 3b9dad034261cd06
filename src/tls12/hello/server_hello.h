#pragma once

#include <optional>

#include "tls12/extensions/extension_block.h"
#include "wire/tls12/hello.h"

// The ServerHello (RFC 5246, 7.4.1.3), as the client receives it.

namespace zel {

/// A received ServerHello. The views point into the message.
struct ServerHelloFields {
    ProtocolVersion version;
    HelloRandom random{};
    ByteView sessionId;
    zelsslProtocolDissector::SSLV3SingleCipherSuite suite = 0;
    CompressionMethod compression{};
    /// All that follows the compression method, decoded once; empty if the hello has no extensions.
    ReceivedExtensions extensions{ByteView()};
};

/// Client: a ServerHello, decoded once for all that read it. Nothing if a field before the extensions runs past the
/// end; the extensions, and a session id that is too long, are judged by the handler.
std::optional<ServerHelloFields> decodeServerHello(ByteView body);

}  // namespace zel
