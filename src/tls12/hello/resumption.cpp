// A server's decision between an abbreviated and a full handshake.

#include "certificates/certificate_testers.h"
#include "environment/context.h"
#include "tls12/extensions/hello_extensions.h"
#include "tls12/hello/client_hello.h"
#include "tls12/hello/hello_support.h"
#include "tls12/hello/session_ticket.h"

namespace zel {
namespace {

std::optional<ZelSSLSession> findById(SSLHandle& handle, ByteView id) {
    if (id.empty()) return std::nullopt;
    if (handle.establishedSession && sameBytes(id, handle.establishedSession->sessionID))
        return *handle.establishedSession;

    // A look-up reads only the side and the id, and a hit overwrites all the rest.
    ZelSSLSession session(handle.session->isServer, {});
    session.majorVersion = kSsl3Generation;
    session.sessionID = toBytes(id);
    if (!handle.context.sidCache().Find(session)) return std::nullopt;
    return session;
}

/// The session type that the application wants for a client that resumes.
int askSessionType(const SSLHandle& handle, const ZelSSLSession& candidate, ByteView id) try {
    int type = candidate.peerCertChain.empty() ? ZEL_SERVER_SESSION : ZEL_SERVER_SESSION_WITH_CL_AUTH;
    if (const auto callback = handle.settings().d_resetSessionTypeCallback) callback(&type, toBase64(id).c_str());
    return type;
} catch (...) {
    throw ZELSSLException(kCallbackThrew, "Caught exception from reset session callback");
}

/// Whether the session knows as much about its client as this connection must.
bool isAuthenticatedEnough(SSLHandle& handle, const ZelSSLSession& candidate, ByteView id) {
    const int type = askSessionType(handle, candidate, id);
    if (!candidate.peerCertChain.empty()) return true;
    if (type != ZEL_SERVER_SESSION_WITH_CL_AUTH && type != ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL)
        return !handle.clientAuthRequired || handle.settings().d_allowUnauthenticatedResume;

    handle.context.sidCache().Delete(candidate);
    handle.settings().d_sessionType = type;
    handle.clientAuthRequested = true;
    handle.clientAuthRequired |= type == ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL;
    return false;
}

bool mayResume(SSLHandle& handle, ZelSSLSession& candidate, const ClientHelloFields& hello) {
    if (!candidate.hasVersion(handle.agreed.version->wire)) {
        ZEL_TRACE_INFO("Not matching protocol for resume, Full handshake");
        return false;
    }
    return isAuthenticatedEnough(handle, candidate, hello.sessionId) &&
           !SSLLocalCertificateChangedTester(handle, candidate) &&
           extensionsAllowResumption(handle, candidate, hello.extensions);
}

std::optional<ZelSSLSession> sessionToResume(SSLHandle& handle, const ClientHelloFields& hello) {
    if (handle.agreed.version->datagram) return std::nullopt;
    if (auto cached = findById(handle, hello.sessionId); cached && mayResume(handle, *cached, hello)) return cached;

    // An empty ticket asks for a first one. One that does not open is ignored, and gets no successor.
    const ByteView ticket = offeredSessionTicket(handle, hello.extensions);
    auto opened = ticket.empty() ? std::nullopt : sslNewSessionTicket(handle).decode(ticket);
    handle.handshake->agreed.acknowledgeTicket =
        handle.environment().d_sessionTicketEnable && (ticket.empty() || opened);
    return opened && mayResume(handle, *opened, hello) ? opened : std::nullopt;
}

}  // namespace

void settleServerSession(SSLHandle& handle, const ClientHelloFields& hello) {
    if (std::optional<ZelSSLSession> resumed = sessionToResume(handle, hello)) {
        *handle.session = std::move(*resumed);
        handle.session->isNew = false;
        handle.handshake->agreed.abbreviated = true;
        return;
    }
    handle.startNewSession();
    handle.session->setVersion(handle.agreed.version->wire);
    handle.session->generateSessionID(handle.context.factory());
    rememberLocalCertificate(handle);
}

}  // namespace zel
