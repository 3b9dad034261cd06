#pragma once

#include "session/session.h"
#include "tls13/handshake/message_processor.h"
#include "tls13/handshake/ticket_formats.h"

namespace zel {

/// A server's side of resumption (RFC 8446 section 4.2.11). A ticket that will not do is passed over, never refused.
class tls13ServerResumption : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    /// A ticket whose holder has proved it.
    struct ProvenTicket {
        uint16_t index;
        ZelSSLSession session;
        const tls13CipherSuite* suite;
        DigestValue earlySecret;
    };

    /// The first identity of the hello that passes every check. Leaves the connection as it is.
    std::optional<ProvenTicket> findAcceptableTicket(tls13Message clientHello) const;
    /// Makes the ticket's session the connection's.
    void resume(ProvenTicket ticket);

private:
    std::optional<ProvenTicket> redeem(ByteView identity) const;
    std::optional<TLSV13ServerSideNewSessionTicket> openTicket(ByteView identity) const;
    std::optional<ZelSSLSession> restoreSession(ByteView sessionState) const;
    bool mayResume(const ZelSSLSession& session) const;
    bool isUsable(const tls13CipherSuite& suite) const;
};

}  // namespace zel
