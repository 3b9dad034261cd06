#pragma once

#include <optional>
#include <span>
#include <vector>

#include "common/protocol.h"
#include "platform/base/bytes.h"

// OCSP stapling (RFC 6066, RFC 6961 and RFC 8446), for every protocol version and both roles. Request extensions are
// the DER of an OCSP Extensions list, or empty for none.

namespace zel {

struct SSLHandle;

/// The request extensions of a client's offer: a fresh nonce, if the environment generates them.
Bytes makeStatusRequestExtensions(const SSLHandle& connection);

/// Asks the responder about the own certificate and then its issuers, `most` of them at most, and waits. The first
/// that is not shown to be good ends the list; why is only traced.
std::vector<Bytes> generateOCSPResponses(const SSLHandle& connection, ByteView requestExtensions, size_t most);

/// Why a staple ends the handshake, with `Error::BadMessage`.
struct StapleRefusal {
    Alert alert;
    const char* text;
};

/// Judges the response about the first of the peer's certificate `entries`, whether or not this side asks responders
/// itself. A good one spares that certificate the revocation check of the next `checkPeerChain`; one that cannot tell
/// changes nothing.
std::optional<StapleRefusal> verifyOCSPResponse(SSLHandle& connection, ByteView entries, ByteView response,
                                                ByteView requestExtensions);
/// The same for the responses about the leading certificates, in their order.
std::optional<StapleRefusal> verifyOCSPResponseList(SSLHandle& connection, ByteView entries,
                                                    std::span<const ByteView> responses, ByteView requestExtensions);

}  // namespace zel
