#pragma once

#include <memory>

#include "common/result.h"
#include "settings/soc_handle.h"

// How a socket waits for an event, and goes on after it.

namespace zel {

/// Whether there is a connection, and it has not failed.
bool isUsable(const std::shared_ptr<SSLHandle>& connection);

/// Traces an I/O event and gives its public status.
int reportEvent(Result event);

bool awaitsHandshakeIo(SocketState state);
bool awaitsValidation(SocketState state);
bool awaitsOperationIo(SocketState state);

/// The status for a result; if it is an event, the socket now waits to go on with its handshake.
int noteHandshakeEvent(ZELSSLSocHandle& socket, Result result);
/// The same for the result of a handshake itself, whose failure stays with the connection.
int settleHandshake(ZELSSLSocHandle& socket, SSLHandle& connection, Result result);
/// The status for the result of sending a ticket or a certificate request, which has waiting states of its own.
int settleOperation(ZELSSLSocHandle& socket, Result result);

/// Each goes on with what the socket's state says is waiting. The caller holds the socket's guard.
int continueHandshake(ZELSSLSocHandle& socket);
int continueOperation(ZELSSLSocHandle& socket);

}  // namespace zel
