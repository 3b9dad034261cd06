/*
 * Rebuilds one handshake message at a time from the records kept in a sliding window. `collect`
 * feeds them in number order to `pushBack`, which files matching fragments through `add` and then
 * tries `assemble`. The result stays in `assembled_`, and later calls return it again, until
 * `clear` empties the state.
 */
#include "dtls/reassembly.h"

namespace zel {

using namespace zelsslProtocolDissector;

std::optional<DTLSV10Handshake> DTLSV10HandshakeReadProcessor::collect(zelDTLSSlidingWindow& window) {
    zelDTLSSlidingWindow::Records& records = window.records();
    for (auto record = records.begin(); record != records.end() && !assembled_;) {
        auto& [bytes, searchedFor] = record->second;
        // A record already searched for this number is not decoded again.
        const bool stillNeeded = searchedFor == sequence_ || pushBack(bytes);
        searchedFor = sequence_;
        record = stillNeeded ? std::next(record) : records.erase(record);
    }
    if (!assembled_) return std::nullopt;
    return DTLSV10Handshake(type_, sequence_, *assembled_);
}

void DTLSV10HandshakeReadProcessor::clear() {
    fragments_.clear();
    storedBytes_ = 0;
    assembled_.reset();
}

/// Whether the record also holds something of a later message.
bool DTLSV10HandshakeReadProcessor::pushBack(ByteView record) {
    bool holdsLater = false;
    for (const DTLSV10HandshakeFragment& fragment : decodeWire<DTLSV10HandshakeDissector>(record)) {
        if (fragment.message_seq == sequence_) add(fragment);
        holdsLater = holdsLater || fragment.message_seq > sequence_;
    }
    assemble();
    return holdsLater;
}

void DTLSV10HandshakeReadProcessor::add(const DTLSV10HandshakeFragment& fragment) {
    const size_t size = fragment.body.size();
    if ((size == 0 && fragment.length != 0) || fragment.fragment_offset + size > fragment.length) return;
    if (!fragments_.empty() && (fragment.msg_type != type_ || fragment.length != length_)) return;
    type_ = fragment.msg_type;
    length_ = fragment.length;

    if (const auto replaced = fragments_.extract(fragment.fragment_offset)) storedBytes_ -= replaced.mapped().size();
    // No fragment exceeds `length_`, so this one fits once the rest is dropped: with length 100
    // and 130 bytes held, another 80 would make 210.
    if (storedBytes_ + size > 2 * length_) clear();
    fragments_.emplace(fragment.fragment_offset, toBytes(fragment.body));
    storedBytes_ += size;
}

void DTLSV10HandshakeReadProcessor::assemble() {
    if (fragments_.empty() || storedBytes_ < length_) return;
    Bytes body;
    for (const auto& [offset, bytes] : fragments_) {
        if (offset > body.size()) return;
        // A fragment that begins inside the assembled part is skipped whole: after 0-49, one at 30
        // adds nothing and one at 50 continues.
        if (offset == body.size()) append(body, bytes);
    }
    if (body.size() == length_) assembled_ = std::move(body);
}

}  // namespace zel
