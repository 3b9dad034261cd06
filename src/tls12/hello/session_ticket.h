#pragma once

#include <optional>

#include "connection/ssl_handle.h"
#include "session/session.h"

namespace zel {

/// Seals a server's session into a ticket (RFC 5077), and opens it again. Only this library can read the format.
class sslNewSessionTicket {
public:
    explicit sslNewSessionTicket(SSLHandle& connection) : handle_(connection) {}

    /// The body of a NewSessionTicket for the connection's session. Empty when this handshake gets no ticket.
    Bytes encode() const;

    /// The session in a ticket, which may be bare or a whole NewSessionTicket body. Nothing, with the reason in the
    /// trace, for one that is malformed, foreign, forged or too old.
    std::optional<ZelSSLSession> decode(ByteView offered) const;

private:
    SSLHandle& handle_;
};

}  // namespace zel
