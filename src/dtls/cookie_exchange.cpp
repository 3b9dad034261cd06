// The first three flights, by which a client shows that it can receive at its address (RFC 6347, 4.2.1).

#include "common/trace.h"
#include "dtls/dtls_handle.h"
#include "dtls/hello_with_cookie.h"
#include "dtls/protocol.h"
#include "platform/base/clock.h"
#include "wire/dtls/display.h"

namespace zel {

using namespace zelsslProtocolDissector;

/// Answers the first hello, whatever cookie that brings.
Result DTLSV10Protocol::SendHelloVerifyRequest(ByteView helloBody) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::SendHelloVerifyRequest");
    const auto hello = decodeWire<DTLSV10ClientHello>(helloBody);
    ZEL_TRACE(kTraceMessages, "ClientHello: ", display(hello));
    DTLSV10HelloVerifyRequest request;
    request.cookie = GetDTLSHandle().cookieSecrets.makeCookie(encodeCookieInput(hello), currentTime());
    return WriteHskMsg(HandshakeType::HelloVerifyRequest, encodeWire(request));
}

/// Sends the same hello again, with the cookie. The transcript begins with that one.
Result DTLSV10Protocol::RcvHelloVerifyRequest(ByteView body) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::RcvHelloVerifyRequest");
    DTLSHandle& dtls = GetDTLSHandle();
    auto request = decodeWire<DTLSV10HelloVerifyRequest>(body);
    ZEL_TRACE(kTraceMessages, "helloVerifyRequest: ", display(request));
    dtls.cookie = std::move(request.cookie);
    handshake().transcript = {};
    return SendHandshake(HandshakeType::ClientHello, std::exchange(dtls.savedClientHello, {}));
}

HelloWithCookie decodeHelloWithCookie(ByteView body) {
    if (const auto wire = tryDecodeWire<DTLSV10ClientHelloFields>(body)) {
        ClientHelloFields fields = toClientHelloFields(wire->hello, wire->trailing);
        if (fields.suites.size() % sizeof(SSLV3SingleCipherSuite) == 0 && !fields.extensions.isBroken())
            return {.wire = *wire, .fields = std::move(fields)};
    }
    // A full decode also refuses a list of suites that does not divide into whole ones, and an extension that runs
    // past its block. Where it fails, it is made again, so that the hello is refused with the same fault.
    static_cast<void>(decodeWire<DTLSV10ClientHello>(body));
    throwMalformed("ClientHello");
}

bool DTLSV10Protocol::hasValidCookie(ByteView helloBody, HelloWithCookie& hello) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::RcvClientHelloWithCookie");
    DTLSHandle& dtls = GetDTLSHandle();
    hello = decodeHelloWithCookie(helloBody);
    const ByteView cookie = hello.wire.cookie;
    if (!dtls.cookieSecrets.verifyCookie(encodeCookieInput(hello.wire.hello), cookie, currentTime())) return false;
    dtls.cookie = toBytes(cookie);
    return true;
}

}  // namespace zel
