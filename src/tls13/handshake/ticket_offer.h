#pragma once

#include "tls13/handshake/message_processor.h"

namespace zel {

/// A client's side of resumption (RFC 8446 section 4.2.11), in the order in which a handshake needs it.
class tls13ClientResumption : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    /// Takes the peer's cached session, if there is one, and its oldest ticket as the offer. Both hellos make that
    /// same offer.
    void findSession();
    /// For each ClientHello: before its extensions are built, and once it is encoded.
    void stateTicketAge();
    void writeBinder(MutableByteView clientHello) const;

    /// For the ServerHello: keeps the session if the server took the ticket, and else starts a new one.
    void takeAnswer();
    /// For the ServerHello of an earlier version, which must not resume a TLS 1.3 session.
    void withdrawFromEarlierVersion();

private:
    void offerOldestTicket();
    void dropOldestTicket();
    void startNewSession();
};

}  // namespace zel
