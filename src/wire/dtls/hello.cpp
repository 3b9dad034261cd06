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

void DTLSV10ClientHelloFields::decode(zelsslData& in) {
    in.decode(hello.client_version, hello.random, hello.session_id, cookie, hello.cipher_suites,
              hello.compression_methods);
    hello.decodeExtensionBlock(in);
    trailing = in.readRemaining();
}

Bytes withoutCookie(ByteView body, const DTLSV10ClientHelloFields& hello) {
    const ByteView cookie = hello.cookie;
    const auto cookieStart = static_cast<size_t>(cookie.data() - body.data()) - sizeof(uint8_t);
    return encodeWire(body.first(cookieStart), body.subspan(cookieStart + sizeof(uint8_t) + cookie.size()));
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
