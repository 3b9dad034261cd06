/*
 * Works out a handshake message's full size from its header, and decodes once all of it is there.
 */
#include "wire/tls12/handshake.h"

namespace zel::zelsslProtocolDissector {

size_t SSLV3Handshake::sizeOfFirst(ByteView input) {
    if (input.size() < kHandshakeHeaderLength) return kHandshakeHeaderLength;
    // A body of 5 bytes gives 9.
    return kHandshakeHeaderLength + decodeWire<zelsslDissector_24Bits>(input.subspan(sizeof(msg_type)));
}

void SSLV3Handshake::decode(zelsslData& in) {
    in.require(sizeOfFirst(in.remaining()));
    in.decode(msg_type, body);
}

}  // namespace zel::zelsslProtocolDissector
