#pragma once

#include "tls12/hello/client_hello.h"
#include "wire/dtls/hello.h"

namespace zel {

/// A ClientHello that should bring a cookie, decoded once: in the form of DTLS for the cookie and the cut that takes it
/// out, and in that of the handlers. Both borrow from the message's body.
struct HelloWithCookie {
    zelsslProtocolDissector::DTLSV10ClientHelloFields wire;
    ClientHelloFields fields;
};

/// Decodes it, and throws as a decode of the whole message would where that fails.
HelloWithCookie decodeHelloWithCookie(ByteView body);

}  // namespace zel
