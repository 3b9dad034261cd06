#include "tls13/record/record_processor.h"

#include "common/trace.h"
#include "connection/ssl_handle.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

/// Header included.
constexpr size_t kMaxRecordLength = kMaxPlaintextLength + 256;

constexpr uint32_t kFunctionsAndMessages = kTraceEntry | kTraceExit | kTraceMessages;

bool tracingFunctions() {
    return tracing(kTraceEntry | kTraceExit);
}

// The data path frames its records by hand; under the trace they go through the codec as well, so that the trace
// shows them framed. Each costs one test with the trace off.

[[gnu::cold, gnu::noinline]] void traceRead(ByteView header, ByteView body) {
    // Application data is never dumped.
    const bool dumped = ContentType{header[0]} != ContentType::ApplicationData && tracing(kTraceMessages);
    if (!dumped && !tracingFunctions()) return;
    Bytes record = toBytes(header);
    append(record, body);
    if (tracingFunctions()) {
        // Once the body is in, the header is read again, and then the whole record.
        if (!body.empty()) static_cast<void>(decodeWire<TLSV13RecordHeader>(record));
        static_cast<void>(decodeWire<TLSV13Record>(record));
    }
    if (dumped) ZEL_TRACE(kTraceMessages, "Data Read: ", record.size(), " bytes\n", hexdump("hex", record), "\n ");
}

// Of a protected record only the header shows.
[[gnu::cold, gnu::noinline]] void traceWritten(ByteView record) {
    if (tracingFunctions()) {
        const RecordHeader header = RecordHeader::parse(record);
        const ByteView fragment = record.subspan(kRecordHeaderLength);
        static_cast<void>(encodeWire(TLSV13Record{{header.contentType, header.version}, fragment}));
    }
    const bool isProtected = ContentType{record[0]} == ContentType::ApplicationData;
    const ByteView shown = isProtected ? record.first(kRecordHeaderLength) : record;
    // A record displays as its indent alone.
    ZEL_TRACE(kTraceMessages, "TLSRecord::Write() ", shown.size(), " bytes:  \n", hexdump("HEX", shown), "\n ");
}

}  // namespace

Result tls13RecordProcessor::fromTransport(Result result) {
    if (result == Error::SocketClosed) return Error::CoreSocketClosed;
    if (result == Error::Io) return Error::CoreIo;
    return result;
}

Transfer tls13RecordProcessor::fromTransport(Transfer transfer) {
    transfer.result = fromTransport(transfer.result);
    return transfer;
}

tls13RecordProcessor::tls13RecordProcessor(SSLHandle& handle, tls13CryptoProcessor& crypto,
                                           tls13MessageHistory& history)
    : handle_(handle),
      transport_(handle.transport),
      readState_(crypto.readState()),
      writeState_(crypto.writeState()),
      history_(history) {
    ZEL_TRACE_FUNCTION("tls13RecordProcessor::tls13RecordProcessor");
}

// Reading

Result tls13RecordProcessor::read(tls13Plaintext& record, MutableByteView destination) {
    ZEL_TRACE_FUNCTION("tls13RecordProcessor::read");
    // A blocked flush does not hold up the reading, or two peers could wait for each other.
    const Result flushed = flushWhatIsOwed();
    if (flushed.failed() && !flushOwed_) return flushed;
    while (true) {
        const Result result = readRecord();
        if (result == Error::WantRead && flushOwed_) return flushed;
        ZEL_TRY(result);
        if (const std::optional<Result> opened = unprotect(record, destination)) return *opened;
        release();
    }
}

Result tls13RecordProcessor::flushWhatIsOwed() {
    if (!flushOwed_) return {};
    const Result result = flushFromReader();
    flushOwed_ = result.isRetry();
    return result;
}

Result tls13RecordProcessor::readRecord() {
    ZEL_TRACE_FUNCTION("tls13ReadRecord::read");
    ZEL_TRY(fromTransport(transport_.readHeader(TransportStyle::Tls13)));
    const RecordHeader header = transport_.header();
    // The codec refuses a type that TLS 1.3 does not have.
    const bool typeValid =
        header.contentType >= ContentType::ChangeCipherSpec && header.contentType <= ContentType::ApplicationData;
    if (!typeValid || tracingFunctions()) [[unlikely]]
        static_cast<void>(decodeWire<TLSV13RecordHeader>(transport_.headerBytes()));
    if (kRecordHeaderLength + header.length > kMaxRecordLength) {
        ZEL_TRACE_FIRST_FAILURE("Unexpected");
        throw ZELSSLException(Error::InvalidState, "");
    }
    ZEL_TRY(fromTransport(transport_.readBody(TransportStyle::Tls13)));
    if (ZELTrace::wants(kTraceComponent, kFunctionsAndMessages)) [[unlikely]]
        traceRead(transport_.headerBytes(), transport_.body());
    return {};
}

// Nothing for early data that is skipped.
std::optional<Result> tls13RecordProcessor::unprotect(tls13Plaintext& record, MutableByteView destination) {
    ZEL_TRACE_FUNCTION("tls13RecordProcessor::decrypt");
    const ContentType type = transport_.header().contentType;
    const KeyPhase phase = readState_.phase();
    const uint64_t sequence = readState_.sequence();
    // A peer that refuses our hello has no keys yet.
    const bool earlyAlert = type == ContentType::Alert && phase == KeyPhase::Handshake && sequence == 0;
    if (phase == KeyPhase::Plaintext || type == ContentType::ChangeCipherSpec || earlyAlert) {
        // Before the second ClientHello, whatever is protected is early data (RFC 8446 section 4.2.10).
        if (phase == KeyPhase::Plaintext && type == ContentType::ApplicationData && skipEarlyData())
            return std::nullopt;
        if (type != ContentType::ChangeCipherSpec) earlyDataOffered_ = false;
        record = {type, transport_.body()};
        return Result{};
    }

    const size_t constantTimeLimit =
        phase == KeyPhase::Application ? handle_.environment().d_paddingCheckProtectMaxSize : 0;
    if (phase != KeyPhase::Application) destination = {};
    const bool opened = readState_.Decrypt(type, transport_.body(), constantTimeLimit, record, destination);
    // Early data fails under the handshake keys, and leaves the sequence where it was.
    if (!opened && readState_.sequence() == sequence && skipEarlyData()) return std::nullopt;
    if (!opened) {
        ZEL_TRACE_ERROR("record authentication failed");
        return Error::CoreBadMac;
    }
    earlyDataOffered_ = false;
    if (!destination.empty() && record.content.data() == destination.data()) {
        const size_t openedLength = std::min(destination.size(), transport_.body().size() - readState_.tagLength());
        if (record.type == ContentType::ApplicationData) {
            openedElsewhere_ = true;
            // Only zeros may follow the data, where its type stood.
            if (record.content.size() < openedLength) destination[record.content.size()] = 0;
        } else {
            keepInRecord(record, destination.first(openedLength));
        }
    }
    // ChangeCipherSpec is never protected; nobody accepts a record without a type.
    if (record.type == ContentType::ChangeCipherSpec) record.type = {};

    if (sequence == readState_.limits().readKeyUpdateLimit) [[unlikely]] {
        requestKeyUpdate();
        flushOwed_ = flushFromReader().failed();
    }
    return Result{};
}

// A message or an alert opened into the application's buffer is handled where it came from.
void tls13RecordProcessor::keepInRecord(tls13Plaintext& record, MutableByteView opened) {
    const MutableByteView body = transport_.body();
    std::copy(record.content.begin(), record.content.end(), body.begin());
    wipe(opened);
    record.content = body.first(record.content.size());
}

// We never accept early data, and have no bound of our own to apply, so the most that one full record can hold is
// skipped. Each record counts as its length less its content type and a 16-byte tag, and as one byte at least, so
// that a stream of empty records ends too.
bool tls13RecordProcessor::skipEarlyData() {
    constexpr size_t kMaxSkippedEarlyData = kMaxPlaintextLength;
    constexpr size_t kLeastExpansion = sizeof(ContentType) + 16;
    if (!earlyDataOffered_) return false;
    const size_t length = transport_.body().size();
    earlyDataSkipped_ += length > kLeastExpansion ? length - kLeastExpansion : 1;
    if (earlyDataSkipped_ > kMaxSkippedEarlyData) {
        ZEL_TRACE_ERROR("more early data than may be skipped");
        earlyDataOffered_ = false;
        return false;
    }
    ZEL_TRACE_INFO("skipped ", length, " bytes of early data\n");
    return true;
}

// Writing

Transfer tls13RecordProcessor::write(ByteView data) {
    ZEL_TRACE_FUNCTION("tls13RecordProcessor::write");
    if (handle_.environment().d_useIoEvents) {
        if (!data.empty()) {
            queuedWrite(ContentType::ApplicationData, data);
            accepted_ = data.size();
        }
        ZEL_TRY(flush());
        return std::exchange(accepted_, 0);
    }
    if (data.empty()) return fromTransport(transport_.completeSend(TransportStyle::Tls13));
    return fromTransport(transport_.send(data, TransportStyle::Tls13, [this](ByteView rest, bool) {
        const ByteView piece = rest.first(std::min(rest.size(), kMaxPlaintextLength));
        queuedWrite(ContentType::ApplicationData, piece);
        return Transfer(piece.size());
    }));
}

void tls13RecordProcessor::queuedWrite(ContentType type, ByteView content) {
    ZEL_TRACE_FUNCTION(type == ContentType::Alert ? "tls13RecordProcessor::queuedWriteAlert"
                                                  : "tls13RecordProcessor::queuedWrite");
    bool keysWorn = false;
    {
        auto queue = transport_.lockQueue();
        keysWorn = queueRecords(queue, type, content);
    }
    if (keysWorn && type != ContentType::Alert) [[unlikely]]
        requestKeyUpdate();
}

void tls13RecordProcessor::queuedWriteTogether(const std::function<std::vector<Bytes>()>& makeMessages) {
    bool keysWorn = false;
    {
        auto queue = transport_.lockQueue();
        for (const Bytes& message : makeMessages()) keysWorn = queueRecords(queue, ContentType::Handshake, message);
    }
    if (keysWorn) requestKeyUpdate();
}

Result tls13RecordProcessor::flush() {
    ZEL_TRACE_FUNCTION("tls13RecordProcessor::flush");
    return fromTransport(transport_.flushInTurn(TransportStyle::Tls13));
}

bool tls13RecordProcessor::admitAnswer() {
    constexpr unsigned kMaxWaitingAnswers = 32;
    if (!transport_.hasUnsent()) waitingAnswers_ = 0;
    return ++waitingAnswers_ <= kMaxWaitingAnswers;
}

// True if the write keys are now due for an update.
bool tls13RecordProcessor::queueRecords(Transport::Queue& queue, ContentType type, ByteView content) {
    while (!content.empty()) {
        const size_t length = std::min(content.size(), kMaxPlaintextLength);
        queueRecord(queue, type, content.first(length));
        content = content.subspan(length);
    }
    answerIsLast_.store(false, std::memory_order_relaxed);
    if (type == ContentType::ApplicationData) waitingAnswers_.store(0, std::memory_order_relaxed);
    return writeState_.phase() == KeyPhase::Application &&
           writeState_.sequence() > writeState_.limits().writeKeyUpdateLimit;
}

void tls13RecordProcessor::queueRecord(Transport::Queue& queue, ContentType type, ByteView content) {
    ZEL_TRACE_FUNCTION("tls13RecordProcessor::encrypt");
    const KeyPhase phase = writeState_.phase();
    MutableByteView record;
    if (phase == KeyPhase::Plaintext || type == ContentType::ChangeCipherSpec) {
        const size_t length = kRecordHeaderLength + content.size();
        record = queue.reserve(length).first(length);
        RecordHeader{type, kLegacyVersion, content.size()}.write(record);
        std::copy(content.begin(), content.end(), record.begin() + kRecordHeaderLength);
    } else {
        const size_t paddedLength = phase == KeyPhase::Application ? handle_.environment().d_paddingProtectMaxSize : 0;
        const size_t length =
            kRecordHeaderLength + std::max(content.size() + sizeof type, paddedLength) + writeState_.tagLength();
        record = queue.reserve(length).first(length);
        writeState_.Encrypt(type, content, record);
    }
    if (ZELTrace::wants(kTraceComponent, kFunctionsAndMessages)) [[unlikely]]
        traceWritten(record);
    queue.commit(record.size());
}

// Key updates (RFC 8446 section 4.6.3)

void tls13RecordProcessor::requestKeyUpdate() {
    queueKeyUpdate(KeyUpdateRequest::Requested);
}

void tls13RecordProcessor::acceptKeyUpdate(KeyUpdateRequest request) {
    reportKeyChange();
    readState_.keyUpdate();
    if (request != KeyUpdateRequest::Requested) return;
    // One answer serves all requests that arrive before it has left, so a peer that never reads cannot fill the queue.
    if (!answerIsLast_ || !transport_.hasUnsent()) queueKeyUpdate(KeyUpdateRequest::NotRequested);
    oweFlush();
}

void tls13RecordProcessor::queueKeyUpdate(KeyUpdateRequest request) {
    ZEL_TRACE_FUNCTION("tls13RecordProcessor::queuedWriteKeyUpdate");
    const Bytes message = encodeHandshake(TLSV13KeyUpdate{request});
    history_.addPostHandshake(message);
    {
        auto queue = transport_.lockQueue();
        queueRecord(queue, ContentType::Handshake, message);
        writeState_.keyUpdate();
        answerIsLast_ = request == KeyUpdateRequest::NotRequested;
    }
    reportKeyChange();
}

void tls13RecordProcessor::reportKeyChange() const {
    const auto callback = handle_.settings().d_cipherSessionReset;
    if (!callback) return;
    try {
        callback(&handle_.socket);
    } catch (...) {
        throw ZELSSLException(kCallbackThrew, "Caught exception from cipher reset callback");
    }
}

}  // namespace zel
