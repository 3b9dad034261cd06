#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

bool offer(SSLHandle& handle, Bytes& out) {
    if (!handle.isSessionTicketEnabled()) return false;
    ZelSSLSession& session = *handle.session;
    handle.handshake->ticketOffered = true;
    session.sessionTicket = true;
    // A TLS 1.3 session keeps its tickets together with their secrets, which must never be sent.
    if (session.tls13Ticket || session.hasVersion(traitsOf(Protocol::Tls13).wire)) return true;
    return sendWire(out, ByteView(session.ticket));
}

void checkReply(SSLHandle& handle, ByteView data) {
    if (!handle.handshake->ticketOffered) refuse(handle, Alert::UnsupportedExtension, "ST Extension not requested");
    if (!data.empty()) refuse(handle, Alert::DecodeError, "ST Length Not valid as it must be an empty reply");
    handle.handshake->agreed.ticketExtensionAccepted = true;
}

/// The ticket itself was opened when the resumption was decided. DTLS issues none, so it promises none.
bool answer(SSLHandle& handle, ByteView, Bytes&) {
    if (!handle.handshake->agreed.acknowledgeTicket || handle.protocol().traits().datagram) return false;
    handle.handshake->agreed.newSessionTicketPending = true;
    return true;
}

}  // namespace

const OBJECT ST{ExtensionType::SessionTicket, Protocol::Tls10, offer, checkReply, answer};

}  // namespace zel::TLSExtnMethod
