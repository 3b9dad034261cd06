// The operations that the C interface drives, apart from reading.

#include "common/trace.h"
#include "tls12/engine/protocol.h"
#include "tls12/engine/stream_state.h"
#include "tls12/keys/handshake_keys.h"

namespace zel {

// An engine may replace another in mid-handshake. The stream state is therefore made only when the
// connection has none, and a successor goes on with the same reader, writer, flight and held data.
SSLV3Protocol::SSLV3Protocol(SSLHandle& connection) : SSLProtocol(connection) {
    if (!handle.stream) handle.stream = std::make_shared<StreamState>(handle);
}

Result SSLV3Protocol::Handshake(HandshakeKind how) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::Handshake(how)");
    handle.setHandshakeKind(how);
    // After a fallback from TLS 1.3 the hello is out already.
    const bool owesHello = !handle.isServer && handle.ssl_State == ConnectionState::Initial;
    if (owesHello && how == HandshakeKind::ClientWithV2Hello) {
        ZEL_TRY(SendV2ClientHello());
        return ReceiveHandshake();
    } else {
        ZEL_TRACE_FUNCTION(handle.isServer ? "SSLV3Protocol::ServerHandshake" : "SSLV3Protocol::ClientHandshake");
        // The hello goes out from the receive loop, which sends a flight that is ready before it
        // reads. Servers, and clients whose state has left `Initial`, go straight to that loop.
        if (owesHello) ZEL_TRY(SendClientHello(true));
        return ReceiveHandshake();
    }
}

Result SSLV3Protocol::Handshake() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::Handshake");
    if (handle.speaks(Protocol::Ssl2)) {
        ZEL_TRACE_INFO("Not allowed for V2");
        return Error::Internal;
    }
    if (!handle.isUsingNonBlockingHandshakes()) {
        ZEL_TRACE_INFO("Not enabled");
        return Error::Internal;
    }
    return ReceiveHandshake();
}

Result SSLV3Protocol::ReHandshake() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::ReHandshake");
    // The `Connected...` states of a renegotiation must compare as not less than `Connect`, or a
    // renegotiation under way could not be carried on here.
    if (handle.failed || handle.ssl_State < ConnectionState::Connect) return Error::InvalidState;
    // A renegotiation that is under way is carried on, not begun again.
    if (handle.isServer) return handle.renegotiating ? Result() : SendHelloRequest();
    if (!handle.renegotiating) {
        beginRenegotiation();
        // Without its hello the renegotiation would wait for ever.
        if (const Result sent = catchToResult([this] { return SendClientHello(false); }, CatchFrame::Exported);
            sent.failed()) {
            handle.markFailed();
            return sent;
        }
    }
    return ReceiveHandshake();
}

Result SSLV3Protocol::SendHelloRequest() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SendHelloRequest");
    // Written with `WriteHskMsg` and not `SendHandshake`, which would hash it too: a HelloRequest
    // is no part of the handshake transcript.
    Result written = WriteHskMsg(HandshakeType::HelloRequest, {});
    if (written.ok()) written = stream().flight.send();
    if (written.ok() || written.isRetry()) return written;
    ZEL_TRACE_ERROR("SendHelloRequest bad return");
    return Error::BadPeer;
}

Result SSLV3Protocol::Close() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::Close");
    // Before a version is agreed, and in SSL 2, there is no close_notify to send, so closing
    // succeeds without output.
    if (!handle.agreed.version || !handle.agreed.version->atLeast(Protocol::Ssl3)) return {};
    return sendCloseNotify();
}

Transfer SSLV3Protocol::Send(ByteView data) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::Send");
    if (handle.failed) return Error::InvalidState;
    // Held fragments must leave before newer data, so SSL 2 writes directly only when none are
    // left.
    if (stream().ssl2 && handle.ssl_State == ConnectionState::Connect && stream().outputFragments.empty())
        return stream().ssl2->SSLV2_Write(data);
    // This comes before the state check because, with non-blocking handshakes, a write is accepted
    // during a first handshake.
    if (handle.environment().d_useIoEvents) return sendWithEvents(data);
    if (handle.ssl_State < ConnectionState::Connect) return Error::InvalidState;
    if (data.empty()) return Error::InvalidBufferSize;
    return stream().writer.write(data, maxFragmentLength(handle));
}

/// With I/O events a write is one record's worth and is taken even if it blocks; an empty write then completes it.
Transfer SSLV3Protocol::sendWithEvents(ByteView data) {
    StreamState& state = stream();
    if (data.size() > recordPayloadLimit()) return Error::InvalidBufferSize;

    const bool handshaking = handle.ssl_State != ConnectionState::Connect;
    // Even after the handshake, new data queues behind fragments still held, which keeps the order
    // of the writes.
    if (handle.isUsingNonBlockingHandshakes() && (handshaking || !state.outputFragments.empty())) {
        // From here the data is held, whatever the handshake returns. The caller goes on with
        // empty writes; passing the same data again would queue it twice.
        if (!data.empty()) state.outputFragments.push_back(toSecret(data));
        if (handshaking) {
            ZEL_TRY(ReceiveHandshake());
            // The handshake is complete but the data is still held: `WantWrite` asks for the empty
            // write that sends it.
            if (!data.empty()) return Error::WantWrite;
        }
        return sendHeldData();
    }
    if (handle.ssl_State < ConnectionState::Connect) return Error::InvalidState;

    if (handle.transport.writeBlocked()) {
        ZEL_TRY(handle.transport.flushInTurn());
    } else if (data.empty() && state.pendingWriteCount == 0) {
        // An empty write is valid only as the completion of an earlier one.
        return Error::InvalidBufferSize;
    }
    if (!data.empty()) {
        ZEL_TRY(state.flight.addRecord(ContentType::ApplicationData, data));
        // Set before the flush, so that it survives a blocked one. If a write of 500 bytes blocks,
        // the next empty write flushes and returns 500, and the count is 0 again.
        state.pendingWriteCount = data.size();
        ZEL_TRY(handle.transport.flushInTurn());
    }
    return std::exchange(state.pendingWriteCount, 0);
}

Transfer SSLV3Protocol::sendHeldData() {
    StreamState& state = stream();
    // The queue is emptied first; while it holds anything, `receiveLoop` answers reads on an
    // established connection with `WantWrite`.
    for (const SecretBytes& fragment : std::exchange(state.outputFragments, {})) {
        if (state.ssl2) {
            ZEL_TRY(state.ssl2->queueRecord(fragment).result);
        } else {
            ZEL_TRY(state.flight.addRecord(ContentType::ApplicationData, fragment));
        }
        state.pendingWriteCount = fragment.size();
    }
    ZEL_TRY(handle.transport.flushInTurn());
    return std::exchange(state.pendingWriteCount, 0);
}

Result SSLV3Protocol::WriteHskMsg(HandshakeType type, ByteView body) {
    ZEL_TRACE_FUNCTION("WriteHskMsg");
    return stream().flight.addMessage(type, body);
}

Result SSLV3Protocol::WriteChangeCipherSpec() {
    return stream().flight.addChangeCipherSpec(pendingWriteProtection(handle),
                                               handle.handshake->agreed.pendingCompression);
}

// `sendWithEvents` refuses anything longer, so callers with more data must split it to this size.
size_t SSLV3Protocol::recordPayloadLimit() const {
    return stream().writer.maxWriteFragment(maxFragmentLength(handle));
}

}  // namespace zel
