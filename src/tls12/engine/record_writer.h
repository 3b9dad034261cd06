#pragma once

#include "tls12/engine/record_reader.h"

namespace zel {

class Compressor;

/// Makes the records of SSL 3.0 to TLS 1.2 and queues them with the transport. Only `write` does I/O: what else is
/// queued leaves with the next `Transport::flush`, so the queue is the outgoing flight too. A reading and a writing
/// thread may both use it.
///
/// `maxFragmentLength` is the session's. Queueing fails only at a usage limit, or if that length leaves no room.
class RecordWriter {
public:
    /// The usage limits of both directions go by the cipher of `reader`.
    RecordWriter(SSLHandle& connection, const RecordReader& reader);
    ~RecordWriter();

    /// Cuts `data` into records, compresses and protects them, and queues them all.
    Result queue(ContentType type, ByteView data, size_t maxFragmentLength);
    /// Queues a hello in SSL 2.0 format, header and all, as it is.
    void queueV2Record(ByteView record);

    /// Queues ChangeCipherSpec and takes the new keys into use, in one step. With `mayHold` (outside I/O-event
    /// handshakes) and record coalescing on, the record is held back to leave together with the next.
    Result changeCipherSpec(RecordProtection protection, CompressionMethod compression, bool mayHold);

    /// Sends application data of any length. After an interruption, the same call goes on where it stopped; success is
    /// the full length. With I/O events, use `queue` and `Transport::flushInTurn` instead.
    Transfer write(ByteView data, size_t maxFragmentLength);

    /// The most plaintext that one record carries; 15384 until the first ChangeCipherSpec.
    size_t maxWriteFragment(size_t maxFragmentLength) const;

private:
    template <class Step>
    auto withQueue(Step step);

    Transfer queueNext(Transport::Queue& queue, ContentType type, ByteView rest, bool isFirst,
                       size_t maxFragmentLength);
    std::optional<size_t> cbcCountermeasureLength(ContentType type, size_t length) const;
    Result SSL_WriteFragment(Transport::Queue& queue, ContentType type, ByteView fragment);
    template <class QueueRecord>
    Result SSL_WriteCompressedFragment(ContentType type, ByteView fragment, MutableByteView room,
                                       QueueRecord queueRecord);
    Transfer protect(ContentType type, ByteView fragment, MutableByteView record);
    ByteView compress(ByteView fragment);
    ProtocolVersion recordVersion() const;

    SSLHandle& handle_;
    const RecordReader& reader_;

    // Guarded by the lock of the transport's queue
    RecordProtection protection_;
    UsageCounter counter_;
    CompressionMethod compression_ = CompressionMethod::Null;
    std::unique_ptr<Compressor> compressor_;
    Bytes compressed_;
    Bytes heldCCS_;
    /// What the protection takes from a record's length; negative until the first ChangeCipherSpec.
    std::atomic<int> overhead_ = -1;
};

}  // namespace zel
