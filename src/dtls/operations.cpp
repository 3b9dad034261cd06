// The records that leave at once, outside any flight: application data, alerts and heartbeats.

#include <cstdio>

#include "common/trace.h"
#include "dtls/dtls_handle.h"
#include "dtls/protocol.h"
#include "tls12/engine/alerts.h"

namespace zel {
namespace {

using namespace zelsslProtocolDissector;

std::string describeAlert(SSLV3Alert alert) {
    // The sample text measures the buffer: each value is one byte, hence at most two hex digits,
    // and sizeof counts the terminating zero.
    char text[sizeof "Alert Level: ff Alert Decription: ff"];
    std::snprintf(text, sizeof text, "Alert Level: %2x Alert Decription: %2x", toWire(alert.level),
                  toWire(alert.description));
    return text;
}

}  // namespace

size_t DTLSV10Protocol::recordPayloadLimit() const {
    return GetDTLSHandle().writeRecord.GetMaxFragmentLength();
}

Transfer DTLSV10Protocol::Send(ByteView data) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::Send");
    DTLSHandle& dtls = GetDTLSHandle();
    if (dtls.writeRecord.hasUnsent() || !dtls.interruptedWrite.empty()) {
        // With I/O events an empty write completes the interrupted one; without them the same write is made again.
        const bool completes =
            handle.environment().d_useIoEvents ? data.empty() : !data.empty() && sameBytes(data, dtls.interruptedWrite);
        // What is left over goes first, whatever this call brings. Without I/O events, repeating
        // an interrupted write of 100 bytes returns 100 here and makes no second record; different
        // data goes on to be written as a record of its own.
        const Transfer finished = finishInterruptedWrite();
        if (completes || finished.result.failed()) return finished;
    }
    if (handle.ssl_State < ConnectionState::Connect) return Error::InvalidState;
    if (data.empty() || data.size() > recordPayloadLimit()) return Error::InvalidBufferSize;

    const Result written = dtls.writeRecord.WriteFragment(ContentType::ApplicationData, data);
    if (written.ok()) return data.size();
    // A copy is kept only while the writer still holds bytes of the record. Otherwise there is
    // nothing to complete, and the next call starts afresh.
    if (dtls.writeRecord.hasUnsent()) dtls.interruptedWrite = toSecret(data);
    return writeFailure(written);
}

Transfer DTLSV10Protocol::finishInterruptedWrite() {
    DTLSHandle& dtls = GetDTLSHandle();
    const Result flushed = dtls.writeRecord.flush();
    // The saved data stays in place here, so that a later call can try again and still report the
    // right count.
    if (flushed.failed() && dtls.writeRecord.hasUnsent()) return writeFailure(flushed);
    // Emptied on success, and also on a failure that leaves nothing to send. The count is 0 if the
    // unsent bytes did not come from a data write.
    const size_t count = std::exchange(dtls.interruptedWrite, SecretBytes()).size();
    return flushed.ok() ? Transfer(count) : flushed;
}

Result DTLSV10Protocol::writeFailure(Result failure) const {
    // Only an application that uses I/O events sees WantWrite; to others the same condition is
    // WouldBlock.
    return failure == Error::WantWrite && !handle.environment().d_useIoEvents ? Error::WouldBlock : failure;
}

Result DTLSV10Protocol::Close() {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::Close");
    return SendAlert(AlertLevel::Warning, Alert::CloseNotify);
}

Result DTLSV10Protocol::SendAlert(AlertLevel level, Alert description) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::SendAlert");
    // Marked before the write, so the connection counts as failed even if the alert cannot be
    // sent.
    if (level == AlertLevel::Fatal) handle.markFailed();
    DTLSWriteRecord& writer = GetDTLSHandle().writeRecord;
    // Alerts use the writer's current epoch, unlike flight messages, which keep the one they were
    // given.
    return writer.writeUnreliably(ContentType::Alert, encodeWire(SSLV3Alert{level, description}), writer.epoch());
}

Result DTLSV10Protocol::ProcessAlertMsg(ByteView fragment) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::ProcessAlertMsg");
    const auto alert = decodeWire<SSLV3Alert>(fragment);
    ZEL_TRACE_INFO(describeAlert(alert));
    // Recorded ahead of both exits below, so the application can look up a CloseNotify as well as
    // an error.
    handle.socket.d_alertReceived = true;
    handle.socket.d_alertLevel = alert.level;
    handle.socket.d_alertDescription = alert.description;
    // The client has declined, so its HelloRequest no longer waits for an answer.
    if (alert.description == Alert::NoRenegotiation) GetDTLSHandle().helloRequested = false;

    if (alert.description != Alert::CloseNotify) return takeAlert(handle, alert.level, alert.description);
    // The result of our own CloseNotify is dropped: the caller learns that the peer has closed,
    // whether or not the reply could be written.
    static_cast<void>(Close());
    return Error::SocketClosed;
}

Result DTLSV10Protocol::SendHeartBeat(const DTLSHeartBeat& message) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::SendHeartBeat");
    // Any other type is passed over without an error, and nothing is written.
    if (message.type != DTLSHeartBeat::Type::Response) return {};
    DTLSWriteRecord& writer = GetDTLSHandle().writeRecord;
    return writer.writeUnreliably(ContentType::Heartbeat, encodeWire(message), writer.epoch());
}

}  // namespace zel
