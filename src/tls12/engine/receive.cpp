// The receive loop of a stream connection: reads records, joins handshake messages and sends the flights that they call
// for. A handshake call and a read differ only in when the loop ends.

#include "common/trace.h"
#include "tls12/engine/message_order.h"
#include "tls12/engine/protocol.h"
#include "tls12/engine/short_record.h"
#include "tls12/engine/stream_state.h"
#include "tls12/keys/handshake_keys.h"
#include "wire/dissector_exception.h"
#include "wire/tls12/record.h"

namespace zel {
namespace {

bool isKnown(ContentType type) {
    return type >= ContentType::ChangeCipherSpec && type <= ContentType::ApplicationData;
}

/// A message that arrives in one record is let through whatever its size, except with I/O events.
bool exceedsMessageLimit(const SSLHandle& handle) {
    const HandshakeInput& input = handle.handshakeInput;
    return input.nextLength().value_or(0) > handle.environment().d_maxSslMessageSize &&
           (!input.hasMessage() || handle.isUsingNonBlockingHandshakes());
}

/// Only I/O-event handshakes report a wait inside a handshake record; for the others any interruption is an I/O error.
Result handshakeReadFailure(const SSLHandle& handle, Result failure) {
    if (failure == Error::WantRead && handle.isUsingNonBlockingHandshakes()) return failure;
    ZEL_TRACE_INFO(handle.handshakeInput.empty() ? "Length for reading handshake message was not correct"
                                                 : "Length for reading handshake message was negative or zero");
    return Error::Io;
}

/// What a read expects (the plaintext that is left, or the length of the record that is announced), what it has room
/// for and what is left.
void traceRead(size_t expected, size_t room, size_t left) {
    ZEL_TRACE_INFO("blen:rlen:len ", expected, ':', room, ':', left);
}

/// With I/O events the records of a message are joined as they come, however short.
bool joinsAnyFragments(const SSLHandle& handle) {
    return handle.isUsingNonBlockingHandshakes() && handle.ssl_State != ConnectionState::Connect;
}

/// Then a message that the records so far leave short is remarked on before the next record is read, as the decoder's
/// complaint that it would make and the name of its code.
[[gnu::always_inline]] inline void noteIncompleteMessage(const SSLHandle& handle) {
    if (!tracing(kTraceInfo | kTraceError)) [[likely]]
        return;
    const HandshakeInput& input = handle.handshakeInput;
    if (input.empty() || input.hasMessage() || !joinsAnyFragments(handle)) return;
    cms_traceException(zelsslDissectorException(DissectorError::NeedMore, "more data is required"));
    ZEL_TRACE_INFO("ZELSSLPROTOCOLDISSECTOR_ERROR_NEEDMORE");
}

bool takesV2Records(const SSLHandle& handle) {
    const ZELSSLConnSettings& settings = handle.settings();
    if (!handle.isServer) return settings.d_protocolMask.has(Protocol::Ssl2);
    if (!settings.d_sslv2HelloServerEnable && settings.d_protocolMask == ProtocolMask::of(Protocol::Ssl2))
        ZEL_TRACE_INFO("Only SSLv2 Enabled and ZEL_SSLV2HELLO_SERVER_ENALBE set to false");
    return settings.d_sslv2HelloServerEnable;
}

/// Marks the connection as having a thread in its receive loop.
class ReceivingScope {
public:
    explicit ReceivingScope(StreamState& stream) : stream_(stream) { stream_.receiving = true; }
    ~ReceivingScope() { stream_.receiving = false; }
    ReceivingScope(const ReceivingScope&) = delete;
    ReceivingScope& operator=(const ReceivingScope&) = delete;

private:
    StreamState& stream_;
};

}  // namespace

Result SSLV3Protocol::ReceiveHandshake() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::Receive");
    if (!handle.failed && handle.transport.writeBlocked()) ZEL_TRY(stream().flight.send());
    return receiveLoop(Goal::Connected, {});
}

Transfer SSLV3Protocol::Receive(MutableByteView buffer) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::Receive");
    if (tracing(kTraceInfo)) [[unlikely]] {
        ZEL_TRACE_INFO("rlen ", buffer.size());
        // Plaintext that an earlier read left is taken without the transport, but traced as any read.
        if (const size_t buffered = pendingBytes(); buffered != 0) traceRead(buffered, buffer.size(), buffered);
    }
    ZEL_TRY(receiveLoop(Goal::Data, buffer));
    if (stream().ssl2) return stream().ssl2->SSLV2_Read(buffer);
    return stream().reader.take(buffer);
}

Transfer SSLV3Protocol::Peek(MutableByteView buffer) {
    ZEL_TRY(receiveLoop(Goal::Data, {}));
    const size_t count = std::min(buffer.size(), pendingBytes());
    std::copy_n(stream().reader.plaintext().begin(), count, buffer.begin());
    return count;
}

size_t SSLV3Protocol::pendingBytes() const {
    const RecordReader& reader = stream().reader;
    return reader.header().contentType == ContentType::ApplicationData ? reader.plaintext().size() : 0;
}

Result SSLV3Protocol::receiveLoop(Goal goal, MutableByteView destination) {
    StreamState& state = stream();
    if (goal == Goal::Data && handle.ssl_State == ConnectionState::Connect && !state.outputFragments.empty())
        return Error::WantWrite;
    // A writer can get here, and then leaves the peer's answer to the reader.
    if (state.receiving) {
        ZEL_TRY(state.flight.send());
        return Error::WantRead;
    }

    const ReceivingScope scope(state);
    Result result;
    try {
        while (result.ok()) {
            if (handle.failed) return Error::InvalidState;
            // Nothing may fail between reading data and taking it: it may lie in this call's buffer already.
            if (goal == Goal::Data && pendingBytes() != 0) return {};
            if (state.flight.isReadyToSend()) ZEL_TRY(state.flight.send());
            if (handle.ssl_State == ConnectionState::Connect && (goal == Goal::Connected || state.ssl2)) return {};
            result = current().receiveStep(goal, destination);
        }
        // The transport keeps its place, so the application may try again after its failures too.
        if (result.isRetry() || result == Error::Io) return result;
    } catch (...) {
        result = currentExceptionToError(CatchFrame::Exported);
    }
    handle.markFailed();
    return result;
}

/// Takes the next whole handshake message, or else the next record.
Result SSLV3Protocol::receiveStep(Goal goal, MutableByteView destination) {
    if (exceedsMessageLimit(handle)) {
        ZEL_TRACE_ERROR("Length for reading handshake message was greater than application limit");
        throw ZELSSLException(Error::Io, "Error occurred reading handshake message");
    }
    if (handle.handshakeInput.hasMessage()) return StateMachine();

    const Result header = stream().reader.readHeader();
    if (!handle.handshakeInput.empty()) return header.ok() ? ReadHskMsg() : handshakeReadFailure(handle, header);
    if (header == Error::BadMessage)
        return takesV2Records(handle) ? ReceiveV2() : refuse(Alert::UnexpectedMessage, header);
    ZEL_TRY(header);
    if (stream().reader.header().length == 0) return Error::BadMessage;

    switch (stream().reader.header().contentType) {
        case ContentType::Handshake: return ReadHskMsg();
        case ContentType::Alert: return ProcessAlertMsg();
        case ContentType::ChangeCipherSpec:
            if (phaseOf(handle.ssl_State) == ConnectionState::ChangeCipherSpecPending) {
                const Result taken = RcvChangeCipherSpec();
                if (taken.failed() && !taken.isRetry()) ZEL_TRACE_ERROR("RcvChangeCipherSpec bad return.");
                return taken;
            }
            break;
        case ContentType::ApplicationData:
            if (handle.ssl_State < ConnectionState::Connect) break;
            // A handshake call has nowhere to put it, and leaves the record to the next read.
            return goal == Goal::Data ? SSL_Read(destination) : Error::WantRead;
        default: break;
    }
    return refuseRecord();
}

Result SSLV3Protocol::refuseRecord() {
    const RecordHeader header = stream().reader.header();
    const uint8_t minor = header.version.minor;
    const bool isTls = minor >= traitsOf(Protocol::Tls10).wire.minor && minor <= traitsOf(Protocol::Tls12).wire.minor;
    if (isKnown(header.contentType) || !isTls)
        fail(Alert::UnexpectedMessage, Error::BadMessage, whyUnexpected(handle, header.contentType));

    if (const Result read = ReadMsg(); read.failed()) {
        ZEL_TRACE_INFO("Error occured reading unknown ssl message");
        return read;
    }
    fail(Alert::UnexpectedMessage, Error::BadMessage, "RFC 5246 SSL_Unexpected_Message");
}

/// Reads the body of the record whose header is in, and tells the peer if it is refused.
Result SSLV3Protocol::ReadMsg(MutableByteView destination) {
    RecordReader& reader = stream().reader;
    const Result read = catchToResult([&] { return reader.readBody(destination); });
    if (const std::optional<Alert> alert = reader.takeOwedAlert())
        static_cast<void>(SendAlert(AlertLevel::Fatal, *alert));
    // Some callers report this as an I/O error, after which the application could otherwise go on.
    if (reader.hasRefused()) handle.markFailed();
    if (read == Error::EmptyDataSegment && handle.isUsingNonBlockingHandshakes())
        ZEL_TRACE_INFO("A maybe valid empty Data segment read!!.");
    return read;
}

Result SSLV3Protocol::SSL_Read(MutableByteView destination) {
    if (tracing(kTraceInfo)) [[unlikely]]
        traceRead(stream().reader.header().length, destination.size(), 0);
    const Result read = ReadMsg(destination);
    if (read == Error::EmptyDataSegment) {
        ZEL_TRACE_INFO("A valid empty Data segment read!!.");
        ZEL_TRACE_INFO(handle.ssl_State == ConnectionState::ConnectedNegotiate ? "SSL_EMPTY_DATA_SEGMENT, " : "",
                       "Read next message!");
        return {};
    }
    if (read.failed()) {
        ZEL_TRACE_INFO(read == Error::WouldBlock ? "Performing non-blocking read"
                                                 : "Read V3 Message returned negative number of bytes");
    } else if (handle.renegotiating) {
        ZEL_TRACE_INFO(nameOf(handle.ssl_State), " processing Application_Data_Content");
    }
    return read;
}

Result SSLV3Protocol::ReadHskMsg() {
    ZEL_TRACE_FUNCTION("ReadHskMsg");
    RecordReader& reader = stream().reader;
    if (const Result read = ReadMsg(); read.failed()) return handshakeReadFailure(handle, read);
    // This also keeps a change of keys out of the middle of a message.
    if (reader.header().contentType != ContentType::Handshake)
        fail(Alert::HandshakeFailure, Error::BadMessage, "handshake continuity error");

    const ByteView fragment = reader.plaintext();
    if (handle.handshakeInput.empty() && fragment.size() < kHandshakeHeaderLength && !joinsAnyFragments(handle)) {
        ZEL_TRACE_ERROR("Length for reading handshake message was less than 4");
        throw ZELSSLException(Error::BadMessage, "Error occurred reading handshake message");
    }
    handle.handshakeInput.add(fragment);
    reader.consume(fragment.size());
    noteIncompleteMessage(handle);
    return {};
}

/// Takes the first message of the input. Only what a stream adds to `handleMessage` is here: renegotiation.
Result SSLV3Protocol::StateMachine() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::StateMachine");
    HandshakeInput& input = handle.handshakeInput;
    const ByteView message = input.front();
    const HandshakeType type{message.front()};
    const ByteView body = message.subspan(kHandshakeHeaderLength);
    const bool connected = handle.ssl_State == ConnectionState::Connect;

    Result result;
    if (!handle.isServer && type == HandshakeType::HelloRequest &&
        (connected || phaseOf(handle.ssl_State) == ConnectionState::Negotiate)) {
        result = RcvHelloRequest();
    } else {
        if (handle.isServer && type == HandshakeType::ClientHello) {
            if (connected) acceptRenegotiation(body);
            if (input.size() != message.size() && !handle.isUsingNonBlockingHandshakes()) {
                ZEL_TRACE_INFO("Client hello has wrong length.");
                return Error::BadPeer;
            }
        }
        result = handleMessage(type, body);
    }
    if (result.isEvent()) return result;
    input.pop();
    noteIncompleteMessage(handle);
    // No code of a handler's may pass for an interruption of the transport.
    if (result.failed()) handle.markFailed();
    return result;
}

Result SSLV3Protocol::RcvChangeCipherSpec() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::RcvChangeCipherSpec");
    if (const Result read = ReadMsg(); read.failed()) {
        if (read == Error::WantRead && handle.isUsingNonBlockingHandshakes()) return read;
        ZEL_TRACE_INFO("Length for reading change cipher spec was not correct");
        return read == Error::SocketClosed ? read : Error::Io;
    }
    takeRecordAs<zelsslProtocolDissector::SSLV3ChangeCipherSpec>(*this, stream().reader);
    stream().reader.changeCipherSpec(pendingReadProtection(handle), handle.handshake->agreed.pendingCompression);
    ChangeState(ConnectionState::FinishedPending);
    return {};
}

}  // namespace zel
