#include "wire/dtls/hello.h"

#include "wire/tls12/handshake.h"

namespace zel::zelsslProtocolDissector {
namespace {

ByteView fieldsBeforeCookie(ByteView hello) {
    zelsslData in(hello);
    in.readOpaque(sizeof(ProtocolVersion) + sizeof(HelloRandom));
    in.readVector(1);
    return hello.first(in.getOffset());
}

}  // namespace

Bytes withCookie(ByteView tlsHello, ByteView cookie) {
    const ByteView before = fieldsBeforeCookie(tlsHello);
    return encodeWire(before, DTLSV10Cookie(cookie), tlsHello.subspan(before.size()));
}

Bytes withoutCookie(ByteView dtlsHello) {
    const ByteView before = fieldsBeforeCookie(dtlsHello);
    zelsslData rest(dtlsHello.subspan(before.size()));
    rest.readVector(1);
    return encodeWire(before, rest.remaining());
}

Bytes toSSLV3Handshake(ByteView messages) {
    Bytes converted;
    for (const auto& message : decodeWire<DTLSV10HandshakeDissector>(messages)) {
        const bool hasCookie = message.msg_type == HandshakeType::ClientHello;
        const Bytes body = hasCookie ? withoutCookie(message.body) : toBytes(message.body);
        append(converted, encodeHandshake(body, message.msg_type));
    }
    return converted;
}

}  // namespace zel::zelsslProtocolDissector
