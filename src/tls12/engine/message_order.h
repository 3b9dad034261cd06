#pragma once

#include "connection/ssl_handle.h"

// Which handshake message may come next, for SSL 3.0 to TLS 1.2 and for DTLS.

namespace zel {

/// For the trace.
const char* nameOf(ConnectionState state);

/// The state in the terms of a first handshake: `Negotiate` for `ConnectedNegotiate`, and so on.
ConnectionState phaseOf(ConnectionState state);

/// Null if the running handshake may take a message of this type now; otherwise the text of the refusal.
const char* whyUnexpected(const SSLHandle& handle, HandshakeType type);

/// The text of the refusal of a record that is not a handshake record and has no place in the current state.
const char* whyUnexpected(const SSLHandle& handle, ContentType type);

}  // namespace zel
