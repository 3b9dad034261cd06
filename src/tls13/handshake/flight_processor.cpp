/*
 * Turns incoming records into whole handshake messages, and own messages into records. Fragments
 * gather in an input buffer that belongs to the handle, so a half-read message outlasts this
 * object, and a message is looked at with `front` before `pop_front` removes it. Own messages
 * enter the transcript and the pending flight together and reach the record layer when the flight
 * is queued. Records are protected at that moment, so a flight has to be queued before the write
 * keys change.
 */
#include "tls13/handshake/flight_processor.h"

#include "common/trace.h"
#include "tls13/handshake/protocol_processor.h"

namespace zel {

using zelsslProtocolDissector::SSLV3ChangeCipherSpec;

tls13FlightProcessor::tls13FlightProcessor(tls13ProtocolProcessor& protocol)
    : protocol_(protocol), input_(protocol.handle().handshakeInput) {}

Result tls13FlightProcessor::receive() {
    ZEL_TRACE_FUNCTION("tls13FlightProcessor::receive");
    try {
        // Nothing is read while a whole message still waits, as when one record held several. An
        // early return keeps the fragments, and the next call continues with them.
        while (!input_.hasMessage()) {
            tls13Plaintext record;
            ZEL_TRY(protocol_.readRecord(record));
            ZEL_TRY(accumulate(record));
        }
        return {};
    } catch (const zelsslDissectorException& exception) {
        cms_traceException(exception);
        // Only malformed data becomes an alert. Other dissector errors go on to the caller
        // unchanged.
        if (exception.error() != DissectorError::Malformed) throw;
        protocol_.fail(Alert::DecodeError, Error::CoreBadMessage);
    }
}

Result tls13FlightProcessor::accumulate(const tls13Plaintext& record) {
    ZEL_TRACE_FUNCTION("tls13FlightProcessor::accumulate");
    Result result;
    if (record.type == ContentType::Handshake) {
        addFragment(record.content);
    } else if (record.type == ContentType::Alert && input_.empty()) {
        result = protocol_.getAlertProcessor().decode(record.content);
    } else if (record.type == ContentType::ChangeCipherSpec && input_.empty()) {
        dropChangeCipherSpec(record.content);
    } else {
        protocol_.fail(Alert::UnexpectedMessage, Error::CoreBadMessage);
    }
    // The branches above work on views of the record's content, so it is released only after they
    // are done.
    protocol_.getRecordProcessor().release();
    return result;
}

void tls13FlightProcessor::addFragment(ByteView fragment) {
    // The limit is tested when a fragment joins a waiting part. With a limit of 100 and 60 bytes
    // waiting, 40 more pass and 41 fail.
    if (!input_.empty() && input_.size() + fragment.size() > protocol_.handle().environment().d_maxSslMessageSize) {
        ZEL_TRACE_ERROR("Length for reading message was greater than application limit");
        protocol_.fail(Alert::DecodeError, Error::CoreBadMessage);
    }
    input_.add(fragment);
    if (!input_.hasMessage()) ZEL_TRACE_INFO("ZELSSLPROTOCOLDISSECTOR_ERROR_NEEDMORE");
}

void tls13FlightProcessor::dropChangeCipherSpec(ByteView fragment) {
    const bool wellFormed = fragment.size() == 1 && fragment[0] == SSLV3ChangeCipherSpec::kValue;
    // Once application keys are in use for reading, even a well-formed ChangeCipherSpec is an
    // error.
    if (!wellFormed || protocol_.getCryptoProcessor().readState().phase() == KeyPhase::Application) {
        protocol_.fail(Alert::UnexpectedMessage, Error::CoreBadMessage);
    }
    ZEL_TRACE_INFO("ignored SSLV3ContentType::change_cipher_spec message");
}

bool tls13FlightProcessor::hasMessage() const {
    return input_.hasMessage();
}

bool tls13FlightProcessor::isIncomingEmpty() const {
    return input_.empty();
}

tls13Message tls13FlightProcessor::front() const {
    return {input_.front()};
}

void tls13FlightProcessor::pop_front() {
    ZEL_TRACE_FUNCTION("tls13FlightProcessor::pop_front");
    input_.pop();
}

void tls13FlightProcessor::requireRecordBoundary() {
    // Needs a whole message in the buffer. If 40 bytes wait and the first message takes 36, the
    // other four would straddle the key change, so this fails.
    if (input_.size() != input_.front().size()) protocol_.fail(Alert::UnexpectedMessage, Error::CoreBadMessage);
}

void tls13FlightProcessor::push_back(ByteView message) {
    ZEL_TRACE_FUNCTION("tls13FlightProcessor::push_back");
    tls13HandshakeState& state = protocol_.state();
    // The transcript must see own messages in the order in which they are sent, so both additions
    // belong together.
    state.transcript.add(message);
    append(state.outgoing, message);
}

void tls13FlightProcessor::queuedSend() {
    ZEL_TRACE_FUNCTION("tls13FlightProcessor::queuedSend");
    Bytes& outgoing = protocol_.state().outgoing;
    protocol_.getRecordProcessor().queuedWrite(ContentType::Handshake, outgoing);
    outgoing.clear();
}

void tls13FlightProcessor::queueChangeCipherSpec() {
    // Reading the flag also clears it, so a second call queues nothing until the flag is set
    // again.
    if (!std::exchange(protocol_.state().sendCCS, false)) return;
    ZEL_TRACE_INFO(protocol_.handle().isServer ? "server sending fake CCS" : "client sending fake CCS");
    protocol_.getRecordProcessor().queuedWrite(ContentType::ChangeCipherSpec, {&SSLV3ChangeCipherSpec::kValue, 1});
}

}  // namespace zel
