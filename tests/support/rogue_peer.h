#pragma once

#include "support/connection_pair.h"

// Makes one of our own sockets misbehave under its real keys, where a filter on the wire cannot reach. Up to TLS 1.2.

namespace zel {
struct SSLHandle;
}

namespace zel::test {

SSLHandle& connectionOf(Socket& socket);

/// Sends a well-protected record that the socket's own state knows nothing of.
void sendRogue(Socket& socket, ContentType type, ByteView fragment);
inline void sendRogue(Socket& socket, const Message& message) {
    sendRogue(socket, ContentType::Handshake, message.encode());
}

}  // namespace zel::test
