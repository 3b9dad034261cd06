#pragma once

#include <span>
#include <string>

#include "connection/ssl_handle.h"

// Which handshake message may come next, for SSL 3.0 to TLS 1.2 and for DTLS.

namespace zel {

class SSLV3Protocol;

/// One turn of the peer's: what is expected, the message that may come then, its handler, what is expected after
/// it, and the text that a failed handler's code is thrown with on a stream and on a datagram.
struct OrderStep {
    HandshakeState::Expecting when;
    HandshakeType type;
    /// Null if the message is always welcome at that turn.
    bool (*due)(const SSLHandle&);
    Result (SSLV3Protocol::*take)(ByteView body);
    HandshakeState::Expecting next;
    /// Null where the handler's result is returned as it is: the handler settles its own failures.
    const char* failure;
    const char* datagramFailure;
};

/// The steps of the peer of a server or of a client.
std::span<const OrderStep> orderSteps(bool server);

/// For the trace.
const char* nameOf(ConnectionState state);

/// The state in the terms of a first handshake: `Negotiate` for `ConnectedNegotiate`, and so on.
ConnectionState phaseOf(ConnectionState state);

/// The step that a message of this type takes now, or null if it may not come now.
const OrderStep* stepFor(const SSLHandle& handle, HandshakeType type);

/// Null if the running handshake may take a message of this type now; otherwise the text of the refusal.
const char* whyUnexpected(const SSLHandle& handle, HandshakeType type);

/// The text of the refusal of a record that is not a handshake record and has no place in the current state.
const char* whyUnexpected(const SSLHandle& handle, ContentType type);

/// The order table as a Mermaid `stateDiagram-v2` body, one `From --> To: message` line for each way on.
std::string messageOrderPicture(bool server);

}  // namespace zel
