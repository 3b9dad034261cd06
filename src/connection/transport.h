#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "common/result.h"
#include "record/record_buffer.h"
#include "record/record_header.h"
#include "settings/soc_mutex.h"

namespace zel {

struct ZELSSLSocHandle;

/// How the engine that calls meets a blocked transport, and what the transport traces of the bytes. It does not
/// change how a failure is reported: `SocketClosed` for a peer that has closed, `Io` for a callback that failed,
/// `InvalidState` for a socket that lost its connection meanwhile, and `WouldBlock`, `WantRead` or `WantWrite` for a
/// transport that blocked. Each engine gives them codes of its own where its records meet the transport.
enum class TransportStyle {
    /// Up to TLS 1.2. A blocked transport is waited for if the socket has a time-out or a would-block handler, whose
    /// refusal is passed on. Otherwise it gives `WouldBlock`, or `WantRead` or `WantWrite` with I/O events on. A peer
    /// that closes under a write fails it with `Io`, for these engines give up on any failed write wherever they flush.
    /// Dumps records to the trace.
    Classic,
    /// Never waits, and always gives `WantRead` or `WantWrite`.
    Tls13,
};

/// The one way to the read and write callbacks of a stream connection. Both directions keep their exact position
/// whatever interrupts them, so every call can be repeated, and no byte is lost or sent twice.
///
/// With protected I/O the socket mutex is let go around the callbacks; if the socket has lost its connection by the
/// time it is taken again, the result is `InvalidState`. One thread may read while another writes, and both may queue.
class Transport {
public:
    explicit Transport(ZELSSLSocHandle& socket);

    // Reading. Nothing is read ahead.

    /// Reads the next record's header, unless it has been read and the record not released. Does not judge it.
    Result readHeader(TransportStyle style = TransportStyle::Classic);
    bool hasHeader() const { return hasHeader_; }
    /// The latest header, as it came and decoded. It stays after the release until another begins to arrive.
    ByteView headerBytes() const { return headerBytes_; }
    RecordHeader header() const { return RecordHeader::parse(headerBytes_); }

    /// Reads the body that the header announces.
    Result readBody(TransportStyle style = TransportStyle::Classic);
    /// The body, which may be changed in place. It is lent until the release.
    MutableByteView body() const { return body_.bytes(); }
    /// Ends the record and gives its buffer back, wiped unless the caller knows that it holds no plaintext.
    void releaseRecord(bool holdsPlaintext = true);

    /// Fills `buffer`, for records of another shape (SSL 2.0). After a failure, repeat it with the same buffer.
    Result S_Read(MutableByteView buffer, TransportStyle style = TransportStyle::Classic);

    // Writing

    /// The end of the outgoing queue, locked. Hold one while numbering and protecting records, and while changing the
    /// write keys, so that records leave in the order of their numbers. Do no I/O and call no application code
    /// meanwhile.
    class Queue {
    public:
        /// Room in which to build a record.
        MutableByteView reserve(size_t length) { return transport_.queued_.bytes.room(length); }
        /// Queues the first `length` bytes of that room. Each record is one request to an application's write callback,
        /// unless it is to `join` the one before.
        void commit(size_t length, bool join = false);
        /// Queues a copy of a finished record.
        void add(ByteView record, bool join = false);

    private:
        friend class Transport;
        explicit Queue(Transport& transport) : transport_(transport), lock_(transport.mutex_, transport.locks_) {}

        Transport& transport_;
        const InnerLock lock_;
    };
    Queue lockQueue() { return Queue(*this); }

    /// Writes all that is queued, beginning with the rest of an interrupted record. If another thread is sending just
    /// now, this succeeds at once and that thread writes it: a reader must never wait for a writer.
    Result flush(TransportStyle style = TransportStyle::Classic) { return drain<false>(style, WhenBusy::Leave); }
    /// The same for the writing thread, which waits its turn so that the queue stays short.
    Result flushInTurn(TransportStyle style = TransportStyle::Classic) { return drain<false>(style, WhenBusy::Wait); }
    /// As `flush`, and dumps each record to the trace before it is first written, as the flight of a handshake with
    /// I/O events does.
    Result flushDumpingRecords() { return drain<true>(TransportStyle::Classic, WhenBusy::Leave); }

    /// Whether the last attempt to write was interrupted.
    bool writeBlocked() const { return writeBlocked_; }
    /// Whether anything that was queued has not been written yet.
    bool hasUnsent();

    /// Sends application data, a record at a time. `queueRecord(rest, isFirst)` queues a record for the start of `rest`
    /// and gives a `Transfer` with the number of bytes that it took. After an interruption the application repeats
    /// the call, and it goes on after the bytes already taken. Success is always the full length.
    template <class QueueRecord>
    Transfer send(ByteView data, TransportStyle style, QueueRecord queueRecord) {
        if (data.size() < taken_) return Error::InvalidBufferSize;
        if (taken_ != 0 || writeBlocked()) ZEL_TRY(flushInTurn(style));
        while (taken_ < data.size()) {
            const Transfer record = queueRecord(data.subspan(taken_), taken_ == 0);
            ZEL_TRY(record.result);
            taken_ += record.count;
            const size_t rest = data.size() - taken_;
            if (rest == 0 || rest > kShortTail) ZEL_TRY(flushInTurn(style));
        }
        return std::exchange(taken_, 0);
    }
    /// Ends an interrupted `send` without the rest of its data: writes what it had taken, and gives that count.
    Transfer completeSend(TransportStyle style);

private:
    /// A last record with no more than this leaves together with the one before it.
    static constexpr size_t kShortTail = 256;

    enum class WhenBusy { Leave, Wait };

    struct Outgoing {
        RecordBuffer bytes;
        /// Where one request to the write callback ends and the next begins.
        std::vector<size_t> cuts;
    };

    // A choice made at compile time, for the dump must cost the other flushes nothing.
    template <bool DumpsRecords>
    Result drain(TransportStyle style, WhenBusy whenBusy);
    Result awaitTurn(InnerLock& lock);
    template <bool DumpsRecords>
    Result writeSending(TransportStyle style);
    Result S_Write(ByteView record, size_t& position, TransportStyle style);

    ZELSSLSocHandle& socket_;

    // The reader's
    std::array<uint8_t, kRecordHeaderLength> headerBytes_{};
    bool hasHeader_ = false;
    RecordBuffer body_;
    size_t readOffset_ = 0;

    // Guarded by the socket mutex where that serialises the calls, for then every thread that comes here holds it
    // (outside the callbacks, where it is let go). Otherwise by the transport's own mutex, which is never held over a
    // callback.
    const bool locks_;
    std::mutex mutex_;
    std::thread::id sender_;
    /// Threads in `awaitTurn`.
    unsigned waitingForTurn_ = 0;
    Outgoing queued_;
    std::atomic<bool> writeBlocked_ = false;
    /// Counts the senders that have left while another thread waited its turn. The waiter sleeps on it.
    std::atomic<unsigned> turns_ = 0;

    // The sender's: these bytes stay where they are while a callback looks at them
    Outgoing sending_;
    size_t sent_ = 0;

    // The writer's
    size_t taken_ = 0;
};

}  // namespace zel
