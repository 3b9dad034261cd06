#include "tls13/handshake/protocol_processor.h"

#include "common/trace.h"
#include "environment/context.h"
#include "tls13/handshake/sequencer.h"

namespace zel {

tls13ProtocolProcessor::tls13ProtocolProcessor(SSLHandle& handle)
    : handle_(handle),
      crypto_(handle.context.factory(), handle.isServer),
      records_(handle, crypto_, history_),
      alerts_(handle, records_),
      flight_(*this) {
    ZEL_TRACE_FUNCTION("tls13ProtocolProcessor::tls13ProtocolProcessor");
    // Enabling TLS 1.3 raises the bar for the whole connection, even if it falls back.
    constexpr uint32_t kMinRsaKeySize = 2048;
    ZELSSLConnSettings& settings = handle.settings();
    settings.d_cipherSuite.pruneOffWeakCipherSpecs();
    if (!settings.d_minRsaKeySizeSet) settings.d_minRsaKeySize = kMinRsaKeySize;
}

Result tls13ProtocolProcessor::handshake() {
    ZEL_TRACE_FUNCTION("tls13ProtocolProcessor::handshake");
    // A handshake that sent its alert gives the alert's code each time; the rest of a failure gives no more.
    if (stage_ == Stage::Failed) return alerts_.isAlertSent() ? sendAlert() : Result(Error::InvalidState);
    // This is how the application finishes a key update or a close that blocked.
    if (stage_ == Stage::Connected) return records_.flush();
    return settle(Operation::Handshake, [this] { return alerts_.isAlertSent() ? sendAlert() : runHandshake(); });
}

// What a failure leaves differs by operation. The handshake ends on every outcome but a retry, once its alert has gone
// out, which may take another call, and reports the code given with the alert. After the handshake, what the reader
// finds wrong itself ends the connection at once, before its alert goes out, and has the few statuses of
// `alertToError`; the peer's alert and a failed transport are returned, and leave the connection as it is. So does the
// failure of a request.
void tls13ProtocolProcessor::endOnThrow(Operation operation) {
    if (operation == Operation::Receive) stage_ = Stage::Failed;
}

Result tls13ProtocolProcessor::thrownFailure(Operation operation, const ZELSSLException& exception) {
    cms_traceException(exception);
    endOnThrow(operation);
    const Result code = Result::fromCode(exception.getError());
    if (code != Error::Tls13Alert) return code;
    return operation == Operation::Receive ? sendAlertFromReader() : sendAlert();
}

void tls13ProtocolProcessor::endWith(Operation operation, Result outcome) {
    if (operation != Operation::Handshake || outcome.isRetry()) return;
    if (outcome == Error::Tls13Fallback) {
        // Should no earlier version take over, there is no starting again.
        stage_ = Stage::Failed;
        state_.reset();
    } else {
        endHandshake(outcome.ok() ? Stage::Connected : Stage::Failed);
    }
}

// Sends the alert in the writer's turn. Should the transport block, the handshake's next call sends the rest.
Result tls13ProtocolProcessor::sendAlert() {
    ZEL_TRY(records_.flush());
    return alerts_.getError();
}

Result tls13ProtocolProcessor::runHandshake() {
    ZEL_TRACE_FUNCTION("tls13FlightProcessor::execute");
    tls13Sequencer sequencer(*this);
    if (!state_) {
        const Expecting first = handle_.isServer ? Expecting::ClientHello : Expecting::ServerHello;
        state_ = std::make_unique<tls13HandshakeState>(crypto_.factory(), first);
        if (!handle_.isServer) sequencer.sendClientHello();
    }
    while (true) {
        ZEL_TRY(records_.flush());
        if (state_->expecting == Expecting::Nothing) return {};
        ZEL_TRY(flight_.receive());
        const Result result = sequencer.execute(flight_.front());
        if (result == Error::Tls13Fallback) return fallback();
        ZEL_TRY(result);
        flight_.pop_front();
    }
}

void tls13ProtocolProcessor::agreeWithPeerShare(ByteView peerValue) {
    // RFC 8446 sections 4.2.8.2 and 7.4; the peer is at fault, and the group stays usable.
    if (!state_->keyExchange.makeSharedSecret(peerValue)) fail(Alert::IllegalParameter, Error::CoreBadMessage);
}

Result tls13ProtocolProcessor::readRecord(tls13Plaintext& record, MutableByteView destination) {
    const Result result = records_.read(record, destination);
    // RFC 8446 section 5.2 asks for the alert; the status stays that of a failed cryptographic operation.
    if (result == Error::CoreBadMac) fail(Alert::BadRecordMac, Error::Crypto);
    return result;
}

Result tls13ProtocolProcessor::fallback() {
    ZEL_TRACE_FUNCTION("tls13ProtocolProcessor::fallback");
    if (handle_.handshakeInput.size() > UINT16_MAX) fail(Alert::DecodeError, Error::CoreBadMessage);
    const HandshakeInput received = std::exchange(handle_.handshakeInput, {});
    // The transcript holds a client's own hello, and nothing on a server.
    handle_.loadFallbackMessages(state_->transcript.messages(), received.held());
    return Error::Tls13Fallback;
}

void tls13ProtocolProcessor::endHandshake(Stage stage) {
    stage_ = stage;
    if (state_) {
        history_.setHandshake(state_->transcript.messages());
        handle_.tls13Choices.group = state_->keyExchange.getNamedGroup();
        state_.reset();
    }
    if (stage == Stage::Failed) {
        handle_.markFailed();
    } else {
        handle_.handshake.reset();
    }
}

Bytes tls13ProtocolProcessor::getAllHSTraffic() const {
    if (stage_ == Stage::Handshaking && state_) return toBytes(state_->transcript.messages());
    return history_.getAllHSTraffic();
}

}  // namespace zel
