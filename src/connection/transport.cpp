/*
 * Moves records between a connection and the application's callbacks, resuming at the exact byte
 * after an interruption. Reading goes from header to body to release, with `readOffset_` holding
 * the place in the unfinished part. Outgoing records gather in `queued_` until one thread makes
 * itself `sender_`, swaps them into `sending_` and writes them with the lock let go, so that
 * others can queue meanwhile. `sent_` keeps the place in `sending_` from one attempt to the next.
 */
#include "connection/transport.h"

#include "common/trace.h"
#include "connection/callback_io.h"
#include "settings/soc_handle.h"

namespace zel {
namespace {

/// Application data never reaches the trace beyond its header.
std::string dumpWritten(ByteView record, size_t from, size_t to) {
    const bool isData = ContentType{record.front()} == ContentType::ApplicationData;
    // The clamp keeps the end inside the written range: application data written from 0 to 100
    // shows its header, while a fragment from 40 to 100 gives 40 and shows no bytes.
    const size_t shownEnd = isData ? std::clamp(kRecordHeaderLength, from, to) : to;
    return concat(to - from, " bytes: \n", hexdump("HEX", record.subspan(from, shownEnd - from)));
}

[[gnu::cold, gnu::noinline]] void dumpRecord(ByteView record) {
    ZEL_TRACE_INFO("Record Write ", dumpWritten(record, 0, record.size()));
}

/// Nobody can see how the library's own callbacks are called, so they may as well send a whole flight at once.
bool mayIgnoreCuts(const ZELSSLConnSettings& settings) {
    // Tracing keeps the cuts, because records are dumped one range at a time.
    return (settings.d_ioWrite == defWRITE || settings.d_ioWrite == defWRITE_VKN) && !tracing(kTraceInfo);
}

}  // namespace

Transport::Transport(ZELSSLSocHandle& socket) : socket_(socket), locks_(!socket.d_socMutex.serialisesCalls()) {}

Result Transport::S_Read(MutableByteView buffer, TransportStyle style) {
    ZEL_TRACE_FUNCTION("S_Read");
    if (style == TransportStyle::Classic) ZEL_TRACE_INFO("S_Read trying to read : ", buffer.size(), " bytes\n");
    // A repeated call must bring room for at least the bytes that have already arrived.
    if (readOffset_ > buffer.size()) {
        ZEL_TRACE_ERROR("unexpected error in S_Read()");
        return Error::Io;
    }
    ZEL_TRY(readThroughCallback(socket_, buffer, readOffset_, style));
    // A failure returns before this reset, so the repeated call goes on where the last one
    // stopped.
    readOffset_ = 0;
    return {};
}

Result Transport::readHeader(TransportStyle style) {
    if (hasHeader_) return {};
    ZEL_TRY(S_Read(headerBytes_, style));
    hasHeader_ = true;
    if (style == TransportStyle::Classic) ZEL_TRACE_INFO("Header Data Read: \n", hexdump("HEX", headerBytes_));
    return {};
}

Result Transport::readBody(TransportStyle style) {
    const RecordHeader announced = header();
    // The body's size grows only once all of it has arrived, so equality means complete. An
    // announced length of 0 is complete without a read.
    if (body_.size() == announced.length) return {};
    ZEL_TRY(S_Read(body_.room(announced.length), style));
    body_.extend(announced.length);
    if (style == TransportStyle::Classic && announced.contentType != ContentType::ApplicationData)
        ZEL_TRACE_INFO("Data Read: \n", hexdump("HEX", body()));
    return {};
}

void Transport::releaseRecord(bool holdsPlaintext) {
    // Wipe first, for after the clear `body()` no longer covers the bytes.
    if (holdsPlaintext && !body_.empty()) wipe(body());
    body_.clear();
    hasHeader_ = false;
}

void Transport::Queue::commit(size_t length, bool join) {
    Outgoing& queued = transport_.queued_;
    // Records of 100, 50 (joined) and 80 bytes leave one cut, at 150, and so make requests of 150
    // and 80 bytes.
    if (!join && !queued.bytes.empty()) queued.cuts.push_back(queued.bytes.size());
    queued.bytes.extend(length);
}

void Transport::Queue::add(ByteView record, bool join) {
    std::copy(record.begin(), record.end(), reserve(record.size()).begin());
    commit(record.size(), join);
}

bool Transport::hasUnsent() {
    const InnerLock lock(mutex_, locks_);
    return !queued_.bytes.empty() || !sending_.bytes.empty();
}

Transfer Transport::completeSend(TransportStyle style) {
    ZEL_TRY(flushInTurn(style));
    return std::exchange(taken_, 0);
}

template <bool DumpsRecords>
Result Transport::drain(TransportStyle style, WhenBusy whenBusy) {
    InnerLock lock(mutex_, locks_);
    while (sender_ != std::thread::id()) {
        // A callback that calls back into the library cannot wait for itself.
        if (whenBusy == WhenBusy::Leave || sender_ == std::this_thread::get_id()) return {};
        ZEL_TRY(awaitTurn(lock));
    }

    sender_ = std::this_thread::get_id();
    Result result;
    while (!sending_.bytes.empty() || !queued_.bytes.empty()) {
        // The swap waits until `sending_` is empty, so an interrupted record is finished before
        // anything newer leaves.
        if (sending_.bytes.empty()) std::swap(sending_, queued_);
        lock.unlock();
        result = writeSending<DumpsRecords>(style);
        lock.lock();
        // Leaves `sending_`, its cuts and `sent_` as they are, for the next drain to resume from.
        if (result.failed()) break;
        sending_.bytes.clear();
        sending_.cuts.clear();
        sent_ = 0;
    }
    writeBlocked_.store(result.failed(), std::memory_order_relaxed);
    sender_ = {};
    // This follows the clearing of `sender_` under the same lock, so a woken thread finds the turn
    // free or taken by another, and its loop in `drain` checks again.
    if (waitingForTurn_ != 0) {
        turns_.fetch_add(1, std::memory_order_release);
        turns_.notify_all();
    }
    return result;
}

template Result Transport::drain<false>(TransportStyle style, WhenBusy whenBusy);
template Result Transport::drain<true>(TransportStyle style, WhenBusy whenBusy);

Result Transport::awaitTurn(InnerLock& lock) {
    const SSLHandle* const connection = socket_.d_sslHandle.get();
    // The sender bumps the count only after this, for it cannot leave meanwhile.
    const unsigned turn = turns_.load(std::memory_order_relaxed);
    ++waitingForTurn_;
    // Let go before the socket mutex and taken again after it, which keeps the order of the two
    // locks.
    lock.unlock();
    {
        // The sender needs the socket mutex to finish, and that one is always taken first.
        const ReleasedForIO released(socket_.d_socMutex, true);
        // Returns at once if the count has already moved on, so a sender that leaves before the
        // sleep begins is not missed.
        turns_.wait(turn, std::memory_order_acquire);
    }
    lock.lock();
    --waitingForTurn_;
    return socket_.d_sslHandle.get() == connection ? Result() : Error::InvalidState;
}

template <bool DumpsRecords>
Result Transport::writeSending(TransportStyle style) {
    const ByteView all = sending_.bytes.bytes();
    const auto writeRange = [&](size_t start, size_t end) {
        // The rest of an interrupted record was dumped when it began.
        if (DumpsRecords && tracing(kTraceInfo) && sent_ == start) dumpRecord(all.subspan(start, end - start));
        size_t position = sent_ - start;
        const Result result = S_Write(all.subspan(start, end - start), position, style);
        // Stored even when the write failed, since part of the range may have gone out.
        sent_ = start + position;
        return result;
    };
    size_t start = 0;
    if (!mayIgnoreCuts(socket_.d_settings)) {
        for (const size_t cut : sending_.cuts) {
            // With a cut at 150 and `sent_` at 170, the first range is skipped and the second
            // resumes at position 20.
            if (sent_ < cut) ZEL_TRY(writeRange(start, cut));
            start = cut;
        }
    }
    return writeRange(start, all.size());
}

Result Transport::S_Write(ByteView record, size_t& position, TransportStyle style) {
    ZEL_TRACE_FUNCTION(position == 0 ? "S_Write" : "S_WriteBlockedFragment");
    const size_t from = position;
    Result result = writeThroughCallback(socket_, record, position, style);
    if (style != TransportStyle::Classic) return result;
    if (result == Error::SocketClosed) result = Error::Io;
    if (!tracing(kTraceInfo)) return result;

    // Only a record written in one go counts as whole. One of 300 bytes that blocks at 120 is
    // traced as two fragments, 0 to 120 and 120 to 300.
    if (result.ok() && from == 0) {
        ZEL_TRACE_INFO("Data Write ", dumpWritten(record, from, position));
        // Some servers are known to stall on hellos of these lengths (RFC 7685).
        if (position >= kRecordHeaderLength + 256 && position < kRecordHeaderLength + 512)
            ZEL_TRACE_INFO("recordlength >= 256 && recordlength < 512");
    } else if (result.ok() || result.isRetry()) {
        ZEL_TRACE_INFO("Fragment Write ", dumpWritten(record, from, position));
    }
    return result;
}

}  // namespace zel
