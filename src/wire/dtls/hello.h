#pragma once

// The hello bodies of DTLS (RFC 6347, 4.2.1), and their relation to those of TLS.

#include "wire/dtls/record.h"
#include "wire/tls12/hello.h"

namespace zel::zelsslProtocolDissector {

using DTLSV10Cookie = zelsslDissector_Length1ByteVector;

struct DTLSV10ClientHello {
    DTLSVersion client_version;
    SSLV3Random random;
    SSLV3SessionID session_id;
    DTLSV10Cookie cookie;
    SSLV3CipherSuites cipher_suites;
    SSLV3CompressionMethods compression_methods;
    SSLV3HelloExtensions extensions;
    ZEL_FIELDS(client_version, random, session_id, cookie, cipher_suites, compression_methods, extensions)
};

struct DTLSV10HelloVerifyRequest {
    /// DTLS 1.0, whatever is to be negotiated.
    DTLSVersion server_version = traitsOf(Protocol::Dtls10).wire;
    DTLSV10Cookie cookie;
    ZEL_FIELDS(server_version, cookie)
};

/// A received ClientHello that borrows from its body: the fields of TLS, judged as there, and the cookie between them.
struct DTLSV10ClientHelloFields {
    SSLV3ClientHelloFields hello;
    zelsslDissector_Vector<1, ByteView> cookie;
    /// What follows the extension block.
    ByteView trailing;

    void decode(zelsslData& in);
};

/// What a cookie vouches for, of a ClientHello in either form: the same bytes for the hello that was answered with the
/// cookie and for the one that brings it back.
template <class Hello>
Bytes encodeCookieInput(const Hello& hello) {
    return encodeWire(hello.client_version, hello.random, hello.session_id, hello.cipher_suites,
                      hello.compression_methods);
}

using DTLSV10ServerHello = SSLV3ServerHello;

/// Turn the body of a ClientHello from the form of TLS into that of DTLS, and back. No other byte changes.
Bytes withCookie(ByteView tlsHello, ByteView cookie);
Bytes withoutCookie(ByteView dtlsHello);
/// The same for a hello that is decoded already; `body` is the one that `hello` borrows from.
Bytes withoutCookie(ByteView body, const DTLSV10ClientHelloFields& hello);

/// Whole DTLS messages as TLS would frame them: with its header, and a ClientHello without its cookie.
Bytes toSSLV3Handshake(ByteView messages);

}  // namespace zel::zelsslProtocolDissector
