// What tls13ProtocolProcessor does once the handshake is complete.

#include "common/trace.h"
#include "tls13/handshake/certificate_request.h"
#include "tls13/handshake/new_session_ticket.h"
#include "tls13/handshake/protocol_processor.h"
#include "tls13/handshake/sequencer.h"

namespace zel {

using namespace zelsslTLS13;

Result tls13ProtocolProcessor::checkConnected(const char* operation) const {
    if (stage_ == Stage::Connected) return {};
    ZEL_TRACE_ERROR(operation,
                    stage_ == Stage::Failed ? " not allowed after a failure" : " not allowed during handshake");
    return Error::InvalidState;
}

Result tls13ProtocolProcessor::checkWritable(const char* operation) const {
    ZEL_TRY(checkConnected(operation));
    if (!alerts_.isAlertSent() && !alerts_.isAlertReceived()) return {};
    ZEL_TRACE_ERROR("sending not allowed after alert");
    return Error::InvalidState;
}

Result tls13ProtocolProcessor::receive(ByteView& data, MutableByteView destination) {
    ZEL_TRACE_FUNCTION("tls13ProtocolProcessor::receive");
    ZEL_TRY(checkConnected("receive"));
    readEventPending_ = false;
    if (alerts_.isAlertReceived()) return alerts_.getError();
    return settle(Operation::Receive, [&] { return readApplicationData(data, destination); });
}

// The reader leaves the alert to a writer that is at work, and does not wait for a blocked transport.
Result tls13ProtocolProcessor::sendAlertFromReader() {
    static_cast<void>(records_.flushFromReader());
    return alertToError();
}

// Of all that can go wrong after the handshake, only a record that fails authentication and a client's unacceptable
// certificate have statuses of their own.
Result tls13ProtocolProcessor::alertToError() const {
    const Result error = alerts_.getError();
    if (error == Error::Crypto) return error;
    if (!handle_.isServer || (error != Error::CoreNoCertificate && error != Error::CoreBadCert)) {
        return Error::CoreBadMessage;
    }
    ZEL_TRACE_ERROR("PostHandshake certificate receive ended with negative return code:", error.code());
    return Error::BadCert;
}

Result tls13ProtocolProcessor::readApplicationData(ByteView& data, MutableByteView destination) {
    while (true) {
        tls13Plaintext record;
        const Result read = readRecord(record, destination);
        if (exchangeSettled()) readEventPending_ = false;
        ZEL_TRY(read);
        // Data may cut neither into a message nor into a client's authentication (RFC 8446 sections 5.1 and 4.6.2).
        if (record.type == ContentType::ApplicationData && flight_.isIncomingEmpty() && !state_) {
            data = record.content;
            if (!data.empty()) return {};
            records_.release();
            continue;
        }
        // It stays set if what follows throws.
        readEventPending_ = true;
        ZEL_TRY(flight_.accumulate(record));
        for (; flight_.hasMessage(); flight_.pop_front()) {
            try {
                takePostHandshakeMessage(flight_.front());
            } catch (const zelsslDissectorException& exception) {
                // The message is whole, so a body that does not decode is malformed (RFC 8446 section 4).
                cms_traceException(exception);
                fail(Alert::DecodeError, Error::CoreBadMessage);
            }
        }
    }
}

// Nothing of a message, an authentication or an answer is left over.
bool tls13ProtocolProcessor::exchangeSettled() const {
    return !state_ && flight_.isIncomingEmpty() && !records_.owesFlush();
}

void tls13ProtocolProcessor::takePostHandshakeMessage(tls13Message message) {
    history_.addPostHandshake(message.bytes);
    const HandshakeType type = message.type();
    const bool mayAuthenticate = handle_.settings().d_postHandshakeAuthEnable;
    const HandshakeType opening = handle_.isServer ? HandshakeType::Certificate : HandshakeType::CertificateRequest;

    if (state_) {
        continueAuthentication(message);
    } else if (type == opening && mayAuthenticate) {
        beginAuthentication(message);
    } else if (type == HandshakeType::NewSessionTicket && !handle_.isServer) {
        tls13NewSessionTicket(*this).decode(message);
    } else if (type == HandshakeType::KeyUpdate) {
        flight_.requireRecordBoundary();
        const KeyUpdateRequest request = decodeWire<TLSV13KeyUpdate>(message.body()).request_update;
        if (request > KeyUpdateRequest::Requested) fail(Alert::IllegalParameter, Error::CoreBadMessage);
        // Nothing follows our close_notify, not even an answer.
        records_.acceptKeyUpdate(alerts_.isAlertSent() ? KeyUpdateRequest::NotRequested : request);
    } else {
        fail(Alert::UnexpectedMessage, Error::CoreBadMessage);
    }
}

// Each exchange hashes the handshake, its own request, and its own messages (RFC 8446 section 4.4).
void tls13ProtocolProcessor::beginAuthentication(tls13Message first) {
    Bytes transcript = history_.handshake();
    if (handle_.isServer) append(transcript, takeCertificateRequest(first));
    state_ = std::make_unique<tls13HandshakeState>(
        crypto_.factory(), handle_.isServer ? Expecting::Certificate : Expecting::CertificateOrRequest);
    state_->transcript.startFrom(std::move(transcript));
    continueAuthentication(first);
}

void tls13ProtocolProcessor::continueAuthentication(tls13Message message) {
    // Nothing is put off after the handshake, so the step either succeeds or fails.
    Result result;
    try {
        result = tls13Sequencer(*this).execute(message);
    } catch (const ZELSSLException& exception) {
        result = Result::fromCode(exception.getError());
        if (result == Error::Tls13Alert) throw;
        cms_traceException(exception);
    }
    // The peer learns of a failure that raised no alert of its own.
    if (!result.ok()) fail(Alert::UnexpectedMessage, result);
    if (state_->expecting == Expecting::Nothing) state_.reset();
}

size_t tls13ProtocolProcessor::openCertificateRequests() {
    const auto lock = lockSession();
    const CertificateChoice* choice = handle_.socket.certificateChoiceIfAny();
    return choice ? choice->d_certRequests.size() : 0;
}

// Gives the open request that a client's Certificate answers, and closes it.
Bytes tls13ProtocolProcessor::takeCertificateRequest(tls13Message certificate) {
    // Both kinds of message start with their certificate_request_context.
    const auto contextOf = [](ByteView message) { return zelsslData(tls13Message{message}.body()).readVector(1); };
    const auto lock = lockSession();
    CertificateChoice* const choice = handle_.socket.certificateChoiceIfAny();
    if (!choice || choice->d_certRequests.empty()) fail(Alert::UnexpectedMessage, Error::CoreBadMessage);
    std::vector<Bytes>& requests = choice->d_certRequests;
    const auto found = std::ranges::find_if(
        requests, [&](const Bytes& request) { return sameBytes(contextOf(request), contextOf(certificate.bytes)); });
    if (found == requests.end()) fail(Alert::IllegalParameter, Error::CoreBadMessage);
    Bytes request = std::move(*found);
    requests.erase(found);
    return request;
}

Transfer tls13ProtocolProcessor::send(ByteView data) {
    ZEL_TRACE_FUNCTION("tls13ProtocolProcessor::send");
    // Without data it only finishes what is queued, which may be close_notify.
    ZEL_TRY(data.empty() ? checkConnected("send") : checkWritable("send"));
    const Transfer sent = records_.write(data);
    // Without I/O events this would read as would-block, and the application would write the data again.
    if (sent.result.failed() || !readEventPending_ || !handle_.environment().d_useIoEvents) return sent;
    ZEL_TRACE_ERROR("d_readEventPending");
    // A write without data reports it, as after one that blocked.
    records_.holdAccepted(sent.count);
    return Error::WantRead;
}

Result tls13ProtocolProcessor::close() {
    ZEL_TRACE_FUNCTION("tls13ProtocolProcessor::close");
    ZEL_TRY(checkConnected("close"));
    alerts_.queue(AlertLevel::Warning, Alert::CloseNotify);
    return records_.flush();
}

Result tls13ProtocolProcessor::keyUpdate() {
    ZEL_TRACE_FUNCTION("tls13ProtocolProcessor::keyUpdate");
    ZEL_TRY(checkWritable("keyUpdate"));
    records_.requestKeyUpdate();
    return records_.flush();
}

Result tls13ProtocolProcessor::sendTicket() {
    ZEL_TRACE_FUNCTION("tls13ProtocolProcessor::sendTicket");
    ZEL_TRY(checkWritable("sendTicket"));
    if (const auto message = tls13NewSessionTicket(*this).encode()) sendPostHandshake(*message);
    return records_.flush();
}

Result tls13ProtocolProcessor::sendPostHskCertificateRequest() {
    ZEL_TRACE_FUNCTION("tls13ProtocolProcessor::sendPostHskCertificateRequest");
    ZEL_TRY(checkWritable("sendPostHskCertificateRequest"));
    const Bytes request = tls13CertificateRequest(*this).encode();
    {
        const auto lock = lockSession();
        handle_.socket.certificateChoice().d_certRequests.push_back(request);
    }
    sendPostHandshake(request);
    return records_.flush();
}

void tls13ProtocolProcessor::sendPostHandshake(ByteView message) {
    history_.addPostHandshake(message);
    records_.queuedWrite(ContentType::Handshake, message);
}

}  // namespace zel
