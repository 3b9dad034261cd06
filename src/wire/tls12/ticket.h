#pragma once

// NewSessionTicket (RFC 5077, 3.3) and this library's own ticket inside it.

#include "common/protocol.h"
#include "wire/dissector.h"

namespace zel::zelsslProtocolDissector {

/// The client's view: the ticket is opaque.
struct TLSV10NewSessionTicket {
    static constexpr HandshakeType kType = HandshakeType::NewSessionTicket;

    zelsslDissector_32Bits ticket_lifetime_hint = 0;
    zelsslDissector_Length2ByteVector ticket;
    ZEL_FIELDS(ticket_lifetime_hint, ticket)
};

/// The server's view.
struct zelNewSessionTicket {
    static constexpr HandshakeType kType = HandshakeType::NewSessionTicket;

    /// What a client brings back in its session_ticket extension. A version other than 1 is Malformed.
    struct myticket {
        zelsslDissector_Length1ByteVector key_name;
        zelsslDissector_Length1ByteVector iv;
        zelsslDissector_Length2ByteVector encrypted_state;
        zelsslDissector_Length1ByteVector mac;

        /// The encoding of everything but `mac`.
        Bytes getMACInput() const;
        /// Both cut or zero-extend the name to the 15 bytes that a ticket carries.
        void setKeyName(ByteView name);
        bool isKeyName(ByteView name) const;

        void decode(zelsslData& in);
        void encode(zelsslWriter& out) const;
    };

    zelsslDissector_32Bits ticket_lifetime_hint = 0;
    myticket ticket;

    /// The ticket's length field is read and not judged.
    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

}  // namespace zel::zelsslProtocolDissector
