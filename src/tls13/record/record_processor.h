#pragma once

#include <functional>
#include <optional>

#include "connection/transport.h"
#include "tls13/crypto/crypto_processor.h"
#include "tls13/record/transcript.h"
#include "wire/tls13/messages.h"

namespace zel {

struct SSLHandle;

/// The TLS 1.3 record layer (RFC 8446 section 5), key updates included. A record is protected when it is queued, so
/// keys may change before it leaves. One thread may read while another writes, and both may queue.
class tls13RecordProcessor {
public:
    tls13RecordProcessor(SSLHandle& handle, tls13CryptoProcessor& crypto, tls13MessageHistory& history);

    /// Reads one record, which stays in the transport's buffer until `release`. `Error::CoreBadMac` if it fails
    /// authentication.
    ///
    /// Application data whose record fits in `destination`, all but its type, is opened straight into it, and is the
    /// caller's at once: so it is not copied once more. A message or an alert opened there goes back into the record,
    /// and `destination` is wiped.
    Result read(tls13Plaintext& record, MutableByteView destination = {});
    /// A record opened elsewhere left only ciphertext behind.
    void release() { transport_.releaseRecord(!std::exchange(openedElsewhere_, false)); }

    /// Sends application data. A write that blocks has accepted a record, and one without data finishes it. So does
    /// the same write again, except with I/O events, where that is more data.
    Transfer write(ByteView data);
    /// Cuts `content` into records and queues them, one straight after the other.
    void queuedWrite(ContentType type, ByteView content);
    /// The same for handshake messages, each of which starts a record. They are made while no other thread can queue
    /// anything or change the write keys.
    void queuedWriteTogether(const std::function<std::vector<Bytes>()>& makeMessages);

    /// Writes all that is queued.
    Result flush();
    /// For the reading side, which leaves the work to a writer that is at it.
    Result flushFromReader() { return fromTransport(transport_.flush(TransportStyle::Tls13)); }
    /// The reading side has queued something that the peer waits for. Every read pushes it on until it has left.
    void oweFlush() { flushOwed_ = true; }
    bool owesFlush() const { return flushOwed_; }
    /// With I/O events, keeps what the last write accepted for the next to report.
    void holdAccepted(size_t count) { accepted_ = count; }

    /// Server: the client has offered early data, which we refuse. Its records are skipped until the first that is
    /// not, up to a bound.
    void skipOfferedEarlyData() { earlyDataOffered_ = true; }

    /// Counts an answer to a CertificateRequest. False if the peer keeps asking without reading the answers.
    bool admitAnswer();

    /// Queues a KeyUpdate that asks for the peer's, and moves to the next write keys.
    void requestKeyUpdate();
    /// Acts on the peer's KeyUpdate.
    void acceptKeyUpdate(zelsslTLS13::KeyUpdateRequest request);

    /// The codes of TLS 1.3 for what the transport reports: every call on the transport goes through here.
    static Result fromTransport(Result result);
    static Transfer fromTransport(Transfer transfer);

private:
    Result flushWhatIsOwed();
    Result readRecord();
    std::optional<Result> unprotect(tls13Plaintext& record, MutableByteView destination);
    void keepInRecord(tls13Plaintext& record, MutableByteView opened);
    bool skipEarlyData();

    bool queueRecords(Transport::Queue& queue, ContentType type, ByteView content);
    void queueRecord(Transport::Queue& queue, ContentType type, ByteView content);
    void queueKeyUpdate(zelsslTLS13::KeyUpdateRequest request);
    void reportKeyChange() const;

    SSLHandle& handle_;
    Transport& transport_;
    tls13KRY& readState_;
    tls13KRY& writeState_;
    tls13MessageHistory& history_;

    /// The reading side's.
    bool flushOwed_ = false;
    bool earlyDataOffered_ = false;
    bool openedElsewhere_ = false;
    size_t earlyDataSkipped_ = 0;
    /// The writing side's: what the last write with I/O events accepted, until that has been reported.
    size_t accepted_ = 0;
    /// The last record queued answers a KeyUpdate.
    std::atomic<bool> answerIsLast_ = false;
    /// The answers to CertificateRequests since the queue was last seen empty, or the application last added to it.
    std::atomic<unsigned> waitingAnswers_ = 0;
};

}  // namespace zel
