/*
 * Turns the application's calls into calls on the protocol processor and, in most of them, rewords
 * an event as WouldBlock where events are not wanted. Receive and Peek share pendingAppData_, a
 * view of decrypted bytes not yet taken: the processor is asked for more only when it is empty,
 * and the record is released once Receive has taken the last byte. A handshake that ends in
 * Tls13Fallback carries on in the protocol object that takes over.
 */
#include "tls13/tls13_protocol.h"

#include "common/trace.h"

namespace zel {
namespace {

/// An application that has not asked for events is only told that the call would block.
Result eventOrWouldBlock(Result result, bool eventsWanted) {
    return result.isEvent() && !eventsWanted ? Error::WouldBlock : result;
}

constexpr auto kRequest = tls13ProtocolProcessor::Operation::Request;

}  // namespace

Result TLSV13Protocol::Handshake(HandshakeKind how) {
    ZEL_TRACE_FUNCTION(handle.isServer ? "TLSV13Protocol::Handshake(how) as server"
                                       : "TLSV13Protocol::Handshake(how) as client");
    // Refused before the handle or the processor is touched.
    if (how == HandshakeKind::ClientWithV2Hello) {
        ZEL_TRACE_ERROR("UNKNOWN_ERROR set: unknown handshake type.");
        return Error::Unknown;
    }
    handle.setHandshakeKind(how);
    const Result result = protocolProcessor_.handshake();
    // The other protocol's result is returned as it is, without eventOrWouldBlock.
    if (result == Error::Tls13Fallback) return fallBack().Handshake(how);
    return eventOrWouldBlock(result, handle.environment().d_useIoEventsHandshake);
}

Result TLSV13Protocol::Handshake() {
    ZEL_TRACE_FUNCTION("TLSV13Protocol::Handshake()");
    const Result result = protocolProcessor_.handshake();
    if (result == Error::Tls13Fallback) return fallBack().Handshake();
    return eventOrWouldBlock(result, handle.environment().d_useIoEventsHandshake);
}

SSLProtocol& TLSV13Protocol::fallBack() {
    ProtocolMask earlier = handle.enabledProtocols;
    // Cleared in a copy, so this function does not itself change handle.enabledProtocols. The
    // reset comes before handle.protocol(), whose result the handshake goes on with.
    earlier.clear(Protocol::Tls13);
    handle.protocolManager->resetInitialProtocol(earlier);
    return handle.protocol();
}

Result TLSV13Protocol::Close() {
    ZEL_TRACE_FUNCTION("TLSV13Protocol::Close()");
    return eventOrWouldBlock(protocolProcessor_.settle(kRequest, [this] { return protocolProcessor_.close(); }),
                             handle.environment().d_useIoEvents);
}

Transfer TLSV13Protocol::Receive(MutableByteView buffer) {
    ZEL_TRACE_FUNCTION("TLSV13Protocol::Receive()");
    const Transfer copied = copyPending(buffer, buffer);
    if (copied.count != 0) {
        pendingAppData_ = pendingAppData_.subspan(copied.count);
        // A 3000-byte record read with a 2000-byte buffer leaves 1000 pending, so the record is
        // still held; the next such call takes them and releases it. Releasing sooner would give
        // up bytes that pendingAppData_ still views.
        if (pendingAppData_.empty()) protocolProcessor_.getRecordProcessor().release();
    }
    return copied;
}

Transfer TLSV13Protocol::Peek(MutableByteView buffer) {
    ZEL_TRACE_FUNCTION("TLSV13Protocol::Peek()");
    // No destination is offered: Peek consumes nothing, so the pending view must not point into
    // the caller's buffer.
    return copyPending(buffer, {});
}

Transfer TLSV13Protocol::copyPending(MutableByteView buffer, MutableByteView destination) {
    if (pendingAppData_.empty()) {
        ZEL_TRY(eventOrWouldBlock(protocolProcessor_.receive(pendingAppData_, destination),
                                  handle.environment().d_useIoEvents));
    }
    const size_t count = std::min(buffer.size(), pendingAppData_.size());
    // Equal addresses mean that the data was opened straight into the caller's buffer and is
    // already in place.
    if (pendingAppData_.data() != buffer.data()) std::copy_n(pendingAppData_.begin(), count, buffer.begin());
    return count;
}

Transfer TLSV13Protocol::Send(ByteView data) {
    ZEL_TRACE_FUNCTION("TLSV13Protocol::Send()");
    const bool events = handle.environment().d_useIoEvents;
    // Only with events is the size bounded here; otherwise longer data goes on to the processor.
    if (events && data.size() > kMaxPlaintextLength) return Error::InvalidBufferSize;
    Transfer sent = protocolProcessor_.settle(kRequest, [&] { return protocolProcessor_.send(data); });
    // The count is kept beside the reworded result.
    sent.result = eventOrWouldBlock(sent.result, events);
    return sent;
}

Result TLSV13Protocol::KeyUpdate() {
    ZEL_TRACE_FUNCTION("TLSV13Protocol::KeyUpdate()");
    return eventOrWouldBlock(protocolProcessor_.settle(kRequest, [this] { return protocolProcessor_.keyUpdate(); }),
                             handle.environment().d_useIoEventsHandshake);
}

Result TLSV13Protocol::SendTicket() {
    ZEL_TRACE_FUNCTION("TLSV13Protocol::SendTicket()");
    return protocolProcessor_.settle(kRequest, [this] { return protocolProcessor_.sendTicket(); });
}

Result TLSV13Protocol::SendPostHskCertificateRequest() {
    ZEL_TRACE_FUNCTION("TLSV13Protocol::SendPostHskCertificateRequest()");
    return protocolProcessor_.settle(kRequest, [this] { return protocolProcessor_.sendPostHskCertificateRequest(); });
}

}  // namespace zel
