/*
 * Keeps a socket's waiting state in step with what the engine answers, and resumes waiting work
 * from it. An answer that is an event is stored in `d_state` by the settling functions; a later
 * call tests that state with the `awaits` predicates and goes on through `continueHandshake` or
 * `continueOperation`, which run the engine again and settle its new answer the same way.
 */
#include "api/socket_events.h"

#include "api/call_frame.h"
#include "api/socket_guards.h"
#include "connection/ssl_handle.h"

namespace zel {
namespace {

struct HandshakeEvent {
    Error code;
    SocketState state;
    const char* name;
};

// Read in both directions: from code to state when an event is noted, and from state to name when
// the handshake goes on. A state that lets a caller into `continueHandshake` needs a row here,
// because the search there expects to find one.
constexpr HandshakeEvent kHandshakeEvents[] = {
    {Error::WantRead, SocketState::HandshakeWantsRead, "IO"},
    {Error::WantWrite, SocketState::HandshakeWantsWrite, "IO"},
    {Error::WantValidate, SocketState::HandshakeWantsValidation, "Validate"},
    {Error::WantHandshake, SocketState::HandshakeWantsCall, "Handshake"},
};

// Sending no data finishes what is still queued. The writer slot is taken here, so the caller may
// hold the socket's guard but not that slot.
Result flushOperation(ZELSSLSocHandle& socket, SSLProtocol& protocol) {
    const ZELSSLSOCWriteLocker guard(socket);
    return protocol.Send({}).result;
}

// Bytes already pending answer the question without asking the engine. Otherwise a peek makes it
// read but leaves the data for the application, and one byte is enough since only the result is
// used.
Result readOperationAnswer(ZELSSLSocHandle& socket, SSLProtocol& protocol) {
    const ZELSSLSOCReadLocker guard(socket);
    uint8_t scratch[1];
    return protocol.pendingBytes() != 0 ? Result() : protocol.Peek(scratch).result;
}

}  // namespace

bool isUsable(const std::shared_ptr<SSLHandle>& connection) {
    return connection && !connection->failed;
}

int reportEvent(Result event) {
    ZEL_TRACE_ERROR("ZELSSLIOEventException(", event.code(), "), in ", __FILE__, '[', __LINE__, ']');
    return old2newerr(event);
}

bool awaitsHandshakeIo(SocketState state) {
    return state == SocketState::HandshakeWantsRead || state == SocketState::HandshakeWantsWrite;
}

bool awaitsValidation(SocketState state) {
    return state == SocketState::HandshakeWantsValidation || state == SocketState::HandshakeWantsCall;
}

bool awaitsOperationIo(SocketState state) {
    return state == SocketState::OperationWantsRead || state == SocketState::OperationWantsWrite;
}

int noteHandshakeEvent(ZELSSLSocHandle& socket, Result result) {
    for (const HandshakeEvent& event : kHandshakeEvents) {
        if (result != event.code) continue;
        socket.d_state = event.state;
        return reportEvent(result);
    }
    // A result outside the table, success included, leaves the state alone.
    return old2newerr(result);
}

int settleHandshake(ZELSSLSocHandle& socket, SSLHandle& connection, Result result) {
    if (result.ok()) {
        socket.d_state = SocketState::Started;
        return ZEL_OK;
    }
    // The failed connection stays in its slot, but `isUsable` refuses it from now on.
    if (!result.isRetry()) connection.markFailed();
    return noteHandshakeEvent(socket, result);
}

int settleOperation(ZELSSLSocHandle& socket, Result result) {
    if (result.ok()) socket.d_state = SocketState::Started;
    if (result == Error::WantRead) socket.d_state = SocketState::OperationWantsRead;
    if (result == Error::WantWrite) socket.d_state = SocketState::OperationWantsWrite;
    return old2newerr(result);
}

int continueHandshake(ZELSSLSocHandle& socket) {
    const char* name = std::ranges::find(kHandshakeEvents, socket.d_state, &HandshakeEvent::state)->name;
    ZEL_TRACE_INFO(name, " Event continue");
    const std::shared_ptr<SSLHandle> connection = socket.d_sslHandle.hold();
    if (!connection) ZEL_TRACE_INFO(name, " Event continue with bad state - state destroyed elsewhere");
    if (!isUsable(connection)) return ZEL_INVALID_STATE;

    const ZELSSLSOCReadLocker reader(socket);
    const ZELSSLSOCWriteLocker writer(socket);
    // An exception becomes a result too, so that it passes through `settleHandshake` like any
    // other failure.
    const Result result = catchToResult([&] { return connection->protocol().Handshake(); }, CatchFrame::Exported);
    return settleHandshake(socket, *connection, result);
}

int continueOperation(ZELSSLSocHandle& socket) {
    ZEL_TRACE_INFO("IO Event continue");
    const std::shared_ptr<SSLHandle> connection = socket.d_sslHandle.hold();
    if (!isUsable(connection)) return ZEL_INVALID_STATE;

    const auto step = socket.d_state == SocketState::OperationWantsWrite ? flushOperation : readOperationAnswer;
    return settleOperation(socket,
                           catchToResult([&] { return step(socket, connection->protocol()); }, CatchFrame::Exported));
}

}  // namespace zel
