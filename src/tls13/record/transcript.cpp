/*
 * Collects handshake messages byte for byte and hashes them late: adding only appends, and the
 * digest catches up from hashedLength_ when a hash is asked for. That length runs ahead of the
 * stored messages while the digest holds the start of the next one. The connection's history is
 * separate: the handshake, and a bounded run of later messages behind a mutex.
 */
#include "tls13/record/transcript.h"

#include "common/trace.h"
#include "tls13/post_quantum/hello_mark.h"
#include "wire/tls13/record.h"
#include "wire/tls13/transcript.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

void traceMessage(ByteView message) {
    ZEL_TRACE(kTraceMessages, "tls13RecordProcessor::Transcript::add ", message.size(), " bytes \n",
              hexdump("hex", message), '\n');
    ZEL_TRACE(kTraceMessages, displayTls13Transcript(message));
}

}  // namespace

std::string displayTls13Transcript(ByteView messages) {
    auto transcript = decodeWire<TLSV13HandshakeTransscriptDissector>(messages);
    transcript.isMarked = carriesHelloMark;
    return display(transcript, 1);
}

void tls13Transcript::add(ByteView message) {
    constexpr size_t kUsualSize = 4096;
    const size_t headLength = hashedLength_ > messages_.size() ? hashedLength_ - messages_.size() : 0;
    // Say 100 bytes are stored and a 40-byte head was hashed, so hashedLength_ is 140. If the
    // message at that address arrives with 60 bytes, the digest stays and later takes in only the
    // last 20.
    if (headLength != 0 && (message.data() != hashedHead_ || message.size() < headLength)) digest_.reset();
    if (messages_.empty()) messages_.reserve(kUsualSize);
    append(messages_, message);
    traceMessage(message);
}

void tls13Transcript::startFrom(Bytes messages) {
    messages_ = std::move(messages);
    digest_.reset();
    // The cached hash is matched by length and algorithm alone, so different messages of the same
    // length would otherwise get the old one.
    lastHash_ = {};
}

void tls13Transcript::replaceByMessageHash(HashAlgorithm hash) {
    // The hash is taken before startFrom discards the messages it covers.
    startFrom(encodeHandshake(transcriptHash(hash).view(), HandshakeType::MessageHash));
}

HashState& tls13Transcript::hashedUpToEnd(HashAlgorithm hash) {
    if (!digest_ || digest_->algorithm() != hash || hashedLength_ > messages_.size()) {
        digest_.emplace(factory_, hash);
        hashedLength_ = 0;
    }
    digest_->update(messages().subspan(hashedLength_));
    hashedLength_ = messages_.size();
    return *digest_;
}

DigestValue tls13Transcript::transcriptHash(HashAlgorithm hash) {
    // Messages are only ever appended, so the length tells whether they are still those that were hashed.
    const bool known = !lastHash_.empty() && lastHashLength_ == messages_.size() && lastHashAlgorithm_ == hash;
    if (!known) {
        lastHash_ = hashedUpToEnd(hash).peek();
        lastHashLength_ = messages_.size();
        lastHashAlgorithm_ = hash;
    }
    return lastHash_;
}

DigestValue tls13Transcript::hashWithStartOf(HashAlgorithm hash, ByteView head) {
    HashState& digest = hashedUpToEnd(hash);
    digest.update(head);
    hashedLength_ += head.size();
    // Kept only to be compared in add. lastHash_ is left alone, since this hash covers more than
    // messages_.
    hashedHead_ = head.data();
    return digest.peek();
}

void tls13MessageHistory::addPostHandshake(ByteView message) {
    traceMessage(message);
    const std::lock_guard lock(mutex_);
    append(later_, message);
    if (laterCount_ < kMaxPostHandshakeMessages) {
        ++laterCount_;
        return;
    }
    ZEL_TRACE_INFO("Transcript size reached max depth");
    // The new message is already in, so dropping the oldest leaves 30, and laterCount_ stays as it
    // is.
    later_.erase(later_.begin(), later_.begin() + static_cast<ptrdiff_t>(TLSV13Handshake::sizeOfFirst(later_)));
}

Bytes tls13MessageHistory::getAllHSTraffic() const {
    Bytes all = handshake_;
    const std::lock_guard lock(mutex_);
    append(all, later_);
    return all;
}

}  // namespace zel
