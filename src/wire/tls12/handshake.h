#pragma once

#include "common/protocol.h"
#include "wire/dissector.h"

namespace zel::zelsslProtocolDissector {

/// The frame of one handshake message. It borrows its body: from the input on decode, from the caller on encode.
struct SSLV3Handshake {
    HandshakeType msg_type{};
    zelsslDissector_Vector<3, ByteView> body;

    /// The size of the message that `input` starts with, header included; that of a header while even that is
    /// incomplete. The message has arrived whole when this is no more than `input.size()`.
    static size_t sizeOfFirst(ByteView input);

    /// An incomplete message is DissectorError::NeedMore, and nothing of it is consumed.
    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const { out.encode(msg_type, body); }
};

/// Whole messages back to back, as in a flight or a transcript.
using SSLV3HandshakeDissector = zelsslDissector_List<0, SSLV3Handshake>;

}  // namespace zel::zelsslProtocolDissector

namespace zel {

/// A message body inside its handshake header. Every body format names its handshake type as `kType`.
template <class Body>
Bytes encodeHandshake(const Body& body, HandshakeType type = Body::kType) {
    const size_t length = wireLength(body);
    Bytes message(kHandshakeHeaderLength + length);
    zelsslWriter(message).encode(type, zelsslDissector_24Bits(static_cast<uint32_t>(length)), body);
    return message;
}

}  // namespace zel
