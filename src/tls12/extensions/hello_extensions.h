#pragma once

#include "common/protocol.h"
#include "platform/base/bytes.h"
#include "tls12/extensions/extension_block.h"

// The extensions field of the hellos up to TLS 1.2, DTLS included. A block is that field as it stands on the wire, its
// two length bytes included; an empty one means that the hello has none. The rules are those of the connection's
// current version. Whatever refuses the peer's hello sends a fatal alert and throws.

namespace zel {

struct SSLHandle;
class ZelSSLSession;

/// Client: appends the block to a ClientHello that has all its fields before the block, and whose header takes
/// `headerLength` bytes in front of them.
void appendRequestExtensions(SSLHandle& handle, Bytes& hello, size_t headerLength);

/// Client: checks the ServerHello's block, records what it agrees, and insists on the replies that are required. Call
/// it once, also without a block, when the handshake's session is final: resumed, or a fresh one.
void parseReplyExtensions(SSLHandle& handle, const ReceivedExtensions& block);

/// Server: the ticket in the ClientHello's block; empty if there is none, or if this connection takes none.
ByteView offeredSessionTicket(SSLHandle& handle, const ReceivedExtensions& block);

/// Server: false if the ClientHello asks for something that `candidate` was not made with (another server name, the
/// extended master secret, long-term support), which takes a full handshake. Changes nothing.
bool extensionsAllowResumption(SSLHandle& handle, const ZelSSLSession& candidate, const ReceivedExtensions& block);

/// Server: processes the ClientHello's block and returns the ServerHello's. Call it once, also without a block, when
/// the handshake's session is final. It answers the renegotiation signalling suite as well.
Bytes parseRequestExtensions(SSLHandle& handle, const ReceivedExtensions& block);

/// Server: takes the replies of one type out of a block that `parseRequestExtensions` made.
void pruneReplyExtensions(Bytes& block, ExtensionType type);

}  // namespace zel
