/*
 * Puts a record on a socket's handshake flight and sends it at once, holding the socket's mutex
 * from the lookup of the flight to the send.
 */
#include "support/rogue_peer.h"

#include "connection/ssl_handle.h"
#include "tls12/engine/stream_state.h"

namespace zel::test {

SSLHandle& connectionOf(Socket& socket) {
    return *asSocket(socket)->d_sslHandle;
}

void sendRogue(Socket& socket, ContentType type, ByteView fragment) {
    const std::lock_guard lock(asSocket(socket)->d_socMutex);
    TLSV10HandshakeFlight& flight = connectionOf(socket).stream->flight;
    EXPECT_TRUE(flight.addRecord(type, fragment).ok());
    EXPECT_TRUE(flight.send().ok());
}

}  // namespace zel::test
