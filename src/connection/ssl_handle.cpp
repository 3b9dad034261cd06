/*
 * Carries the state of a connection up to TLS 1.2 from one handshake to the next. Each handshake
 * works in its own `HandshakeState`; completion moves what must last into the connection and frees
 * the rest, so code that runs between handshakes finds `handshake` null.
 */
#include "connection/ssl_handle.h"

#include "common/trace.h"
#include "session/session.h"
#include "wire/data.h"

namespace zel {

SSLHandle::SSLHandle(ProtocolMask enabled, ZELSSLSocHandle& owner, bool server)
    : socket(owner),
      context(*owner.d_env.d_context),
      isServer(server),
      enabledProtocols(enabled),
      handshake(std::make_unique<HandshakeState>()) {
    ZEL_TRACE_FUNCTION("SSLHandle::SSLHandle");
}

SSLHandle::~SSLHandle() {
    ZEL_TRACE_FUNCTION("SSLHandle::~SSLHandle");
    protocolManager.reset();  // Its objects refer to the other members.
}

void SSLHandle::setHandshakeKind(HandshakeKind how) {
    clientAuthRequired = how == HandshakeKind::ServerRequiringCertificate;
    clientAuthRequested = clientAuthRequired || how == HandshakeKind::ServerAskingForCertificate;
}

void SSLHandle::Reset() {
    ZEL_TRACE_FUNCTION("SSLHandle::Reset");
    handshake = std::make_unique<HandshakeState>();
    // A server's flag comes from `setHandshakeKind` and must survive a restart; a client's is set
    // anew by each handshake.
    if (!isServer) clientAuthRequested = false;
}

void SSLHandle::startNewSession() {
    session->startAfresh();
    session->majorVersion = kSsl3Generation;
}

void SSLHandle::completeHandshake() {
    // The transcript that applications read ends with what the last Finished covers.
    lastTranscript = toBytes(handshake->transcript.beforeLast());
    // An abbreviated handshake brings no Certificate message, so moving its empty entries would
    // wipe the chain of a peer that has not changed.
    const bool samePeer = handshake->agreed.abbreviated && establishedSession &&
                          establishedSession->peerCertChain == session->peerCertChain;
    if (!samePeer) lastPeerChain = std::move(handshake->peerCertificateChain);
    handshake.reset();
    establishedSession.reset();
    renegotiating = false;
}

void SSLHandle::markFailed() {
    failed = true;
    // Anybody can name a session. A renegotiation needs nothing here, as it never shows its own.
    if (handshake && handshake->agreed.abbreviated) session->peerCertChain.clear();
}

ByteView SSLHandle::provenPeerChain() const {
    // Once a chain has been kept, or during a renegotiation, the running handshake's entries stay
    // hidden until it completes.
    const bool firstHandshake = handshake && !renegotiating && lastPeerChain.empty();
    return firstHandshake ? handshake->peerCertificateChain : lastPeerChain;
}

void SSLHandle::loadFallbackMessages(ByteView sentClientHello, ByteView received) {
    handshake->tls13Fallback = true;
    handshakeInput.add(received);
    // A server has sent no hello of its own; the client's waits in `handshakeInput` to be handled.
    if (isServer) return;

    zelsslData hello(sentClientHello);
    const ByteView header = hello.readOpaque(kHandshakeHeaderLength);
    // Hashed before the fields are decoded, since each read shortens `remaining()`. The version
    // and then the random follow the header.
    handshake->transcript.append(header, hello.remaining());
    hello.decode(handshake->clientHelloVersion);
    copyBytes(hello.readOpaque(sizeof(HelloRandom)), handshake->clientRandom.begin());
    // The client's hello is already out, so it goes straight on to await the answer.
    ssl_State = ConnectionState::Negotiate;
}

bool SSLHandle::isSessionTicketEnabled() const {
    return session->isNew ? environment().d_sessionTicketEnable : session->sessionTicket;
}

}  // namespace zel
