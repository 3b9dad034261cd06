#include <cerrno>

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "dtls/record.h"
#include "wire/dtls/display.h"

namespace zel {
namespace {

using zelsslProtocolDissector::DTLSV10Record;

/// Room for the longest record that a peer may send: the own MTU says nothing about the peer's.
constexpr size_t kDatagramRoom = DTLSV10Record::kHeaderLength + kMaxPlaintextLength + kMaxCiphertextExpansion;

}  // namespace

Result DTLSReadRecord::Read() {
    ZEL_TRACE_FUNCTION("DTLSRecord::Read");
    discard();
    emptyDatagram_ = false;
    if (!hasMore()) {
        const Result result = isStream_ ? receiveWholeRecord() : receive(kDatagramRoom);
        if (received_.empty()) received_.clear();
        ZEL_TRY(result);
    }
    if (emptyDatagram_) {
        record_ = {};
        return {};
    }
    decodeNext();
    return {};
}

Result DTLSReadRecord::receive(size_t count) {
    Answer answer{};
    ZEL_TRY(callApplication(Direction::Read, received_.room(count), answer));
    if (answer.value == 0) {
        ZEL_TRACE_ERROR("nb == 0 , peer closed connection");
        // Only a stream ends so. A datagram may be empty, and anybody can send one: it holds no record.
        if (isStream_) return Error::Io;
        emptyDatagram_ = true;
        return {};
    }
    if (answer.value > 0) {
        if (static_cast<size_t>(answer.value) > count) return Error::Io;
        received_.extend(static_cast<size_t>(answer.value));
        return {};
    }
    if (answer.value == ZEL_DTLS_IO_TIMED_OUT) return Error::WouldBlock;
    if (answer.value == ZEL_DTLS_IO_WOULD_BLOCK || answer.error == EAGAIN) return Error::WantRead;
    throw ZELSSLException(answer.value, "ReadMsg bad rc");
}

/// Asks a stream for the header and then for the rest, and keeps its place if it is interrupted.
Result DTLSReadRecord::receiveWholeRecord() {
    for (size_t size; (size = DTLSV10Record::sizeOfFirst(received_.bytes())) > received_.size();) {
        if (size > kLargestMtu) return Error::BadMessage;
        ZEL_TRY(receive(size - received_.size()));
    }
    return {};
}

void DTLSReadRecord::decodeNext() try {
    zelsslData in(received_.bytes().subspan(position_));
    in.decode(record_);
    position_ += in.getOffset();
    if (record_.type == ContentType::ApplicationData) return;
    ZEL_TRACE(kTraceMessages, "Data Read: ", bytes().size(), " bytes\n", hexdump("HEX", bytes()), '\n',
              display(record_));
} catch (const zelsslDissectorException& malformed) {
    cms_traceException(malformed);
    if (malformed.error() == DissectorError::NeedMore) {
        ZEL_TRACE_INFO("ZELSSLPROTOCOLDISSECTOR_ERROR_NEEDMORE");
        ZEL_TRACE_INFO("Error == ZELSSLPROTOCOLDISSECTOR_ERROR_NEEDMORE - MTU too small?");
    }
    record_ = {};
    position_ = received_.size();
}

size_t DTLSReadRecord::take(MutableByteView destination) {
    const size_t count = std::min(destination.size(), record_.fragment.size());
    std::copy_n(record_.fragment.begin(), count, destination.begin());
    record_.fragment = record_.fragment.subspan(count);
    if (record_.fragment.empty()) discard();
    return count;
}

void DTLSReadRecord::discard() {
    if (start_ != position_) wipe(bytes());
    record_.fragment = {};
    if (position_ == received_.size()) {
        received_.clear();
        position_ = 0;
    }
    start_ = position_;
}

Result DTLSReadRecord::DecryptFragment(DTLSV10Record& record, MutableByteView recordBytes) {
    using Verdict = RecordProtection::Verdict;
    RecordProtection& protection = (record.epoch == epoch_ ? state_ : previous_).protection;
    const MutableByteView body = recordBytes.subspan(DTLSV10Record::kHeaderLength);
    const bool strictPadding = !protection.isEncryptThenMac() || handle_.environment().d_strictCheckCbcPadBytes;

    const auto [verdict, plaintext] =
        protection.open({record.epochAndSequence(), record.type, record.version}, body, strictPadding);
    // Nothing in a record is the peer's until it has been authenticated, and a length that no record of these keys can
    // have is what anybody may send to the port. So it is dropped like a bad MAC (RFC 6347, 4.1.2.1 and 4.1.2.7).
    if (verdict != Verdict::Ok) return Error::BadMac;
    record.fragment = plaintext;
    return {};
}

Result DTLSReadRecord::countUsage(uint64_t sequence, ByteView recordBytes) {
    bool highWater = false;
    ZEL_TRY(state_.checkLimits(handle_.socket, sequence, recordBytes.size() - DTLSV10Record::kHeaderLength, highWater));
    if (highWater) UsageCounter::reportHighWater(handle_.socket);
    return {};
}

void DTLSReadRecord::startNextEpoch(RecordProtection protection) {
    previous_ = std::exchange(state_, DTLSEpochState());
    state_.protection = std::move(protection);
    ++epoch_;
}

}  // namespace zel
