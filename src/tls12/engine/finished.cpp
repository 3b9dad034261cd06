// The end of a handshake: ChangeCipherSpec, NextProtocol and Finished. `RcvFinished` is the only way to `Connect`.

#include "certificates/certificate_testers.h"
#include "certificates/peer_chain.h"
#include "common/constant_time.h"
#include "common/trace.h"
#include "environment/context.h"
#include "tls12/engine/protocol.h"
#include "tls12/keys/handshake_keys.h"
#include "wire/tls12/next_protocol.h"

namespace zel {
namespace {

using zelsslProtocolDissector::NextProtocol;

/// The client finishes first in a full handshake, and the server in an abbreviated one.
bool finishesFirst(const SSLHandle& handle) {
    return handle.isServer == handle.handshake->agreed.abbreviated;
}

DigestValue MakeFinishMessage(const SSLHandle& handle, ByteView transcript, bool fromServer) {
    return keyDerivationOf(handle).MakeFinishMessage(handle.session->masterSecret, transcript, fromServer,
                                                     handle.handshake->keyBlock.get());
}

bool demandsStapling(const SSLHandle& handle) {
    return handle.environment().d_tlsFeaturesExtnEnable &&
           CheckCertificateTLSFeature(*Certificate::parse(handle.context.factory(), handle.session->peerCertChain));
}

void cacheSession(SSLHandle& handle) {
    ZelSSLSession& session = *handle.session;
    const bool hasTicket = !session.ticket.empty();
    if (hasTicket ? handle.isServer : session.sessionID.empty()) return;
    // A client that asked for a ticket in vain has no expiry from one, and needs the cache's.
    if (!hasTicket) session.sessionTicket = false;
    ZEL_TRACE_INFO(hasTicket ? "Add ticket to cache" : "Add Session to cache");
    handle.context.sidCache().Insert(session);
}

}  // namespace

/// Each side sends it as soon as it has the keys, without waiting for the peer's.
Result SSLV3Protocol::SendChangeCipherSpec() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SendChangeCipherSpec");
    handle.session->compressionMethod = handle.handshake->agreed.pendingCompression;
    ZEL_TRY(SendNewSessionTicket());
    ZEL_TRY(MakeReadWriteKeys(handle));
    ZEL_TRY(WriteChangeCipherSpec());
    return finishesFirst(handle) ? SendFinished() : Result();
}

Result SSLV3Protocol::SendFinished() {
    ZEL_TRACE_FUNCTION(traits().atLeast(Protocol::Tls10) ? "TLSV10Protocol::SendFinished"
                                                         : "SSLV3Protocol::SendFinished");
    if (!handle.isServer && handle.agreed.npnNegotiated && !handle.renegotiating) ZEL_TRY(SendNextProtocol());
    const DigestValue verifyData = MakeFinishMessage(handle, handshake().transcript.bytes(), handle.isServer);
    (handle.isServer ? handle.serverVerifyData : handle.clientVerifyData) = toBytes(verifyData);
    return SendHandshake(HandshakeType::Finished, verifyData);
}

/// A client puts validation off for a stapled status. If none came, it is due now.
Result SSLV3Protocol::settleDeferredValidation() {
    const HandshakeState& state = handshake();
    if (!handle.handshake->agreed.statusValidationDeferred() || state.peerChainValidated ||
        state.peerCertificateChain.empty())
        return {};
    ZEL_TRY(checkPeerChain(handle, state.peerCertificateChain, ChainCheck::AfterStapling));
    if (!demandsStapling(handle)) return {};
    ZEL_TRACE_ERROR("Error: ocsp must staple");
    return refuse(Alert::HandshakeFailure, Error::BadPeer);
}

Result SSLV3Protocol::RcvFinished(ByteView body) {
    ZEL_TRACE_FUNCTION(traits().atLeast(Protocol::Tls10) ? "TLSV10Protocol::RcvFinished"
                                                         : "SSLV3Protocol::RcvFinished");
    ZEL_TRY(settleDeferredValidation());

    const DigestValue expected = MakeFinishMessage(handle, handshake().transcript.beforeLast(), !handle.isServer);
    // In DTLS one that is too short fails to decode, and gets no alert.
    const ByteView received = traits().datagram ? zelsslData(body).readOpaque(expected.size())
                                                : body.first(std::min(body.size(), expected.size()));
    if (!zelsslConstTimeCompare(received, expected)) {
        ZEL_TRACE_INFO("Finish is not as expected");
        return refuse(Alert::HandshakeFailure, body.size() == expected.size() ? Error::BadPeer : Error::BadMessage);
    }
    if (body.size() != expected.size()) return Error::BadMessage;
    (handle.isServer ? handle.clientVerifyData : handle.serverVerifyData) = toBytes(expected);

    if (!finishesFirst(handle)) {
        const Bytes& ticket = handshake().postFinishedMessages;
        if (!ticket.empty()) SaveV3Msg(true, HandshakeType::NewSessionTicket, ticket);
        ZEL_TRY(SendFinished());
    }
    ChangeState(ConnectionState::Connect);
    handle.completeHandshake();
    cacheSession(handle);
    return {};
}

Result SSLV3Protocol::SendNextProtocol() {
    ZEL_TRACE_FUNCTION("TLSV10Protocol::SendNextProtocol");
    return SendHandshake(HandshakeType::NextProtocol, encodeWire(NextProtocol{handle.agreed.npnProtocol}));
}

Result SSLV3Protocol::RcvNextProtocol(ByteView body) try {
    ZEL_TRACE_FUNCTION("TLSV0Protocol::RcvNextProtocol");
    zelsslData in(body);
    const auto message = in.read<NextProtocol>();
    if (!in.atEnd()) throwMalformed("incorrect length");
    handle.agreed.npnProtocol = toBytes(asBytes(message.selected_protocol));
    return {};
} catch (const zelsslDissectorException&) {
    throw ZELSSLException(Error::BadMessage, "NPN Receive Next Protocol");
}

}  // namespace zel
