/*
 * Cuts outgoing data into SSL 3.0 to TLS 1.2 records, protects them and places them in the
 * transport's queue. The lock of that queue also guards the keys, the counter and the compression
 * state, so records are queued in the order of their sequence numbers. `queueNext` picks the
 * fragment, `SSL_WriteFragment` compresses it and reserves room, and `protect` numbers it, seals
 * it and puts the header in front. A ChangeCipherSpec that is held back waits in `heldCCS_` until
 * the next fragment is written.
 */
#include "tls12/engine/record_writer.h"

#include <algorithm>
#include <ranges>

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "platform/crypto/compression.h"

namespace zel {
namespace {

constexpr size_t kInitialMaxWriteFragment = 15384;
constexpr uint8_t kChangeCipherSpecBody[] = {1};

/// The values of `ZEL_TLS_CBCPROTECTION_METHOD`.
enum class CbcCountermeasure : uint32_t { None, EmptyRecord, OneByteRecord, DelayedOneByteRecord };

// An upper bound, since the room is reserved before the sealed length is known. The real length is
// given afterwards, when the record is committed or resized.
size_t roomFor(ByteView fragment) {
    return kRecordHeaderLength + fragment.size() + RecordProtection::kMaxExpansion;
}

/// The entry and exit records of protecting one fragment: "SSL_WriteCompressedFragment", and within it those of the
/// form of record that the protection makes, where that form has records of its own. Like any function's, they cost a
/// test at each end.
class ProtectionTrace {
public:
    // The default arguments are evaluated where the object is constructed, so the entry record
    // names that place and not this constructor.
    [[gnu::always_inline]] explicit ProtectionTrace(const RecordProtection& protection,
                                                    const char* file = __builtin_FILE(),
                                                    unsigned line = __builtin_LINE())
        : protection_(protection) {
        if (ZELTrace::wants(kTraceComponent, kTraceEntry)) [[unlikely]]
            write(kTraceEntry, file, line);
    }
    // Being a destructor, it writes the exit records on the failure path as well.
    [[gnu::always_inline]] ~ProtectionTrace() {
        if (ZELTrace::wants(kTraceComponent, kTraceExit)) [[unlikely]]
            write(kTraceExit, nullptr, 0);
    }
    ProtectionTrace(const ProtectionTrace&) = delete;
    ProtectionTrace& operator=(const ProtectionTrace&) = delete;

private:
    [[gnu::cold, gnu::noinline]] void write(uint32_t level, const char* file, unsigned line) const {
        const SSLCipherSpec& spec = protection_.spec();
        const char* form = nullptr;
        // The hash size is tested too, because a null cipher can still come with a MAC, and such
        // records have no form of their own here.
        if (spec.cipherAlgorithm == CipherKind::Null && spec.Hash_Size == 0) {
            form = "SSL_WriteCompressedFragment_NULLNULL";
        } else if (protection_.isEncryptThenMac()) {
            form = "SSL_WriteCompressedFragment_BlockCipher_ETM";
        }
        // Both forms build the whole record, and queue it as a record.
        const char* const names[] = {"SSL_WriteCompressedFragment", form,
                                     form ? "SSLV3Protocol::SSL_WriteQueued(TLSRecord)" : nullptr};
        const auto writeName = [&](const char* name) {
            if (name) ZELTrace::writeWanted(file, line, kTraceComponent, level, name);
        };
        if (level == kTraceEntry) {
            std::ranges::for_each(names, writeName);
        } else {
            // Exits mirror the entries: names entered as 1, 2, 3 are left as 3, 2, 1. A null name
            // is skipped in both directions.
            std::ranges::for_each(names | std::views::reverse, writeName);
        }
    }

    // Only a reference, and the form is worked out again at exit, so the protection must neither
    // go away nor change while the trace lives.
    const RecordProtection& protection_;
};

}  // namespace

RecordWriter::RecordWriter(SSLHandle& connection, const RecordReader& reader) : handle_(connection), reader_(reader) {}

// Defined here because `Compressor` is only declared in the header, and `unique_ptr` needs the
// complete type to delete it.
RecordWriter::~RecordWriter() = default;

/// Runs `step` with the queue locked. The application hears of a high-water mark only afterwards.
template <class Step>
auto RecordWriter::withQueue(Step step) {
    bool highWater = false;
    // The inner scope releases the lock before the report below. The mark is taken inside it,
    // because `counter_` is guarded by the same lock.
    const auto outcome = [&] {
        Transport::Queue queue = handle_.transport.lockQueue();
        const auto stepOutcome = step(queue);
        highWater = counter_.takeHighWater();
        return stepOutcome;
    }();
    if (highWater) UsageCounter::reportHighWater(handle_.socket);
    return outcome;
}

Result RecordWriter::queue(ContentType type, ByteView data, size_t maxFragmentLength) {
    ZEL_TRACE_FUNCTION("SSL_Write");
    return withQueue([&](Transport::Queue& queue) -> Result {
        size_t offset = 0;
        // The body runs at least once, so empty data still makes one record. With a limit of 16384
        // and no short record in front, 40000 bytes become 16384, 16384 and 7232. The lock is held
        // throughout, so no other thread's record gets in between.
        do {
            const Transfer record = queueNext(queue, type, data.subspan(offset), offset == 0, maxFragmentLength);
            ZEL_TRY(record.result);
            offset += record.count;
        } while (offset < data.size());
        return {};
    });
}

Transfer RecordWriter::write(ByteView data, size_t maxFragmentLength) {
    ZEL_TRACE_FUNCTION("SSL_Write");
    return handle_.transport.send(data, TransportStyle::Classic, [&](ByteView rest, bool isFirst) {
        // Locked anew for each call from `send`, unlike in `queue`, so another thread can queue
        // records between two pieces of the data.
        return withQueue([&](Transport::Queue& queue) {
            return queueNext(queue, ContentType::ApplicationData, rest, isFirst, maxFragmentLength);
        });
    });
}

void RecordWriter::queueV2Record(ByteView record) {
    Transport::Queue queue = handle_.transport.lockQueue();
    // The hello does not pass through `protect`, so its sequence number is counted here.
    counter_ = UsageCounter(counter_.sequence() + 1, 0);
    queue.add(record);
}

Result RecordWriter::changeCipherSpec(RecordProtection protection, CompressionMethod compression, bool mayHold) {
    ZEL_TRACE_FUNCTION("SSL_Write");
    return withQueue([&](Transport::Queue& queue) -> Result {
        // Only one record can be held. If one is waiting already, the other branch queues it ahead
        // of the new one.
        if (mayHold && handle_.environment().d_restrictedRecordCoalesce && heldCCS_.empty()) {
            ZEL_TRACE_FUNCTION("SSL_WriteFragment");
            const ByteView fragment = compress(kChangeCipherSpecBody);
            Bytes record(roomFor(fragment));
            // Built now although it is sent later: it still belongs to the old keys and takes its
            // number from the old counter.
            ZEL_TRY(SSL_WriteCompressedFragment(ContentType::ChangeCipherSpec, fragment, record, [&](size_t length) {
                record.resize(length);
                heldCCS_ = std::move(record);
            }));
        } else {
            ZEL_TRY(SSL_WriteFragment(queue, ContentType::ChangeCipherSpec, kChangeCipherSpecBody));
        }
        // Reached only once the record has been made, so a failure leaves the old keys in use. As
        // the lock is still held, no other record can come between ChangeCipherSpec and the new
        // keys.
        protection_ = std::move(protection);
        counter_ = {};
        compression_ = compression;
        overhead_ = static_cast<int>(kMaxPlaintextLength - protection_.plaintextLimit(kMaxPlaintextLength));
        return {};
    });
}

size_t RecordWriter::maxWriteFragment(size_t maxFragmentLength) const {
    // Read once and without the lock, so that the test and the subtraction see the same value.
    const int overhead = overhead_;
    if (overhead < 0) return kInitialMaxWriteFragment;
    // An overhead of 40 turns 16384 into 16344. The `min` gives 0, not a huge number, when the
    // overhead is larger than the fragment length.
    return maxFragmentLength - std::min(maxFragmentLength, static_cast<size_t>(overhead));
}

/// Queues one record of `rest`, and before it the short one that CBC may call for. Gives the number of bytes taken.
Transfer RecordWriter::queueNext(Transport::Queue& queue, ContentType type, ByteView rest, bool isFirst,
                                 size_t maxFragmentLength) {
    const size_t limit = protection_.plaintextLimit(std::min(maxFragmentLength, kMaxPlaintextLength));
    // With no room for plaintext, the loop in `queue` would never advance.
    if (limit == 0) return Error::Internal;

    // A lead of 0 is not the same as none: it asks for an empty record. With a lead of 1 and a
    // limit of 16384, 20000 bytes give records of 1 and 16384; the result is 16385, and the next
    // call gets the remaining 3615 without a lead.
    const std::optional<size_t> lead = isFirst ? cbcCountermeasureLength(type, rest.size()) : std::nullopt;
    const size_t offset = lead.value_or(0);
    const ByteView fragment = rest.subspan(offset, std::min(limit, rest.size() - offset));

    Result result = lead ? SSL_WriteFragment(queue, type, rest.first(offset)) : Result();
    if (result.ok()) result = SSL_WriteFragment(queue, type, fragment);
    if (result.ok()) return offset + fragment.size();
    ZEL_TRACE_ERROR("SSL_WriteFragment error : ", result.code());
    return result;
}

/// Before TLS 1.1 the IV of a CBC record is known in advance. A short record first makes that of the data
/// unpredictable.
std::optional<size_t> RecordWriter::cbcCountermeasureLength(ContentType type, size_t length) const {
    const bool isChained = protection_.spec().cipherType == CipherType::Block && protection_.explicitIvLength() == 0;
    if (!isChained || type != ContentType::ApplicationData || length == 0) return std::nullopt;

    const CbcCountermeasure method{handle_.environment().d_cbcProtectionMethod};
    if (method == CbcCountermeasure::EmptyRecord) return 0;
    // Splitting a single byte would leave nothing for the second record.
    if (method == CbcCountermeasure::None || length == 1) return std::nullopt;
    if (method == CbcCountermeasure::DelayedOneByteRecord) {
        // Finished was number 0 under the new keys, so number 1 is the record right after it.
        const bool followsFinished = counter_.sequence() == 1;
        ZEL_TRACE_INFO("ZEL_TLS_CBCPROTECTION_METHOD_DELAYEDONEBYTEFRAGMENT - ",
                       followsFinished ? " first" : "not first");
        if (followsFinished) return std::nullopt;
    }
    return 1;
}

Result RecordWriter::SSL_WriteFragment(Transport::Queue& queue, ContentType type, ByteView fragment) {
    ZEL_TRACE_FUNCTION("SSL_WriteFragment");
    // Noted before the exchange empties `heldCCS_`. The held record must go in first, and `commit`
    // is told when a handshake record follows it directly.
    const bool followsHeldRecord = !heldCCS_.empty();
    if (followsHeldRecord) queue.add(std::exchange(heldCCS_, {}));

    const ByteView compressed = compress(fragment);
    const Result written = SSL_WriteCompressedFragment(
        type, compressed, queue.reserve(roomFor(compressed)),
        [&](size_t length) { queue.commit(length, followsHeldRecord && type == ContentType::Handshake); });
    // The result is kept in a variable so that the compressed plaintext is wiped after a failure
    // too.
    if (!compressed_.empty()) wipe(compressed_);
    return written;
}

/// Protects `fragment` into `room`, and has `queueRecord` take the record's length.
template <class QueueRecord>
Result RecordWriter::SSL_WriteCompressedFragment(ContentType type, ByteView fragment, MutableByteView room,
                                                 QueueRecord queueRecord) {
    const ProtectionTrace trace(protection_);
    const Transfer record = protect(type, fragment, room);
    ZEL_TRY(record.result);
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SSL_WriteQueued");
    queueRecord(record.count);
    return {};
}

ByteView RecordWriter::compress(ByteView fragment) {
    // The caller's own bytes are passed on and `compressed_` stays empty, so there is nothing to
    // wipe later.
    if (compression_ == CompressionMethod::Null) return fragment;
    if (!compressor_) compressor_ = std::make_unique<Compressor>();
    compressor_->compress(fragment, compressed_);
    return compressed_;
}

/// Numbers the fragment and builds its record in `record`. Gives the record's length.
Transfer RecordWriter::protect(ContentType type, ByteView fragment, MutableByteView record) {
    const ZELSSLEnvHandle& environment = handle_.environment();
    const RecordContext context{counter_.sequence(), type, recordVersion()};
    // The number is claimed before sealing, so a record beyond the limit is never built. The byte
    // limit further down needs the sealed length and has to come after it; if it fails, the record
    // is not queued.
    ZEL_TRY(counter_.advanceSequence(handle_.socket, reader_.cipher()));

    const CbcPadding padding{environment.d_testPaddingSmart, environment.d_testPaddingMax,
                             environment.d_testPaddingFlip};
    const size_t length = protection_.seal(context, fragment, record.subspan(kRecordHeaderLength), padding);
    ZEL_TRY(counter_.CheckTDEAExhaustion(handle_.socket, reader_.cipher(), length));
    // Written last, into the gap left in front of the body, because the length is known only now.
    RecordHeader{type, context.version, length}.write(record);
    return kRecordHeaderLength + length;
}

ProtocolVersion RecordWriter::recordVersion() const {
    if (handle_.agreed.version) return handle_.agreed.version->wire;
    // Before a version is agreed, the highest enabled one is used: with TLS 1.2 and 1.0 enabled,
    // the header carries 3.3.
    for (const Protocol version : {Protocol::Tls12, Protocol::Tls11, Protocol::Tls10})
        if (handle_.enabledProtocols.has(version)) return traitsOf(version).wire;
    return traitsOf(Protocol::Ssl3).wire;
}

}  // namespace zel
