/*
 * Turns incoming SSL 3.0 to TLS 1.2 records into plaintext, one at a time. A checked header is
 * followed by the body, which is counted against the usage limits, opened and, under Deflate,
 * inflated; `plaintext_` then views the result, wherever it lies. While that view is not empty,
 * both reads return at once, so repeating them does no harm. A refusal is kept in `refusal_`,
 * which both reads test first. However a record ends, `endRecord` hands its buffer back to the
 * transport.
 */
#include "tls12/engine/record_reader.h"

#include "common/exception.h"
#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "platform/crypto/compression.h"
#include "ssl2/clear_messages.h"

namespace zel {
namespace {

/// Longer records are remarked on, but read.
constexpr size_t kUsualMaxRecordLength = kMaxPlaintextLength + 2047;

}  // namespace

RecordReader::RecordReader(SSLHandle& connection) : handle_(connection) {}

RecordReader::~RecordReader() {
    // An unfinished record may leave plaintext here, and freeing memory does not clear it.
    wipe(decompressed_);
}

Result RecordReader::readHeader() {
    ZEL_TRACE_FUNCTION("GetV3Header");
    ZEL_TRY(refusal_);
    if (!plaintext_.empty()) return {};

    if (const Result read = handle_.transport.readHeader(); read.failed()) {
        if (read == Error::SocketClosed || read == Error::InvalidState || read == Error::WouldBlock ||
            read == Error::WantRead)
            return read;
        ZEL_TRACE_ERROR("Number of bytes read did not match size of expected header");
        return Error::Io;
    }
    header_ = handle_.transport.header();
    if (handle_.agreed.version && header_.version != handle_.agreed.version->wire) {
        ZEL_TRACE_ERROR("message protocol version mismatch");
        return Error::ProtocolMismatch;
    }
    // The minor version stays open until one is agreed: a hello marked 3.1 passes even if 3.3 is
    // negotiated later.
    if (header_.version.major != traitsOf(Protocol::Ssl3).wire.major) return Error::BadMessage;
    // The low byte of an SSL 2.0 length stands where the major version does, and may well be 3.
    if (!handle_.agreed.version && beginsV2Hello(handle_.transport.headerBytes())) return Error::BadMessage;
    if (header_.length > kUsualMaxRecordLength) ZEL_TRACE_INFO("SSL MTU Overflow");
    return {};
}

Result RecordReader::readBody(MutableByteView destination) {
    ZEL_TRACE_FUNCTION("ReadMessage");
    ZEL_TRY(refusal_);
    if (!plaintext_.empty()) return {};

    ZEL_TRACE_INFO("ReadMsg trying to read : ", header_.length, " bytes");
    if (const Result read = handle_.transport.readBody(); read.failed()) {
        if (read == Error::SocketClosed)
            ZEL_TRACE_ERROR("Number of bytes read for V3 message was 0");
        else if (read != Error::WouldBlock)
            ZEL_TRACE_ERROR("V3 message read was not the expected size");
        // Returned without `refuse`, so the same call can be repeated once the transport can go
        // on.
        return read;
    }

    const bool compressed = compression_ == CompressionMethod::Deflate;
    // Compressed data has to be inflated first, and handshake or alert bytes must not land in the
    // application's buffer.
    const bool goesToCaller = !compressed && header_.contentType == ContentType::ApplicationData;
    ZEL_TRY(unprotect(goesToCaller ? destination : MutableByteView()));
    if (compressed && !plaintext_.empty()) ZEL_TRY(decompress());
    if (counter_.takeHighWater()) UsageCounter::reportHighWater(handle_.socket);
    if (!plaintext_.empty()) return {};

    ZEL_TRACE_INFO("Application data length = 0!!");
    // `consume` never sees a record without plaintext, so it has to be released here.
    endRecord();
    return Error::EmptyDataSegment;
}

Result RecordReader::unprotect(MutableByteView destination) {
    const MutableByteView body = handle_.transport.body();
    // Taken before `countRecord` advances the counter: record n must be opened with the number n,
    // not n + 1.
    const RecordContext context{counter_.sequence(), header_.contentType, header_.version};
    ZEL_TRY(countRecord(body.size()));

    const auto [verdict, content] = protection_.open(context, body, checksPaddingBytes(), destination);
    if (verdict == RecordProtection::Verdict::BadLength && !protection_.isEncryptThenMac())
        return refuse(Error::BadMessage, std::nullopt);
    // With encrypt-then-MAC, a bad length ends here too and looks the same as a bad MAC.
    if (verdict != RecordProtection::Verdict::Ok) return refuse(Error::BadMac, Alert::BadRecordMac);
    plaintext_ = content;
    decryptedInPlace_ = content.data() != destination.data();
    return {};
}

/// How a passed limit shows depends on the kind of protection.
Result RecordReader::countRecord(size_t length) {
    const SSLCipherSpec& spec = protection_.spec();
    const bool encryptThenMac = protection_.isEncryptThenMac();
    // An encrypt-then-MAC tag is not encrypted: 96 bytes with a 32-byte hash count as 64. The
    // `min` makes a body shorter than the hash count as 0 instead of wrapping around.
    const size_t encrypted = length - (encryptThenMac ? std::min(length, spec.Hash_Size) : 0);

    if (const Result bytes = counter_.CheckTDEAExhaustion(handle_.socket, cipher(), encrypted); bytes.failed())
        return encryptThenMac ? refuse(Error::BadMac, Alert::BadRecordMac) : refuse(bytes, std::nullopt);

    const Result records = counter_.advanceSequence(handle_.socket, cipher());
    if (records.ok()) return {};
    if (spec.cipherType == CipherType::Aead) return refuse(records, Alert::BadRecordMac);
    if (encryptThenMac || spec.prfHash != PrfHash::None) return refuse(Error::BadMac, Alert::BadRecordMac);
    return refuse(records, std::nullopt);
}

Result RecordReader::decompress() {
    if (!decompressor_) decompressor_ = std::make_unique<Decompressor>();
    const Result result = catchToResult([this] {
        return decompressor_->decompress(plaintext_, kMaxPlaintextLength, decompressed_) ? Result() : Error::Crypto;
    });
    if (result.failed()) return refuse(result, Alert::DecompressionFailure);
    // From here on the plaintext lies in `decompressed_`, which must stay untouched until
    // `endRecord`.
    plaintext_ = decompressed_;
    return {};
}

bool RecordReader::checksPaddingBytes() const {
    const ZELSSLEnvHandle& environment = handle_.environment();
    const bool isTls = header_.version != traitsOf(Protocol::Ssl3).wire;
    return (isTls && environment.d_strictCheckCbcPadBytes) || environment.d_strictCheckCbcPadBytesSsl;
}

/// Reading on would let an attacker delete a record by spoiling it.
Result RecordReader::refuse(Result code, std::optional<Alert> alert) {
    // `countRecord` can refuse before `unprotect` sets this flag, which would then still describe
    // an earlier record.
    decryptedInPlace_ = true;
    endRecord();
    owedAlert_ = alert;
    return refusal_ = code;
}

void RecordReader::consume(size_t count) {
    // Without this test, consuming nothing while no plaintext is left would release a record a
    // second time.
    if (count == 0) return;
    plaintext_ = plaintext_.subspan(count);
    if (plaintext_.empty()) endRecord();
}

size_t RecordReader::take(MutableByteView destination) {
    const size_t count = std::min(destination.size(), plaintext_.size());
    // The pointers are equal if `readBody` already decrypted into this buffer. Any copy has to
    // come before `consume`, which may wipe or release the source.
    if (plaintext_.data() != destination.data()) std::copy_n(plaintext_.data(), count, destination.data());
    consume(count);
    return count;
}

void RecordReader::endRecord() {
    plaintext_ = {};
    if (!decompressed_.empty()) wipe(decompressed_);
    handle_.transport.releaseRecord(decryptedInPlace_);
}

void RecordReader::changeCipherSpec(RecordProtection protection, CompressionMethod compression) {
    protection_ = std::move(protection);
    // Read from the member, as the parameter has been moved from. The value is atomic because the
    // writing thread asks for it through `cipher`.
    cipher_.store(protection_.spec().cipherAlgorithm, std::memory_order_relaxed);
    counter_ = {};
    compression_ = compression;
}

}  // namespace zel
