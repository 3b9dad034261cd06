/*
 * Seals plaintext into numbered records and passes them to the application's write function.
 * `WriteFragment` numbers and seals under the mutex but sends outside it: a datagram goes straight
 * to `Write`, while a stream record joins `unsent_`, which `flush` sends in order. Two epoch slots
 * let a flight that began before a key change be sent again under its old keys. A datagram that is
 * too large lowers the MTU, and `GetMaxFragmentLength` follows it.
 */
#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "dtls/record.h"
#include "session/session.h"
#include "wire/dtls/display.h"

namespace zel {
namespace {

using zelsslProtocolDissector::DTLSV10Record;

// Must stay in descending order, because the search takes the first entry below the current MTU.
constexpr int kLowerMtus[] = {1232, 548, 40};

/// That of DTLS 1.0 until the hellos have ruled it out.
ProtocolVersion recordVersion(const SSLHandle& handle) {
    return traitsOf(handle.enabledProtocols.has(Protocol::Dtls10) ? Protocol::Dtls10 : Protocol::Dtls12).wire;
}

std::string describeWritten(ByteView bytes, size_t count) {
    constexpr size_t kShownOfData = 5;
    const auto record = decodeWire<DTLSV10Record>(bytes);
    const size_t shown = record.type == ContentType::ApplicationData ? std::min(count, kShownOfData) : count;
    return concat("DTLSRecord::Write() ", count, " bytes: \n", hexdump("HEX", bytes.first(shown)), '\n',
                  display(record));
}

}  // namespace

Result DTLSWriteRecord::WriteFragment(ContentType type, ByteView fragment, uint16_t epoch) {
    ZEL_TRACE_FUNCTION("DTLSRecord::WriteFragment");
    // Read once, so that queueing and sending agree even if another thread changes the mode
    // meanwhile.
    const bool queued = isStream_;
    RecordBuffer record;
    bool highWater = false;
    {
        const std::lock_guard lock(mutex_);
        ZEL_TRY(protect(type, fragment, epoch, record, highWater));
        // Queued under the same lock that numbered it, so the stream carries records in number
        // order.
        if (queued) unsent_.push_back(toBytes(record.bytes()));
    }
    if (highWater) UsageCounter::reportHighWater(handle_.socket);
    const Result written = queued ? flush() : Write(record.bytes(), 0).result;
    record.clear();
    return written;
}

Result DTLSWriteRecord::writeUnreliably(ContentType type, ByteView fragment, uint16_t epoch) {
    const Result written = WriteFragment(type, fragment, epoch);
    return written.isRetry() || written == Error::Io ? Result() : written;
}

Result DTLSWriteRecord::protect(ContentType type, ByteView fragment, uint16_t epoch, RecordBuffer& out,
                                bool& highWater) {
    // Only the current epoch and the one before still have a slot: when `epoch_` is 2, epoch 1
    // passes, but 0 fails because epoch 2 has taken its slot.
    if (epoch > epoch_ || epoch + 1 < epoch_) return Error::InvalidState;
    DTLSEpochState& state = stateOf(epoch);
    if (state.nextSequence >> DTLSV10Record::kSequenceBits != 0) return Error::SequenceNumberExhausted;
    ZEL_TRY(state.checkLimits(handle_.socket, state.nextSequence, fragment.size(), highWater));
    // The number is used up here, even if a later step fails, so no two records of an epoch share
    // one.
    DTLSV10Record record{type, recordVersion(handle_), epoch, state.nextSequence++, {}};

    const ZELSSLEnvHandle& environment = handle_.environment();
    const MutableByteView room =
        out.room(DTLSV10Record::kHeaderLength + fragment.size() + RecordProtection::kMaxExpansion);
    const MutableByteView body = room.subspan(DTLSV10Record::kHeaderLength);
    const size_t length = state.protection.seal({record.epochAndSequence(), type, record.version}, fragment, body,
                                                {environment.d_testPaddingSmart, environment.d_testPaddingMax});
    record.fragment = body.first(length);
    // The header comes after sealing, since the sealed length is not known before.
    zelsslWriter header(room);
    record.encodeHeader(header);
    out.extend(DTLSV10Record::kHeaderLength + length);
    return {};
}

Transfer DTLSWriteRecord::Write(MutableByteView record, size_t offset) {
    ZEL_TRACE_FUNCTION("DTLSRecord::Write");
    Answer answer{};
    ZEL_TRY(callApplication(Direction::Write, record.subspan(offset), answer));
    switch (answer.value) {
        case ZEL_DTLS_IO_WOULD_BLOCK: return Error::WantWrite;
        case ZEL_DTLS_IO_TOO_LARGE: SetMTU(GetNextLowerMTU()); return Error::WouldBlock;
        case 0: ZEL_TRACE_ERROR("nb == 0, Peer closed connection"); return Error::Io;
        default: break;
    }
    const auto count = static_cast<size_t>(answer.value);
    // The sign test is needed as well as the range test, because the cast turns a negative answer
    // into a huge count.
    if (answer.value < 0 || count > record.size() - offset) return Error::Io;
    ZEL_TRACE(kTraceMessages, describeWritten(record, count));
    return count;
}

bool DTLSWriteRecord::hasUnsent() {
    const std::lock_guard lock(mutex_);
    return !unsent_.empty();
}

Result DTLSWriteRecord::flush() {
    std::unique_lock lock(mutex_);
    // A thread that is in the write function goes on with what was queued meanwhile.
    if (std::exchange(flushing_, true)) return {};
    Result result;
    while (result.ok() && !unsent_.empty()) {
        // The view outlives the unlock: other threads only append, which leaves a deque's elements
        // in place, and only the flushing thread removes the front.
        const MutableByteView record = unsent_.front();
        lock.unlock();
        const Transfer written = Write(record, sentOfFirst_);
        lock.lock();
        result = written.result;
        // After 60 of 100 bytes the record stays in front, and the next round sends from offset
        // 60.
        sentOfFirst_ += written.count;
        // What is too large now would be so for ever.
        if (sentOfFirst_ == record.size() || result == Error::WouldBlock) {
            unsent_.pop_front();
            sentOfFirst_ = 0;
        }
    }
    // Still under the lock that saw the queue empty, so a record queued from now on finds the flag
    // down and gets flushed by its own thread.
    flushing_ = false;
    if (result == Error::WantWrite) ZEL_TRACE_ERROR("partial write");
    return result;
}

void DTLSWriteRecord::IncrementEpochWriteState(RecordProtection protection) {
    ZEL_TRACE_FUNCTION("DTLSHandle::IncrementEpochWriteState");
    const std::lock_guard lock(mutex_);
    // This slot belonged to the epoch before the current one: moving from 1 to 2 overwrites the
    // keys of epoch 0. The reset also starts record numbers at 0 again.
    DTLSEpochState& next = stateOf(epoch_ + 1);
    next = DTLSEpochState();
    next.protection = std::move(protection);
    ++epoch_;
    handle_.settings().d_dtlsPmtu = GetMTU();
}

size_t DTLSWriteRecord::GetMaxFragmentLength() const {
    const std::lock_guard lock(mutex_);
    // Cannot wrap, as the smallest MTU of 17 exceeds the 13 bytes of a DTLS record header.
    const size_t room = static_cast<size_t>(GetMTU()) - DTLSV10Record::kHeaderLength;
    return std::min(stateOf(epoch_).protection.plaintextLimit(room), handle_.session->maxFragmentLength);
}

int DTLSWriteRecord::GetNextLowerMTU() const {
    const int mtu = GetMTU();
    const int* lower = std::ranges::find_if(kLowerMtus, [mtu](int candidate) { return candidate < mtu; });
    // 1400 gives 1232 and 548 gives 40; from 40 down the MTU stays as it is.
    return lower != std::end(kLowerMtus) ? *lower : mtu;
}

}  // namespace zel
