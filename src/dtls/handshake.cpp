// Hands the peer's messages to the engine flight by flight, and makes flights of what the engine answers.

#include "common/trace.h"
#include "dtls/dtls_handle.h"
#include "dtls/hello_with_cookie.h"
#include "dtls/protocol.h"
#include "platform/base/clock.h"
#include "tls12/engine/message_order.h"
#include "tls12/keys/handshake_keys.h"
#include "wire/dtls/display.h"
#include "wire/tls12/names.h"

namespace zel {

using namespace zelsslProtocolDissector;

DTLSHandle& DTLSV10Protocol::GetDTLSHandle() const {
    return static_cast<DTLSHandle&>(handle);
}

Result DTLSV10Protocol::Handshake(HandshakeKind how) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::Handshake");
    handle.setHandshakeKind(how);
    if (!handle.isServer) {
        ZEL_TRY(SendClientHello(false));
        ZEL_TRY(sendFlightIfReady());
    } else if (!handle.isUsingNonBlockingHandshakes()) {
        // There is nothing to send again, but the call must not wait for a client for ever.
        GetDTLSHandle().timer.restart(monotonicMilliseconds());
    }
    return ReceiveHandshake();
}

Result DTLSV10Protocol::ReHandshake() {
    const bool established = !handle.failed && handle.ssl_State >= ConnectionState::Connect;
    if (!handle.isServer || !established) return TLSV12Protocol::ReHandshake();
    ZEL_TRACE_FUNCTION("SSLV3Protocol::ReHandshake");
    // A renegotiation that is under way is carried on, not begun again.
    return handle.renegotiating ? Result() : SendHelloRequest();
}

/// The request is a flight of its own, sent again until the client answers (RFC 6347, 4.2.4). It has no place in the
/// transcript, but the first number of the handshake that it asks for.
Result DTLSV10Protocol::SendHelloRequest() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SendHelloRequest");
    DTLSHandle& dtls = GetDTLSHandle();
    dtls.writeFlight.startHandshake(Flight::HelloRequest, false);
    ZEL_TRY(WriteHskMsg(HandshakeType::HelloRequest, {}));
    dtls.helloRequested = true;
    return sendFlightIfReady();
}

/// Nothing of the last handshake takes part in this one, whose messages each side numbers from 0 again.
void DTLSV10Protocol::beginRenegotiation() {
    TLSV12Protocol::beginRenegotiation();
    DTLSHandle& dtls = GetDTLSHandle();
    dtls.handshakeWindow.records().clear();
    dtls.previousHandshakeWindow.records().clear();
    dtls.readProcessor.restart(0);
    dtls.changeCipherSpecPending = false;
    dtls.repeatAnswered = false;
    // A client's hello brings the cookie of the first handshake again, as other servers expect.
    dtls.savedClientHello.clear();
    if (handle.isServer) {
        dtls.readFlight = Flight::HelloWithCookie;
        dtls.writeFlight.startHandshake(Flight::ServerKeys, std::exchange(dtls.helloRequested, false));
    } else {
        // A session that the hello offered could only be resumed by an abbreviated handshake, which DTLS has not.
        handle.startNewSession();
        dtls.readFlight = Flight::HelloVerifyRequest;
        dtls.writeFlight.startHandshake(Flight::ClientHello, false);
    }
}

/// The peer opens a new handshake on an established connection: a server by HelloRequest, a client by its hello.
Result DTLSV10Protocol::answerNewHandshake(uint64_t sequence, ByteView fragment, uint16_t first) {
    DTLSHandle& dtls = GetDTLSHandle();
    if (dtls.readProcessor.readSequenceNumber() != first) dtls.readProcessor.restart(first);
    dtls.handshakeWindow.putRecord(sequence, fragment);
    const std::optional<DTLSV10Handshake> message = dtls.readProcessor.collect(dtls.handshakeWindow);
    if (!message) return {};
    if (handle.isServer) {
        // The reader lends the body, and a new handshake starts a new reader.
        const Bytes body = toBytes(message->body);
        acceptRenegotiation(withoutCookie(body));
        dtls.readProcessor.restart(first);
        ZEL_TRY(takeMessage(DTLSV10Handshake(message->msg_type, first, body)));
    } else {
        dtls.readProcessor.clear();
        ZEL_TRY(RcvHelloRequest());
        if (handle.renegotiating) dtls.readProcessor.restart(first + 1);
    }
    return sendFlightIfReady();
}

/// The handlers see a ClientHello without its cookie, so that is put back here and in `WriteHskMsg`.
void DTLSV10Protocol::SaveV3Msg(bool sentByUs, HandshakeType type, ByteView body) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::RecordHandshake");
    const DTLSHandle& dtls = GetDTLSHandle();
    Bytes hello;
    if (type == HandshakeType::ClientHello) body = hello = withCookie(body, dtls.cookie);
    const DTLSV10Handshake message(
        type, sentByUs ? dtls.writeFlight.lastSequenceNumber() : dtls.readProcessor.readSequenceNumber(), body);
    ZEL_TRACE(kTraceMessages, "handshake len ", wireLength(message), "\nhandshake is ", getTypeName(type), '\n',
              display(message));

    std::array<uint8_t, DTLSV10Handshake::kHeaderLength> header;
    zelsslWriter out(header);
    message.encodeHeader(out);
    handshake().transcript.append(header, body);
}

Result DTLSV10Protocol::WriteHskMsg(HandshakeType type, ByteView body) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::WriteHskMsg");
    DTLSHandle& dtls = GetDTLSHandle();
    Bytes hello;
    if (type == HandshakeType::ClientHello) {
        dtls.savedClientHello = toBytes(body);
        body = hello = withCookie(body, dtls.cookie);
    }
    dtls.writeFlight.addMessage(type, body);
    return {};
}

Result DTLSV10Protocol::WriteChangeCipherSpec() {
    // Compression carries state from record to record, which one lost datagram would spoil.
    if (handle.handshake->agreed.pendingCompression != CompressionMethod::Null)
        throw ZELSSLException(Error::Io, "Error occured reading handshake message");
    GetDTLSHandle().writeFlight.addChangeCipherSpec(pendingWriteProtection(handle));
    return {};
}

void DTLSV10Protocol::settleVersion(ByteView helloBody, const ClientHelloFields*) {
    handle.protocolManager->setProtocol(decodeWire<DTLSVersion>(helloBody));
}

/// Takes every message that is whole and whose turn it is. After an event, the same message is taken again.
Result DTLSV10Protocol::advanceHandshake() {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::ReadHskMsg");
    DTLSHandle& dtls = GetDTLSHandle();
    while (handle.ssl_State != ConnectionState::Connect) {
        ZEL_TRACE_INFO("d_readHandshakeSequenceNumber: ", dtls.readProcessor.readSequenceNumber());
        const std::optional<DTLSV10Handshake> message = dtls.readProcessor.collect(dtls.handshakeWindow);
        if (!message) {
            ZEL_TRACE_INFO("SSL_ERROR_NEED_READ");
            return {};
        }
        ZEL_TRY(static_cast<DTLSV10Protocol&>(current()).takeMessage(*message));
        ZEL_TRY(sendFlightIfReady());
        if (dtls.changeCipherSpecPending) ZEL_TRY(RcvChangeCipherSpec());
    }
    dtls.dropHandshakeBuffers();
    return {};
}

/// The flight says which types may come at all, and the engine's order table which of them may come now.
Result DTLSV10Protocol::takeMessage(const DTLSV10Handshake& message) {
    ZEL_TRACE_FUNCTION(handle.isServer ? "DTLSV10Protocol::ServerHandshake" : "DTLSV10Protocol::ClientHandshake");
    ZEL_TRACE_INFO(DisplayState(message));
    DTLSHandle& dtls = GetDTLSHandle();
    // A client ignores a request for the handshake that it is in already (RFC 5246, 7.4.1.1).
    if (!handle.isServer && message.msg_type == HandshakeType::HelloRequest) {
        dtls.readProcessor.clear();
        return {};
    }
    if (handle.renegotiating && dtls.readFlight == Flight::HelloVerifyRequest &&
        message.msg_type == HandshakeType::ServerHello) {
        ZEL_TRACE_INFO("no cookie exchange");
        dtls.readFlight = Flight::ServerKeys;
        dtls.writeFlight.skipTo(Flight::ClientFinished);
    }
    if (!belongsToFlight(message.msg_type, dtls.readFlight)) {
        if (dtls.readFlight >= Flight::ServerKeys) throw ZELSSLException(Error::EngineInvalidState, "Internal error?");
        ZEL_TRACE_ERROR("bad message");
        return Error::CoreNoCiphers;
    }

    switch (dtls.readFlight) {
        case Flight::ClientHello: ZEL_TRY(SendHelloVerifyRequest(message.body)); break;
        case Flight::HelloVerifyRequest: ZEL_TRY(RcvHelloVerifyRequest(message.body)); break;
        case Flight::HelloWithCookie: {
            // Decoded once; it borrows from the message, which the reader holds until it advances.
            HelloWithCookie hello;
            if (handle.renegotiating) {
                hello = decodeHelloWithCookie(message.body);
                dtls.cookie = toBytes(hello.wire.cookie);
            } else if (!hasValidCookie(message.body, hello)) {
                dtls.readProcessor.clear();
                return {};
            }
            ZEL_TRY(handleMessage(message.msg_type, withoutCookie(message.body, hello.wire), &hello.fields));
            break;
        }
        default: ZEL_TRY(handleMessage(message.msg_type, message.body));
    }
    if (endsFlight(message.msg_type)) dtls.readFlight = nextFlight(dtls.readFlight);
    dtls.readProcessor.advance();
    return {};
}

Result DTLSV10Protocol::sendFlightIfReady() {
    DTLSHandle& dtls = GetDTLSHandle();
    if (!dtls.writeFlight.isReadyToSend()) return {};
    ZEL_TRY(dtls.writeFlight.send());
    ZEL_TRACE_INFO("timeout reset");
    dtls.timer.restart(monotonicMilliseconds());
    return {};
}

/// It has no number, so only the state tells when its turn has come.
Result DTLSV10Protocol::RcvChangeCipherSpec() {
    DTLSHandle& dtls = GetDTLSHandle();
    const bool due = phaseOf(handle.ssl_State) == ConnectionState::ChangeCipherSpecPending;
    dtls.changeCipherSpecPending = !due && dtls.readFlight == Flight::ClientFinished;
    if (due) return IncrementReadEpoch();
    if (!handle.isServer) ZEL_TRACE_ERROR("GetState() != state_ChangeCipherSpecPending");
    return {};
}

Result DTLSV10Protocol::IncrementReadEpoch() {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::IncrementReadEpoch");
    ChangeState(ConnectionState::FinishedPending);
    GetDTLSHandle().readRecord.startNextEpoch(pendingReadProtection(handle));
    ZEL_TRY(renewHandshakeWindow());
    if (!GetDTLSHandle().handshakeWindow.records().empty()) ZEL_TRACE_INFO("switching to handshake");
    return {};
}

std::string DTLSV10Protocol::DisplayState(const DTLSV10Handshake& message) const {
    const DTLSHandle& dtls = GetDTLSHandle();
    const DTLSV10Record& record = dtls.readRecord.record();
    return concat("DTLSV10Protocol\ndtls->ssl_State: ", handle.ssl_State,
                  "\ndtls->getReadFlight()->getFlight(): ", dtls.readFlight,
                  "\ndtls->getWriteFlight()->getFlight(): ", dtls.writeFlight.getFlight(),
                  "\ndtls->getReadRecord()->epoch.display(os) : ", hexNumber(record.epoch, 4),
                  "\ndtls->getReadRecord()->sequence_number.display(os) : ", sequenceNumberText(record.sequence_number),
                  "\ndtls->getReadRecord()->type.get(): ", record.type, '\n', contentTypeName(record.type),
                  "\ndtls->getReadHandshakeProcessor()->msg_type.get(): ", message.msg_type, '\n',
                  getTypeName(message.msg_type),
                  "\ndtls->getReadHandshakeProcessor()->message_seq.get(): ", message.message_seq, '\n');
}

}  // namespace zel
