// The NewSessionTicket message (RFC 5077, section 3.3).

#include "common/trace.h"
#include "environment/context.h"
#include "tls12/engine/protocol.h"
#include "tls12/hello/session_ticket.h"
#include "wire/tls12/ticket.h"

namespace zel {

using zelsslProtocolDissector::TLSV10NewSessionTicket;

Result SSLV3Protocol::SendNewSessionTicket() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SendNewSessionTicket");
    if (!handle.handshake->agreed.newSessionTicketPending) return {};

    // The message was promised; a server that has no ticket to give after all sends an empty one.
    Bytes body;
    const Result sealed = catchToResult([&] { body = sslNewSessionTicket(handle).encode(); });
    if (sealed.failed() || body.empty()) body = encodeWire(TLSV10NewSessionTicket());
    return SendHandshake(HandshakeType::NewSessionTicket, body);
}

Result SSLV3Protocol::RcvNewSessionTicket(ByteView body) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::RcvNewSessionTicket");
    if (!handle.handshake->agreed.ticketExtensionAccepted) {
        fail(Alert::HandshakeFailure, Error::BadMessage, "session_ticket not expected");
    }
    const ZELSSLEnvHandle& environment = handle.environment();
    if (body.size() > environment.d_sessionTicketMaxSize) {
        ZEL_TRACE_INFO("Session Ticket ignored as size ", body.size(),
                       " is larger than the maximum configured session ticket size ",
                       environment.d_sessionTicketMaxSize);
        return {};
    }
    const auto message = tryDecodeWire<TLSV10NewSessionTicket>(body);
    if (!message || message->ticket.empty()) return {};

    // The whole body is kept and offered, hint and length included: servers built on this library expect that.
    ZelSSLSession& session = *handle.session;
    session.ticket = toSecret(body);
    session.sessionTicket = true;
    if (session.sessionID.empty()) session.generateSessionID(handle.context.factory());

    session.expiry = environment.d_ticketKeys.ticketExpiry(message->ticket_lifetime_hint);
    return {};
}

}  // namespace zel
