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

    /// What a cookie vouches for.
    Bytes encodeCookieInput() const {
        return encodeWire(client_version, random, session_id, cipher_suites, compression_methods);
    }
};

struct DTLSV10HelloVerifyRequest {
    /// DTLS 1.0, whatever is to be negotiated.
    DTLSVersion server_version = traitsOf(Protocol::Dtls10).wire;
    DTLSV10Cookie cookie;
    ZEL_FIELDS(server_version, cookie)
};

using DTLSV10ServerHello = SSLV3ServerHello;

/// Turn the body of a ClientHello from the form of TLS into that of DTLS, and back. No other byte changes.
Bytes withCookie(ByteView tlsHello, ByteView cookie);
Bytes withoutCookie(ByteView dtlsHello);

/// Whole DTLS messages as TLS would frame them: with its header, and a ClientHello without its cookie.
Bytes toSSLV3Handshake(ByteView messages);

}  // namespace zel::zelsslProtocolDissector
