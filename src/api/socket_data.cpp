// Reading, peeking and writing application data.

#include "api/call_frame.h"
#include "api/socket_events.h"
#include "api/socket_guards.h"
#include "connection/ssl_handle.h"

namespace zel {
namespace {

/// Turns what the engine answered into a status and a count. A failure destroys the connection, except that one of the
/// transport may be tried again; a call that is still inside the connection keeps it alive until it leaves.
int settle(const SSLHandle& connection, Transfer transfer, int& count) {
    ZELSSLSocHandle& socket = connection.socket;
    const Result result = transfer.result;
    if (result.isEvent() && !connection.speaks(Protocol::Tls13)) return reportEvent(result);

    count = static_cast<int>(transfer.count);
    if (result.ok()) return ZEL_OK;
    const int status = old2newerr(result);
    const bool mayRetry = result.isRetry() || result == Error::InvalidBufferSize ||
                          (status == ZEL_ERROR_IO && !socket.d_env.d_ccEnforceRip);
    if (!mayRetry) socket.d_sslHandle.reset();
    return traceNewError(status);
}

/// Runs one transfer on the connection. `wanted` says whether moving no bytes at all is a failure.
template <class Operation>
int transferData(SSLHandle& connection, bool wanted, int& count, Operation operation) {
    try {
        const Transfer transfer = operation(connection.protocol());
        if (wanted && transfer.result.ok() && transfer.count == 0) {
            count = 0;
            return traceNewError(ZEL_ERROR_IO);
        }
        return settle(connection, transfer, count);
    } catch (...) {
        connection.socket.d_sslHandle.reset();
        return traceNewError(old2newerr(currentExceptionToError(CatchFrame::Exported)));
    }
}

int checkArguments(const ZELSSLSocHandle* socket, int length, const int* count) {
    if (!socket) return ZEL_INVALID_HANDLE;
    if (length < 0) return ZEL_INVALID_BUFFER_SIZE;
    return count ? ZEL_OK : ZEL_INVALID_PARAMETER;
}

enum class Reading { Consume, Peek };

int read(zel_handle handle, void* buffer, int length, int* count, Reading reading) {
    traceHandle(handle);
    ZELSSLSocHandle* socket = asSocket(handle);
    if (const int status = checkArguments(socket, length, count)) return traceNewError(status);
    if (length == 0 && buffer) return traceNewError(ZEL_INVALID_BUFFER_SIZE);
    if (!socket->d_env.isInitialised()) return traceNewError(ZEL_INVALID_STATE);

    const ZELSSLSOCReadLocker guard(*socket);
    const std::shared_ptr<SSLHandle> connection = socket->d_sslHandle.hold();
    if (!isUsable(connection)) return traceNewError(ZEL_INVALID_STATE);
    const bool canLookAhead = !connection->speaks(Protocol::Ssl2);
    if (!buffer) {
        *count = canLookAhead ? static_cast<int>(connection->protocol().pendingBytes()) : 0;
        return canLookAhead ? ZEL_OK : ZEL_INVALID_PARAMETER;
    }
    if (reading == Reading::Peek && !canLookAhead) return traceNewError(ZEL_INVALID_PARAMETER);

    const MutableByteView target(static_cast<uint8_t*>(buffer), length);
    return transferData(*connection, true, *count, [&](SSLProtocol& protocol) {
        return reading == Reading::Peek ? protocol.Peek(target) : protocol.Receive(target);
    });
}

/// Finishes a write that met a blocked transport, and gives its count.
Transfer finishInterruptedWrite(SSLProtocol& protocol, ByteView interrupted) {
    const Transfer finished = protocol.Send({});
    // A write that found the transport blocked by other records may have been refused before the engine took it.
    const bool nothingTaken = finished.result.ok() ? finished.count == 0 : finished.result == Error::InvalidBufferSize;
    return nothingTaken ? protocol.Send(interrupted) : finished;
}

/// With I/O events a write that meets a blocked transport gives an event and counts nothing yet. The same call again,
/// or one with no data, finishes it and reports its count; the engines know only the second way, and would send the
/// data of the first twice. Other data goes after the blocked write, whose count is then never reported: it waits
/// until that one is out, unless a handshake is under way, which holds all that is written meanwhile.
Transfer sendWithEvents(SSLHandle& connection, ByteView data) {
    SSLProtocol& protocol = connection.protocol();
    if (connection.interruptedWrite.empty()) {
        // The usual case: nothing is owed from before.
        const Transfer sent = protocol.Send(data);
        if (sent.result.isEvent() && !data.empty()) connection.interruptedWrite = toSecret(data);
        return sent;
    }
    SecretBytes interrupted = std::exchange(connection.interruptedWrite, {});
    // Other data is never empty.
    const bool continues = data.empty() || sameBytes(data, interrupted);
    if (!continues && connection.ssl_State == ConnectionState::Connect) {
        const Transfer finished = finishInterruptedWrite(protocol, interrupted);
        if (finished.result.isEvent()) connection.interruptedWrite = std::move(interrupted);
        if (finished.result.failed()) return finished.result;
    }
    const Transfer sent = continues ? finishInterruptedWrite(protocol, interrupted) : protocol.Send(data);
    if (sent.result.isEvent()) connection.interruptedWrite = continues ? std::move(interrupted) : toSecret(data);
    return sent;
}

int write(zel_handle handle, const void* buffer, int length, int* count) {
    traceHandle(handle);
    ZELSSLSocHandle* socket = asSocket(handle);
    if (const int status = checkArguments(socket, length, count)) return traceNewError(status);
    if (length > 0 && !buffer) return traceNewError(ZEL_INVALID_PARAMETER);
    if (!socket->d_env.isInitialised()) return traceNewError(ZEL_INVALID_STATE);

    const ZELSSLSOCWriteLocker guard(*socket);
    const std::shared_ptr<SSLHandle> connection = socket->d_sslHandle.hold();
    if (!isUsable(connection)) return traceNewError(ZEL_INVALID_STATE);
    if (connection->closed && length > 0) return traceNewError(ZEL_ERROR_SSL_CLOSED);

    const ByteView data(static_cast<const uint8_t*>(buffer), length);
    const bool events = socket->d_env.d_useIoEvents;
    return transferData(*connection, length > 0, *count, [&](SSLProtocol& protocol) {
        return events ? sendWithEvents(*connection, data) : protocol.Send(data);
    });
}

}  // namespace
}  // namespace zel

int zel_secure_soc_read(zel_handle soc, void* buffer, int length, int* count) {
    return zel::exportedCall(__func__, [&] { return zel::read(soc, buffer, length, count, zel::Reading::Consume); });
}

int zel_secure_soc_peek(zel_handle soc, void* buffer, int length, int* count) {
    return zel::exportedCall(__func__, [&] { return zel::read(soc, buffer, length, count, zel::Reading::Peek); });
}

int zel_secure_soc_write(zel_handle soc, const void* buffer, int length, int* count) {
    return zel::exportedCall(__func__, [&] { return zel::write(soc, buffer, length, count); });
}
