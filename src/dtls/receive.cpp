// The receive loops of a DTLS connection. Only a new, authentic record of the current epoch has any effect; the others
// are dropped without an alert.

#include "common/trace.h"
#include "dtls/dtls_handle.h"
#include "dtls/protocol.h"
#include "platform/base/clock.h"

namespace zel {
namespace {

using namespace zelsslProtocolDissector;

Result ignore() {
    ZEL_TRACE_INFO("update miss - ignored");
    return {};
}

}  // namespace

/// Runs the handshake until it is complete. In a renegotiation, application data that arrives meanwhile ends the call
/// as well, and waits for the application's read, which carries the handshake on.
Result DTLSV10Protocol::ReceiveHandshake() {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::Receive");
    DTLSHandle& dtls = GetDTLSHandle();
    const auto done = [&] { return handle.ssl_State == ConnectionState::Connect || dtls.holdsData; };

    ZEL_TRY(sendFlightIfReady());
    if (!done()) ZEL_TRY(advanceHandshake());
    while (!done() || dtls.writeRecord.hasUnsent()) {
        Result step = dtls.writeRecord.flush();
        if (step.ok() && !done()) step = ReadMsg();
        const bool blocked = step == Error::WantRead || step == Error::WantWrite;
        if (!blocked) ZEL_TRY(step);
        if (!blocked && !done()) ZEL_TRY(advanceHandshake());

        if (blocked || !done()) ZEL_TRY(retransmitIfDue());
        if (blocked && handle.isUsingNonBlockingHandshakes())
            return dtls.writeRecord.hasUnsent() ? Error::WantWrite : Error::WantRead;
    }
    return {};
}

Result DTLSV10Protocol::retransmitIfDue() {
    DTLSHandle& dtls = GetDTLSHandle();
    const int64_t now = monotonicMilliseconds();
    if (!dtls.timer.hasExpired(now)) return {};
    if (dtls.timer.backOff(now)) return dtls.writeFlight.ReSendPreviousHandshakeMessageFlight();
    ZEL_TRACE_INFO("Timeout");
    // A client may ignore a HelloRequest: the connection goes on as it was.
    if (handle.ssl_State == ConnectionState::Connect) {
        dtls.helloRequested = false;
        return {};
    }
    return Error::Io;
}

Transfer DTLSV10Protocol::Receive(MutableByteView buffer) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::Receive");
    ZEL_TRY(receiveData());
    DTLSHandle& dtls = GetDTLSHandle();
    dtls.holdsData = pendingBytes() > buffer.size();
    return dtls.readRecord.take(buffer);
}

Transfer DTLSV10Protocol::Peek(MutableByteView buffer) {
    ZEL_TRY(receiveData());
    const size_t count = std::min(buffer.size(), pendingBytes());
    std::copy_n(GetDTLSHandle().readRecord.record().fragment.begin(), count, buffer.begin());
    return count;
}

size_t DTLSV10Protocol::pendingBytes() const {
    const DTLSHandle& dtls = GetDTLSHandle();
    return dtls.holdsData ? dtls.readRecord.record().fragment.size() : 0;
}

/// Reads until there is application data, and carries on meanwhile a handshake that stopped at an event or that the
/// peer has begun.
Result DTLSV10Protocol::receiveData() {
    ZEL_TRACE_INFO("Application level request");
    DTLSHandle& dtls = GetDTLSHandle();
    Result result;
    while (result.ok() && !dtls.holdsData) {
        if (handle.ssl_State != ConnectionState::Connect) {
            result = ReceiveHandshake();
            continue;
        }
        if (dtls.helloRequested) ZEL_TRY(retransmitIfDue());
        result = ReadMsg();
        // As for a record that does not open: a read function that keeps answering 0 would hold the call otherwise.
        if (result.ok() && dtls.readRecord.foundEmptyDatagram()) result = Error::WantRead;
    }
    return result == Error::WantRead ? Error::WouldBlock : result;
}

/// Reads one record, and takes it, keeps it for its epoch, or drops it.
Result DTLSV10Protocol::ReadMsg() {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::ReadMsg");
    DTLSHandle& dtls = GetDTLSHandle();
    DTLSReadRecord& reader = dtls.readRecord;
    ZEL_TRY(reader.Read());
    const DTLSV10Record& record = reader.record();
    if (record.type == ContentType{}) return {};

    if (record.epoch + 1 == reader.epoch()) return takePreviousEpochRecord();
    if (record.epoch != reader.epoch()) {
        const bool isEarly = record.epoch == reader.epoch() + 1;
        if (!isEarly || !dtls.recordWindow.update(record.sequence_number)) return ignore();
        dtls.recordWindow.putRecord(record.sequence_number, reader.bytes());
        return {};
    }

    const Result opened = reader.unprotect();
    // The application is told to wait for its descriptor only when the whole datagram has been looked at.
    if (opened == Error::BadMac) return reader.hasMore() ? Result() : Error::WantRead;
    ZEL_TRY(opened);
    if (record.fragment.empty()) return {};
    if (!dtls.handshakeWindow.update(record.sequence_number)) return ignore();
    ZEL_TRY(reader.countUsage(record.sequence_number, reader.bytes()));
    return takeRecord();
}

Result DTLSV10Protocol::takeRecord() {
    DTLSHandle& dtls = GetDTLSHandle();
    const DTLSV10Record& record = dtls.readRecord.record();
    switch (record.type) {
        case ContentType::ApplicationData:
            ZEL_TRACE_INFO("case SSLV3Record::application_data");
            dtls.holdsData = handle.ssl_State >= ConnectionState::Connect;
            return {};
        case ContentType::Handshake:
            ZEL_TRACE_INFO("case SSLV3Record::handshake");
            return takeHandshakeRecord(record.sequence_number, record.fragment);
        case ContentType::ChangeCipherSpec:
            ZEL_TRACE_INFO("case SSLV3Record::change_cipher_spec");
            return tryDecodeWire<DTLSV10ChangeCipherSpec>(record.fragment) ? RcvChangeCipherSpec() : Result();
        case ContentType::Alert: ZEL_TRACE_INFO("case SSLV3Record::alert"); return ProcessAlertMsg(record.fragment);
        case ContentType::Heartbeat:
            ZEL_TRACE_INFO("case SSLV3Record::heartbeat");
            ZEL_TRACE_INFO("heartbeat not enabled");
            return Error::Io;
    }
    ZEL_TRACE_INFO("unknown record type");
    return Error::Io;
}

Result DTLSV10Protocol::takeHandshakeRecord(uint64_t sequence, ByteView fragment) {
    DTLSHandle& dtls = GetDTLSHandle();
    const auto pieces = tryDecodeWire<DTLSV10HandshakeDissector>(fragment);
    if (!pieces) return ignore();

    const HandshakeType opensHandshake = handle.isServer ? HandshakeType::ClientHello : HandshakeType::HelloRequest;
    bool repeatsFinished = false;
    std::optional<uint16_t> opening;
    for (const DTLSV10HandshakeFragment& piece : *pieces) {
        if (piece.length > handle.environment().d_maxSslMessageSize) {
            throw ZELSSLException(Error::BadMessage,
                                  "Length for reading handshake message was greater than application limit");
        }
        repeatsFinished |= piece.msg_type == HandshakeType::Finished && piece.fragment_offset == 0 &&
                           piece.message_seq + 1 == dtls.readProcessor.readSequenceNumber();
        if (piece.msg_type == opensHandshake && !opening) opening = piece.message_seq;
    }
    if (handle.ssl_State != ConnectionState::Connect) {
        dtls.handshakeWindow.putRecord(sequence, fragment);
        return {};
    }
    if (opening) return answerNewHandshake(sequence, fragment, *opening);
    // A client that says Finished again has not heard the server's, unless its ChangeCipherSpec has had the answer.
    if (!handle.isServer || !repeatsFinished || std::exchange(dtls.repeatAnswered, false)) return {};
    return dtls.writeFlight.ReSendPreviousHandshakeMessageFlight();
}

/// A record of the epoch before is one that came late, or one of a flight that the peer repeats. It counts only as
/// that: whatever follows the peer's ChangeCipherSpec comes under the new keys (RFC 5246, 7.4.9).
Result DTLSV10Protocol::takePreviousEpochRecord() {
    DTLSHandle& dtls = GetDTLSHandle();
    DTLSReadRecord& reader = dtls.readRecord;
    const DTLSV10Record& record = reader.record();
    if (reader.unprotect().failed() || !dtls.previousHandshakeWindow.update(record.sequence_number)) return ignore();
    // The ChangeCipherSpec of a client's last flight, sent again: it has not heard the server's (RFC 6347, 4.2.4).
    // Only a renegotiation has one that nobody else can make.
    const bool repeatsLastFlight = handle.isServer && handle.ssl_State == ConnectionState::Connect &&
                                   record.epoch != 0 && record.type == ContentType::ChangeCipherSpec;
    if (!repeatsLastFlight) return {};
    dtls.repeatAnswered = true;
    return dtls.writeFlight.ReSendPreviousHandshakeMessageFlight();
}

/// Starts the window of the new read epoch with the records that came early for it. The old epoch's window keeps only
/// its record numbers, so that what the peer repeats in it is known as such.
Result DTLSV10Protocol::renewHandshakeWindow() {
    DTLSHandle& dtls = GetDTLSHandle();
    dtls.previousHandshakeWindow = std::exchange(dtls.handshakeWindow, {});
    dtls.previousHandshakeWindow.records().clear();
    dtls.readProcessor.clear();
    zelDTLSSlidingWindow early = std::exchange(dtls.recordWindow, {});
    for (auto& [sequence, kept] : early.records()) {
        auto record = decodeWire<DTLSV10Record>(kept.bytes);
        if (record.type != ContentType::Handshake || dtls.readRecord.DecryptFragment(record, kept.bytes).failed())
            continue;
        if (!dtls.handshakeWindow.update(sequence)) continue;
        ZEL_TRY(dtls.readRecord.countUsage(sequence, kept.bytes));
        ZEL_TRY(takeHandshakeRecord(sequence, record.fragment));
    }
    return {};
}

}  // namespace zel
