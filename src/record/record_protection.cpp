#include "record/record_protection.h"

#include "common/constant_time.h"
#include "common/trace.h"
#include "platform/base/exception.h"

namespace zel {
namespace {

using Verdict = RecordProtection::Verdict;

/// The greatest value of the padding's length byte.
constexpr size_t kMaxPadding = 255;

// A record that the AEAD takes whole saves a few calls into libcrypto, but must first stand where its ciphertext goes.
// Copying the plaintext costs more than those calls above about 1 KiB; copying it out after opening, and wiping it,
// above 256 bytes.
constexpr size_t kLongestWholeRecordSealed = 1024;
constexpr size_t kLongestWholeRecordOpenedForTheCaller = 256;

Aead::RecordFields fieldsOf(const RecordContext& context) {
    return {context.sequence, toWire(context.contentType), context.version.toWire()};
}

/// The least padding that, with its length byte, fills the last block.
size_t minimalPadding(size_t length, size_t blockSize) {
    return blockSize - 1 - length % blockSize;
}

size_t choosePadding(size_t length, size_t blockSize, CbcPadding mode) {
    const size_t minimal = minimalPadding(length, blockSize);
    if (mode.smart) {
        const size_t extra = kMaxPadding - (length + minimal) % (kMaxPadding + 1);
        if (extra == 0) ZEL_TRACE_INFO("Soft computation error A - check this");
        return minimal + extra;
    }
    return mode.max ? minimal + (kMaxPadding - minimal) / blockSize * blockSize : minimal;
}

/// Pads what is in the first `length` bytes of `body`, and gives the new length.
size_t appendPadding(MutableByteView body, size_t length, size_t padding) {
    std::ranges::fill(body.subspan(length, padding + 1), static_cast<uint8_t>(padding));
    return length + padding + 1;
}

struct Unpadded {
    Mask good;
    /// Without the padding; if that is bad, without the length byte alone.
    size_t length;
};

/// Examines the padding at the end of `decrypted`, which must leave `reserved` bytes before it, in constant time.
Unpadded removePadding(ByteView decrypted, size_t reserved, bool strict) {
    const size_t padding = decrypted.back();
    const size_t rest = decrypted.size() - 1;
    Mask good = ~maskIfLess(rest, reserved + padding);
    if (strict) {
        size_t difference = 0;
        for (size_t i = 0; i < std::min(rest, kMaxPadding); ++i)
            difference |= maskIfLess(i, padding) & (decrypted[rest - 1 - i] ^ padding);
        good &= maskIfZero(difference);
    }
    return {good, rest - (padding & good)};
}

}  // namespace

RecordProtection::RecordProtection(const ZELKRYCompositeAlgorithmFactory& factory, const VersionTraits& version,
                                   const SSLCipherSpec& spec, CipherDirection direction, const DirectionKeys& keys,
                                   bool encryptThenMac)
    : spec_(spec), factory_(factory) {
    if (spec.cipherType == CipherType::Aead) {
        aead_ = makeAead(factory, spec.cipherAlgorithm, spec.tagLength, direction, keys.key);
        if (explicitNonceLength() != 0) aead_->takeRecords();
        implicitNonce_ = DigestValue(Aead::kNonceSize);
        std::copy_n(keys.iv.begin(), std::min(keys.iv.size(), Aead::kNonceSize), implicitNonce_.begin());
        return;
    }
    if (spec.cipherType == CipherType::Block) {
        encryptThenMac_ = encryptThenMac;
        explicitIvLength_ = version.atLeast(Protocol::Tls11) ? spec.ivSize : 0;
    }
    if (spec.macAlgorithm != MacAlgorithm::None)
        mac_ = std::make_unique<RecordMac>(factory, hashOf(spec.macAlgorithm), keys.macSecret,
                                           version.level == Protocol::Ssl3);
    cipher_ = makeBulkCipher(factory, spec.cipherAlgorithm, direction, keys.key, keys.iv);
    // Sealing takes a block suite without its cipher for a stream one, which would send the plaintext.
    if (spec.cipherType == CipherType::Block && !cipher_)
        throw ZELException(PlatformError::Internal, "no block cipher");
}

size_t RecordProtection::plaintextLimit(size_t maxFragmentLength) const {
    const size_t overhead = aead_ ? spec_.aeadExpansion : spec_.Hash_Size + spec_.blockSize + explicitIvLength_;
    return maxFragmentLength - std::min(maxFragmentLength, overhead);
}

size_t RecordProtection::seal(const RecordContext& context, ByteView plaintext, MutableByteView body,
                              CbcPadding padding) {
    // The constructor makes an AEAD for an AEAD suite, and a cipher and a MAC for a CBC one.
    if (aead_) return sealAead(*aead_, context, plaintext, body);
    if (spec_.cipherType == CipherType::Block && cipher_) {
        return encryptThenMac_ ? sealEncryptThenMac(*cipher_, context, plaintext, body)
                               : sealMacThenEncrypt(*cipher_, context, plaintext, body, padding);
    }
    return sealStream(context, plaintext, body);
}

RecordProtection::Opened RecordProtection::open(const RecordContext& context, MutableByteView body, bool strictPadding,
                                                MutableByteView preferred) {
    if (aead_) return openAead(*aead_, context, body, preferred);
    if (spec_.cipherType == CipherType::Block && cipher_ && mac_) {
        return encryptThenMac_ ? openEncryptThenMac(*cipher_, *mac_, context, body, strictPadding)
                               : openMacThenEncrypt(*cipher_, *mac_, context, body, strictPadding);
    }
    return openStream(context, body);
}

size_t RecordProtection::appendMac(const RecordContext& context, ByteView content, MutableByteView target) {
    if (mac_) copyBytes(mac_->CalcMAC(context, content), target.begin());
    return spec_.Hash_Size;
}

// Stream ciphers, the NULL cipher among them

size_t RecordProtection::sealStream(const RecordContext& context, ByteView plaintext, MutableByteView body) {
    std::copy(plaintext.begin(), plaintext.end(), body.begin());
    const size_t length = plaintext.size() + appendMac(context, plaintext, body.subspan(plaintext.size()));
    if (cipher_) cipher_->process(body.first(length));
    return length;
}

RecordProtection::Opened RecordProtection::openStream(const RecordContext& context, MutableByteView body) {
    if (body.size() < spec_.Hash_Size) {
        ZEL_TRACE_ERROR("bad application data length");
        return {Verdict::BadLength};
    }
    if (cipher_) cipher_->process(body);
    const ByteView content = body.first(body.size() - spec_.Hash_Size);
    if (mac_ && !zelsslConstTimeCompare(mac_->CalcMAC(context, content), body.last(spec_.Hash_Size))) {
        ZEL_TRACE_INFO("Mac did not verify");
        return {Verdict::BadAuthentication};
    }
    return {Verdict::Ok, content};
}

// CBC. The chaining always runs on from the last record. Where records have an explicit IV, that is a random first
// block of plaintext, which the reader drops (RFC 4346, section 6.2.3.2, method 2b).

size_t RecordProtection::startCbcBody(ByteView plaintext, MutableByteView body) const {
    if (explicitIvLength_ != 0 && factory_) factory_->randomBytes(body.first(explicitIvLength_));
    std::copy(plaintext.begin(), plaintext.end(), body.subspan(explicitIvLength_).begin());
    return explicitIvLength_ + plaintext.size();
}

size_t RecordProtection::sealMacThenEncrypt(Cipher& cipher, const RecordContext& context, ByteView plaintext,
                                            MutableByteView body, CbcPadding mode) {
    size_t length = startCbcBody(plaintext, body);
    length += appendMac(context, plaintext, body.subspan(length));
    const size_t padding = choosePadding(length, spec_.blockSize, mode);
    length = appendPadding(body, length, padding);
    if (mode.flip && padding > 1) body[length - 2] ^= 0xFF;
    cipher.process(body.first(length));
    return length;
}

RecordProtection::Opened RecordProtection::openMacThenEncrypt(Cipher& cipher, RecordMac& mac,
                                                              const RecordContext& context, MutableByteView body,
                                                              bool strictPadding) {
    const size_t blockSize = spec_.blockSize;
    if (body.size() % blockSize != 0) {
        ZEL_TRACE_ERROR("bad data block length");
        return {Verdict::BadLength};
    }
    if (body.size() < explicitIvLength_ + spec_.Hash_Size + 1) {
        ZEL_TRACE_ERROR("bad min data length");
        return {Verdict::BadLength};
    }
    cipher.process(body);

    // Nothing may branch on the padding until the MAC has been checked too.
    const ByteView decrypted = body.subspan(explicitIvLength_);
    const Unpadded unpadded = removePadding(decrypted, spec_.Hash_Size, strictPadding);
    const size_t contentLength = unpadded.length - spec_.Hash_Size;
    const Mask macIsGood = ~maskIfZero(mac.verifyHidingLength(context, decrypted, contentLength));
    if ((unpadded.good & macIsGood) == 0) return {Verdict::BadAuthentication};
    return {Verdict::Ok, decrypted.first(contentLength)};
}

size_t RecordProtection::sealEncryptThenMac(Cipher& cipher, const RecordContext& context, ByteView plaintext,
                                            MutableByteView body) {
    size_t length = startCbcBody(plaintext, body);
    length = appendPadding(body, length, minimalPadding(length, spec_.blockSize));
    cipher.process(body.first(length));
    return length + appendMac(context, body.first(length), body.subspan(length));
}

RecordProtection::Opened RecordProtection::openEncryptThenMac(Cipher& cipher, RecordMac& mac,
                                                              const RecordContext& context, MutableByteView body,
                                                              bool strictPadding) {
    const auto refuse = [](Verdict verdict) {
        ZEL_TRACE_INFO("Mac did not verify");
        return Opened{verdict};
    };
    if (body.size() <= explicitIvLength_ + spec_.Hash_Size) return refuse(Verdict::BadAuthentication);
    const MutableByteView encrypted = body.first(body.size() - spec_.Hash_Size);
    if (encrypted.size() % spec_.blockSize != 0) return refuse(Verdict::BadLength);
    if (!zelsslConstTimeCompare(mac.CalcMAC(context, encrypted), body.last(spec_.Hash_Size)))
        return refuse(Verdict::BadAuthentication);
    cipher.process(encrypted);

    const ByteView decrypted = encrypted.subspan(explicitIvLength_);
    const Unpadded unpadded = removePadding(decrypted, 0, strictPadding);
    if (unpadded.good == 0) {
        const bool reachesIv = explicitIvLength_ != 0 && decrypted.back() >= decrypted.size();
        ZEL_TRACE_INFO(reachesIv ? "IV Problem" : "Padding Verify Failed");
        ZEL_TRACE_FIRST_FAILURE("Unexpected");
        return refuse(Verdict::BadAuthentication);
    }
    ZEL_TRACE_INFO("Mac did     verify");
    return {Verdict::Ok, decrypted.first(unpadded.length)};
}

// AEAD. GCM and CCM send the last eight bytes of the nonce (RFC 5288); ChaCha20-Poly1305 mixes the sequence number into
// them (RFC 7905).

RecordProtection::Nonce RecordProtection::makeNonce(uint64_t variablePart) const {
    return Aead::recordNonce(implicitNonce_.data(), variablePart);
}

size_t RecordProtection::sealAead(Aead& aead, const RecordContext& context, ByteView plaintext, MutableByteView body) {
    const MutableByteView explicitNonce = body.first(explicitNonceLength());
    const Nonce nonce = makeNonce(explicitNonce.empty() ? context.sequence : sealedCount_++);
    const size_t length = explicitNonce.size() + plaintext.size() + spec_.tagLength;
    if (aead.takesRecords() && plaintext.size() <= kLongestWholeRecordSealed) {
        std::copy(plaintext.begin(), plaintext.end(), body.begin() + explicitNonce.size());
        aead.sealRecord(nonce, fieldsOf(context), body.first(length));
        return length;
    }
    // What is sent is the end of the nonce, which is all variable part.
    std::copy_n(nonce.end() - explicitNonce.size(), explicitNonce.size(), explicitNonce.begin());
    aead.seal(nonce, context.encode(plaintext.size()), plaintext, body.data() + explicitNonce.size());
    return length;
}

RecordProtection::Opened RecordProtection::openAead(Aead& aead, const RecordContext& context, MutableByteView body,
                                                    MutableByteView preferred) {
    if (body.size() >= explicitNonceLength() + spec_.tagLength) {
        const ByteView explicitNonce = body.first(explicitNonceLength());
        const MutableByteView sealed = body.subspan(explicitNonce.size());
        const size_t length = sealed.size() - spec_.tagLength;
        Nonce nonce = makeNonce(explicitNonce.empty() ? context.sequence : 0);
        std::copy_n(explicitNonce.begin(), explicitNonce.size(), nonce.end() - explicitNonce.size());
        const bool whole =
            aead.takesRecords() && (preferred.size() < length || length <= kLongestWholeRecordOpenedForTheCaller);
        uint8_t* output = !whole && !preferred.empty() && preferred.size() >= length ? preferred.data() : sealed.data();
        const bool opened = whole ? aead.openRecord(nonce, fieldsOf(context), body)
                                  : aead.open(nonce, context.encode(length), sealed, output);
        if (opened) return {Verdict::Ok, {output, length}};
    }
    ZEL_TRACE_INFO("AEAD decrypt failed");
    return {Verdict::BadAuthentication};
}

}  // namespace zel
