/*
 * Reads and writes SSL 2.0 records, in the clear until setKeys and then with an MD5 MAC and a bulk
 * cipher. Reading goes from the header to the body to unprotect, which narrows the message to the
 * plaintext; SSLV2_Read then hands it out piece by piece. Writing builds each record in place in
 * the transport's queue and encrypts it there. Both directions count their records, clear ones
 * included, because the count enters the MAC and must match the peer's. Progress on a header or
 * body is remembered, so a read can be repeated after a retry.
 */
#include "ssl2/records.h"

#include "common/constant_time.h"
#include "common/exception.h"
#include "common/trace.h"
#include "record/algorithms.h"
#include "ssl2/clear_messages.h"

namespace zel {
namespace {

constexpr size_t kMacLength = digestSize(HashAlgorithm::Md5);
/// A header that ends with a padding length leaves fourteen bits for the length of the record, and one for an escape.
constexpr size_t kPaddedHeaderLength = kSsl2HeaderLength + 1;
constexpr uint16_t kEscapeBit = 0x4000;
/// With its MAC and any padding, this much data fits those fourteen bits.
constexpr size_t kMaxDataLength = 16359;

/// A peer that is gone between two records shows as an I/O error, for this version has no orderly closure.
Result headerFailure(Result failure) {
    return failure.isRetry() || failure == Error::InvalidState ? failure : Error::Io;
}

Cipher bulkCipher(const ZELKRYCompositeAlgorithmFactory& factory, CipherKind kind, CipherDirection way, ByteView secret,
                  ByteView iv) {
    std::optional<Cipher> cipher = makeBulkCipher(factory, kind, way, secret, iv);
    if (!cipher) throw ZELSSLException(Error::Internal, "not an SSL 2.0 cipher");
    return std::move(*cipher);
}

}  // namespace

// The secret is kept beside the cipher because the same key also begins the input of each MAC.
Ssl2Records::Direction::Direction(const ZELKRYCompositeAlgorithmFactory& factory, CipherKind kind, CipherDirection way,
                                  ByteView secret, ByteView iv)
    : key(toSecret(secret)), cipher(bulkCipher(factory, kind, way, secret, iv)), md5(factory, HashAlgorithm::Md5) {}

Ssl2Records::Direction::~Direction() {
    ZEL_TRACE_LEAF_FUNCTION("SSL_C_Destroy_Context");
}

// Hashes the key, the data with its padding, and the sequence number as four big-endian bytes, in
// that order. Both peers must feed the same order.
DigestValue Ssl2Records::Direction::SSLV2CalcMAC(ByteView dataAndPadding, uint32_t sequence) {
    ZEL_TRACE_FUNCTION("SSLV2CalcMAC");
    std::array<uint8_t, sizeof sequence> number;
    writeBigEndian(number, sequence);
    return md5.compute({key, dataAndPadding, number});
}

// The sequence counters are left alone: they go on from the clear records that came before the
// keys.
void Ssl2Records::setKeys(const ZELKRYCompositeAlgorithmFactory& factory, CipherKind cipher, ByteView readKey,
                          ByteView writeKey, ByteView iv) {
    // Each direction's cipher runs on from record to record, as one key stream or one CBC chain.
    const auto make = [&](std::optional<Direction>& direction, CipherDirection way, ByteView key) {
        ZEL_TRACE_FUNCTION("SSL_C_Create_Context");
        direction.emplace(factory, cipher, way, key, iv);
    };
    make(read_, CipherDirection::Decrypt, readKey);
    make(write_, CipherDirection::Encrypt, writeKey);
}

// A start of 0x80 0x15 means 21 bytes without padding; 0x00 0x18 0x03 means 24 bytes, 3 of them
// padding. If the read of the third byte must be retried, hasHeaderStart_ keeps the first two from
// being read again.
Result Ssl2Records::readHeader(Header& header) {
    const MutableByteView start = MutableByteView(headerBytes_).first(kSsl2HeaderLength);
    if (!hasHeaderStart_) ZEL_TRY(transport_.S_Read(start));
    hasHeaderStart_ = true;

    const size_t leading = readBigEndian(start);
    if (leading & kSsl2ShortHeaderBit) {
        header = {leading - kSsl2ShortHeaderBit, 0, false};
    } else {
        ZEL_TRY(transport_.S_Read(MutableByteView(headerBytes_).subspan(kSsl2HeaderLength)));
        // With the escape bit set, the length still contains that bit. SSLV2_ReadRecord refuses
        // such a header before it uses the length.
        header = {leading, headerBytes_.back(), (leading & kEscapeBit) != 0};
    }
    hasHeaderStart_ = false;
    return {};
}

Result Ssl2Records::SSLV2_ReadRecord() {
    ZEL_TRACE_FUNCTION("SSLV2_ReadRecord");
    // A header kept from an earlier call means that its body is still due, so the read goes on
    // there.
    if (!header_) {
        endRecord();
        Header header{};
        if (const Result read = readHeader(header); read.failed()) return headerFailure(read);
        header_ = header;
    }
    if (header_->escape) return Error::Unsupported;

    ZEL_TRY(transport_.S_Read(body_.room(header_->length)));
    body_.extend(header_->length);
    message_ = body_.bytes();
    padding_ = header_->padding;
    header_.reset();
    // Counted once the record is complete, so a retry does not count it twice. This is why
    // unprotect uses the count less one.
    ++readSequence_;
    return {};
}

// A protected record has at least the 16 bytes of its MAC, so a body of 3 bytes cannot be one.
// That allows an ERROR to be recognised before decryption, and the test still holds afterwards.
bool Ssl2Records::holdsClearError() const {
    return body_.size() == kSsl2ErrorLength && Ssl2MessageType{body_.bytes().front()} == Ssl2MessageType::Error;
}

Result Ssl2Records::SSLV2_ReadMessage() {
    ZEL_TRACE_FUNCTION("SSLV2_ReadMessage");
    ZEL_TRY(SSLV2_ReadRecord());
    if (holdsClearError()) return {};
    const Result opened = unprotect();
    if (opened.failed()) endRecord();
    return opened;
}

Result Ssl2Records::unprotect() {
    Direction* read = read_ ? &*read_ : nullptr;
    if (!read) return Error::InvalidState;
    const MutableByteView body = body_.bytes();
    // Guards the subtractions below. A body of 24 bytes with 3 of padding leaves 24 - 16 - 3 = 5
    // bytes of message.
    if (kMacLength + padding_ > body.size()) return Error::BadMessage;
    if (body.size() % read->cipher.blockSize() != 0) return Error::Crypto;

    {
        ZEL_TRACE_FUNCTION("SSL_C_commonDecrypt");
        read->cipher.process(body);
    }
    const ByteView padded = body.subspan(kMacLength);
    // The MAC is compared before message_ is narrowed to the plaintext, and in constant time, so
    // that the timing does not show how many bytes matched.
    if (!zelsslConstTimeCompare(body.first(kMacLength), read->SSLV2CalcMAC(padded, readSequence_ - 1)))
        return Error::BadMac;
    message_ = padded.first(padded.size() - padding_);
    return {};
}

// message_ is a view into body_, so both are cleared together, after the plaintext is wiped.
void Ssl2Records::endRecord() {
    if (!body_.empty()) wipe(body_.bytes());
    body_.clear();
    message_ = {};
}

// A message larger than the destination is kept for later calls: 100 bytes read into 60 give 60
// and then 40. Only when it is used up is the next record read.
Transfer Ssl2Records::SSLV2_Read(MutableByteView destination) {
    ZEL_TRACE_FUNCTION("SSLV2_Read");
    if (message_.empty()) {
        ZEL_TRY(SSLV2_ReadMessage());
        if (holdsClearError()) {
            const Result error = resultOfErrorMessage(message_);
            endRecord();
            return error;
        }
    }
    const size_t count = std::min(destination.size(), message_.size());
    std::copy_n(message_.begin(), count, destination.begin());
    message_ = message_.subspan(count);
    if (message_.empty()) endRecord();
    return count;
}

Result Ssl2Records::sendClear(ByteView message) {
    ZEL_TRACE_FUNCTION("SendClearMsg");
    // A length of 0x8000 or more would run into the flag bit of the header.
    if (message.size() >= kSsl2ShortHeaderBit) return Error::Unsupported;
    transport_.lockQueue().add(frameClearMessage(message));
    // Clear records count too, or the MAC of the first protected record would carry the wrong
    // number.
    ++writeSequence_;
    return transport_.flush().ok() ? Result() : Error::Io;
}

// Takes at most one record's worth of data and returns how much it took, so the caller can offer
// the rest again.
Transfer Ssl2Records::queueRecord(ByteView data) {
    Direction* write = write_ ? &*write_ : nullptr;
    if (!write) return Error::InvalidState;
    data = data.first(std::min(data.size(), kMaxDataLength));
    const size_t block = write->cipher.blockSize();
    // The MAC's 16 bytes already fill whole 8-byte blocks, so only the data is counted. With such
    // blocks, 5 bytes of data get 3 of padding and a length of 24; the largest data, 16359 bytes,
    // gets 1 and a length of 16376, below the limit of 16383.
    const auto padding = static_cast<uint8_t>((block - data.size() % block) % block);
    const size_t length = kMacLength + data.size() + padding;

    // The queue stays locked until the record is committed. Sequence number and cipher state both
    // advance here, so records must enter the queue in the order in which they are encrypted.
    Transport::Queue queue = transport_.lockQueue();
    const MutableByteView record = queue.reserve((padding != 0 ? kPaddedHeaderLength : kSsl2HeaderLength) + length);
    writeBigEndian(record.first(kSsl2HeaderLength), padding != 0 ? length : length | kSsl2ShortHeaderBit);
    if (padding != 0) record[kSsl2HeaderLength] = padding;

    const MutableByteView body = record.last(length);
    const MutableByteView padded = body.subspan(kMacLength);
    copyBytes(data, padded.begin());
    std::ranges::fill(padded.last(padding), padding);
    // Data and padding must be in place before the MAC is taken over them, and the MAC before the
    // encryption, which covers all three.
    copyBytes(write->SSLV2CalcMAC(padded, writeSequence_++), body.begin());
    {
        ZEL_TRACE_FUNCTION("SSL_C_commonEncrypt");
        write->cipher.process(body);
    }
    queue.commit(record.size());
    return data.size();
}

Transfer Ssl2Records::SSLV2_Write(ByteView data) {
    ZEL_TRACE_FUNCTION("SSLV2_Write");
    const auto queueNext = [this](ByteView rest, bool) { return queueRecord(rest); };
    // Empty data makes no record; it only lets the transport complete an earlier send.
    const Transfer written = data.empty() ? transport_.completeSend(TransportStyle::Classic)
                                          : transport_.send(data, TransportStyle::Classic, queueNext);
    if (written.result == Error::Io) ZEL_TRACE_INFO("S_Write() return error");
    return written;
}

}  // namespace zel
