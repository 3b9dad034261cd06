#pragma once

#include <atomic>
#include <deque>
#include <mutex>

#include "connection/usage_counter.h"
#include "record/record_buffer.h"
#include "record/record_protection.h"
#include "wire/dtls/record.h"

namespace zel {

struct SSLHandle;

/// One direction of a connection in one epoch.
struct DTLSEpochState {
    /// Counts a record against the usage limits that the environment has switched on. Sets `highWater` if the
    /// application is to be told that one is near.
    Result checkLimits(const ZELSSLSocHandle& socket, uint64_t sequence, size_t length, bool& highWater);

    RecordProtection protection;
    UsageCounter bytes;
    /// Writing: the number of the next record.
    uint64_t nextSequence = 0;
};

/// What the two directions of the record layer share: the path MTU, and the way that they call the application.
class DTLSRecord {
public:
    static constexpr int kDefaultMtu = 548;
    static constexpr int kLargestMtu = 16356;

    explicit DTLSRecord(SSLHandle& connection) : handle_(connection) {}

    int GetMTU() const { return mtu_; }
    /// 0 makes the transport a stream of bytes. A value that is out of range changes nothing.
    void SetMTU(int mtu);

protected:
    /// What a callback returned, and the `errno` that it left.
    struct Answer {
        int value;
        int error;
    };
    enum class Direction { Read, Write };

    /// Calls the read or the write function, without the socket mutex if I/O is protected. Fails if there is no such
    /// function, or if the socket has lost this connection meanwhile.
    Result callApplication(Direction direction, MutableByteView bytes, Answer& answer) const;

    SSLHandle& handle_;
    std::atomic<int> mtu_ = kDefaultMtu;
    std::atomic<bool> isStream_ = false;
};

/// Takes datagrams from the read function, and gives their records one by one.
class DTLSReadRecord : public DTLSRecord {
public:
    using DTLSRecord::DTLSRecord;

    /// Moves on to the next record, and reads if there is none left. What does not decode is dropped, and leaves a
    /// record of type 0, as does an empty datagram. Gives `WantRead` if the transport would block.
    Result Read();
    /// Whether `Read` has another record without asking the transport.
    bool hasMore() const { return !isStream_ && position_ < received_.size(); }
    /// Whether the last `Read` found an empty datagram.
    bool foundEmptyDatagram() const { return emptyDatagram_; }

    /// The latest record. Its fragment is what `take` has left of it.
    const zelsslProtocolDissector::DTLSV10Record& record() const { return record_; }
    /// All its bytes, header included.
    MutableByteView bytes() const { return received_.bytes().subspan(start_, position_ - start_); }
    /// Makes the fragment of the latest record its plaintext; see `DecryptFragment`.
    Result unprotect() { return DecryptFragment(record_, bytes()); }
    /// Copies as much of the fragment as fits, and consumes it.
    size_t take(MutableByteView destination);
    /// Ends the latest record, and with the last one gives the buffer back.
    void discard();

    /// Verifies and decrypts a record of the current or the previous epoch in place. `BadMac` for every record that
    /// does not open, whatever its length: it is merely to be dropped.
    Result DecryptFragment(zelsslProtocolDissector::DTLSV10Record& record, MutableByteView recordBytes);
    /// Counts a record of the current epoch against the usage limits. Only a new and authentic one may, or anybody
    /// could use them up.
    Result countUsage(uint64_t sequence, ByteView recordBytes);

    uint16_t epoch() const { return epoch_; }
    /// The keys of the epoch that it ends stay for the peer's late and repeated records.
    void startNextEpoch(RecordProtection protection);

private:
    Result receive(size_t count);
    Result receiveWholeRecord();
    void decodeNext();

    RecordBuffer received_;
    // Where the latest record lies in it
    size_t start_ = 0;
    size_t position_ = 0;
    zelsslProtocolDissector::DTLSV10Record record_;
    bool emptyDatagram_ = false;

    uint16_t epoch_ = 0;
    DTLSEpochState state_;
    DTLSEpochState previous_;
};

/// Protects records and hands each to the write function as one datagram. A reading and a writing thread may both use
/// it: a record is numbered and protected in one step, in a buffer of its own.
class DTLSWriteRecord : public DTLSRecord {
public:
    using DTLSRecord::DTLSRecord;

    /// Gives `WantWrite` if the transport would block, `WouldBlock` if the datagram was too large (which lowers the
    /// MTU), and `Io` for its other failures. The record is then lost, except on a stream: there it stays to be
    /// flushed.
    Result WriteFragment(ContentType type, ByteView fragment) { return WriteFragment(type, fragment, epoch_); }
    /// The same in an epoch that may be over.
    Result WriteFragment(ContentType type, ByteView fragment, uint16_t epoch);
    /// For a record that may as well get lost: what the transport makes of it is no failure.
    Result writeUnreliably(ContentType type, ByteView fragment, uint16_t epoch);

    /// On a stream: whether bytes are waiting, and writing them. Every later record queues behind them.
    bool hasUnsent();
    Result flush();

    uint16_t epoch() const { return epoch_; }
    void IncrementEpochWriteState(RecordProtection protection);
    /// The most plaintext that one record of the current epoch carries.
    size_t GetMaxFragmentLength() const;

private:
    Result protect(ContentType type, ByteView fragment, uint16_t epoch, RecordBuffer& out, bool& highWater);
    Transfer Write(MutableByteView record, size_t offset);
    int GetNextLowerMTU() const;

    /// The current epoch, and the one before it, in which the last flight may have begun.
    DTLSEpochState& stateOf(uint16_t epoch) { return epochs_[epoch % epochs_.size()]; }
    const DTLSEpochState& stateOf(uint16_t epoch) const { return epochs_[epoch % epochs_.size()]; }

    std::atomic<uint16_t> epoch_ = 0;

    // Guarded by the mutex, which is never held over a callback
    mutable std::mutex mutex_;
    std::array<DTLSEpochState, 2> epochs_;
    std::deque<Bytes> unsent_;
    size_t sentOfFirst_ = 0;
    bool flushing_ = false;
};

}  // namespace zel
