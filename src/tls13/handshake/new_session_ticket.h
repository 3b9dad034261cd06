#pragma once

#include "tls13/handshake/message_processor.h"
#include "tls13/handshake/ticket_formats.h"

namespace zel {

/// NewSessionTicket (RFC 8446 section 4.6.1).
class tls13NewSessionTicket : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    /// Nothing if tickets are off, or there is no key for one just now.
    std::optional<Bytes> encode();
    /// Keeps the ticket with the session, and caches that.
    void decode(tls13Message message);

private:
    void keepSecret(const TicketNonce& nonce);
    // These two are for the holder of the ticket store's lock.
    void cacheSession();
    void forgetSpentTickets();
    void storeTicket(tls13Message message, uint32_t lifetime);
};

}  // namespace zel
