// The first three flights, by which a client shows that it can receive at its address (RFC 6347, 4.2.1).

#include "common/trace.h"
#include "dtls/dtls_handle.h"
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
    request.cookie = GetDTLSHandle().cookieSecrets.makeCookie(hello.encodeCookieInput(), currentTime());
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

bool DTLSV10Protocol::hasValidCookie(ByteView helloBody) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::RcvClientHelloWithCookie");
    DTLSHandle& dtls = GetDTLSHandle();
    auto hello = decodeWire<DTLSV10ClientHello>(helloBody);
    if (!dtls.cookieSecrets.verifyCookie(hello.encodeCookieInput(), hello.cookie, currentTime())) return false;
    dtls.cookie = std::move(hello.cookie);
    return true;
}

}  // namespace zel
