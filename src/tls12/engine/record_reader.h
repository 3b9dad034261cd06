#pragma once

#include <atomic>
#include <optional>

#include "connection/transport.h"
#include "connection/usage_counter.h"
#include "record/record_protection.h"

namespace zel {

class Decompressor;
struct SSLHandle;

/// Reads the records of SSL 3.0 to TLS 1.2, one at a time: `readHeader`, `readBody`, and `consume` until no plaintext
/// is left. Both reads can be repeated after any failure of the transport. A record that is refused is different: once
/// one has been, every later read fails in the same way.
class RecordReader {
public:
    explicit RecordReader(SSLHandle& connection);
    ~RecordReader();

    /// Reads the next header, unless a record is under way, and checks its version: `ProtocolMismatch` if it is not the
    /// negotiated one, and, before there is one, `BadMessage` if the major version is not 3. The header then stays with
    /// the transport, for the SSL 2.0 code to look at. The transport's other codes are `SocketClosed`, `Io`,
    /// `InvalidState`, `WouldBlock` and `WantRead`.
    Result readHeader();
    /// Of the record under way, or else of the last one.
    const RecordHeader& header() const { return header_; }

    /// Reads, verifies, decrypts and decompresses the body, unless that is done. A record without plaintext is over at
    /// once, and gives `EmptyDataSegment`. After a failure, see `takeOwedAlert`.
    ///
    /// `destination` is where the caller will at once `take` application data to. If it is large enough, that may
    /// save the copy.
    Result readBody(MutableByteView destination = {});
    /// The fatal alert that a refused record calls for, once. The reader sends none itself.
    std::optional<Alert> takeOwedAlert() { return std::exchange(owedAlert_, std::nullopt); }
    bool hasRefused() const { return refusal_.failed(); }

    /// What is left of the record.
    ByteView plaintext() const { return plaintext_; }
    /// Drops the first bytes of it. With the last one the record is over, and views of it are no longer valid.
    void consume(size_t count);
    /// Copies as much as fits and consumes it.
    size_t take(MutableByteView destination);

    /// Takes new keys into use from the next record on.
    void changeCipherSpec(RecordProtection protection, CompressionMethod compression);
    /// May be asked by the writing thread.
    CipherKind cipher() const { return cipher_.load(std::memory_order_relaxed); }

private:
    Result unprotect(MutableByteView destination);
    Result countRecord(size_t length);
    Result decompress();
    bool checksPaddingBytes() const;
    Result refuse(Result code, std::optional<Alert> alert);
    void endRecord();

    SSLHandle& handle_;
    RecordHeader header_;
    ByteView plaintext_;
    bool decryptedInPlace_ = true;

    RecordProtection protection_;
    std::atomic<CipherKind> cipher_ = CipherKind::Null;
    UsageCounter counter_;
    CompressionMethod compression_ = CompressionMethod::Null;
    std::unique_ptr<Decompressor> decompressor_;
    Bytes decompressed_;

    Result refusal_;
    std::optional<Alert> owedAlert_;
};

}  // namespace zel
