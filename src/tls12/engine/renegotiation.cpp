// Starting a renegotiation, and the policy on the peer's requests for one.

#include "common/trace.h"
#include "session/session.h"
#include "tls12/engine/protocol.h"

namespace zel {
namespace {

// Shared by both refusal paths, so a server's HelloRequest and a client's ClientHello are turned
// down with the same text.
constexpr const char* kOnlySecure = "Only RFC5746 Renegotiation allowed.";

bool isProtected(const SSLHandle& handle) {
    if (handle.agreed.secureRenegotiation)
        ZEL_TRACE_INFO("renegotiation_protected = true and RFC5746 Renegotiation allowed.");
    return handle.agreed.secureRenegotiation;
}

bool allowsAnyRenegotiation(const SSLHandle& handle) {
    // The environment setting alone is not enough: a session marked longTermSupport rules out
    // unprotected renegotiation even where the setting permits it.
    const bool allowed = handle.environment().d_allowRenegotiation && !handle.session->longTermSupport;
    if (allowed) ZEL_TRACE_INFO("allow_any_renegotiation = true");
    return allowed;
}

bool resumesSameSession(const SSLHandle& handle, ByteView helloBody) {
    // The session ID follows the version (2 bytes), the random (32 bytes) and its own length byte,
    // so it starts at offset 35 and its length stands at offset 34.
    constexpr size_t kIdOffset = sizeof(ProtocolVersion) + sizeof(HelloRandom) + 1;
    const Bytes& id = handle.session->sessionID;
    // An empty ID matches nothing, and the size is tested before any byte is read. With a 32-byte
    // ID the body must hold at least 35 + 32 = 67 bytes, byte 34 must be 32, and bytes 35 to 66
    // must equal the ID.
    return !id.empty() && helloBody.size() >= kIdOffset + id.size() && helloBody[kIdOffset - 1] == id.size() &&
           sameBytes(helloBody.subspan(kIdOffset, id.size()), id);
}

/// Null if the server's settings allow this ClientHello on an established connection.
const char* whyNotRenegotiate(const SSLHandle& handle, ByteView helloBody) {
    const ZELSSLEnvHandle& environment = handle.environment();
    // This setting is judged first and decides alone, so the two looser settings have no effect
    // while it is on.
    if (environment.d_allowOnlyExtendedRenegotiation) return isProtected(handle) ? nullptr : kOnlySecure;
    if (!environment.d_allowAbbreviatedRenegotiation)
        return allowsAnyRenegotiation(handle) ? nullptr : "Renegotiation not allowed.";

    if (handle.agreed.secureRenegotiation) {
        ZEL_TRACE_INFO("renegotiation_protected = true and allow_abbreviated_renegotiation set.");
    } else if (resumesSameSession(handle, helloBody)) {
        ZEL_TRACE_INFO("ResumingSameSession = true and allow_abbreviated_renegotiation set.");
    } else {
        return "ResumingSameSession = false and allow_abbreviated_renegotiation set.";
    }
    return nullptr;
}

void announceCipherReset(ZELSSLSocHandle& socket) try {
    // The callback is application code that may throw anything. The function's try block turns
    // that into one ZELSSLException, so callers see a single error type.
    if (const zel_handle_callback callback = socket.d_settings.d_cipherSessionReset) callback(&socket);
} catch (...) {
    throw ZELSSLException(kCallbackThrew, "Caught exception from cipher reset callback");
}

}  // namespace

void SSLV3Protocol::beginRenegotiation() {
    // The copy must be made before Reset, so that the session as it was established stays
    // available during the new handshake. The flag is set after Reset for the same kind of reason:
    // it describes the handshake that starts now.
    handle.establishedSession = std::make_unique<ZelSSLSession>(*handle.session);
    handle.Reset();
    handle.renegotiating = true;
    ChangeState(ConnectionState::Negotiate);
}

Result SSLV3Protocol::RcvHelloRequest() {
    // ChangeState gives a renegotiating connection a value above Connect, so this exact comparison
    // also drops requests that arrive while a renegotiation is under way.
    if (handle.ssl_State != ConnectionState::Connect) {
        ZEL_TRACE_INFO("HELLO_REQUEST While negotiating a session");
        return {};
    }
    ZEL_TRACE_INFO("renegotiation request from Server.");
    // The two policies refuse differently: under the extended-only setting an unprotected
    // connection ends with an exception, while otherwise the request is ignored and the connection
    // goes on.
    if (handle.environment().d_allowOnlyExtendedRenegotiation) {
        if (!isProtected(handle)) refuseRenegotiation(kOnlySecure);
    } else if (!allowsAnyRenegotiation(handle)) {
        ZEL_TRACE_ERROR("Renegotiation request from server not allowed and ignored.");
        return {};
    }
    if (handle.isUsingNonBlockingHandshakes()) {
        ZEL_TRACE_INFO("isUsingNonBlockingHandshakes() == true");
        return {};
    }
    beginRenegotiation();
    // DTLS resumes no session, so it looks for none.
    return SendClientHello(!traits().datagram);
}

void SSLV3Protocol::acceptRenegotiation(ByteView helloBody) {
    ZEL_TRACE_INFO("renegotiation request.");
    // The application is told before the policy is consulted, so the callback also runs for a
    // hello that is then refused.
    announceCipherReset(handle.socket);
    if (const char* refusal = whyNotRenegotiate(handle, helloBody)) refuseRenegotiation(refusal);
    beginRenegotiation();
}

void SSLV3Protocol::refuseRenegotiation(const char* reason) {
    // SSL 3.0 has no no_renegotiation alert, so it gets a handshake failure instead. From TLS 1.0
    // on the warning is sent and its result dropped, because the exception below is thrown either
    // way.
    if (!traits().atLeast(Protocol::Tls10)) fail(Alert::HandshakeFailure, Error::BadMessage, reason);
    static_cast<void>(SendAlert(AlertLevel::Warning, Alert::NoRenegotiation));
    throw ZELSSLException(Error::BadMessage, reason);
}

}  // namespace zel
