#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/base/bytes.h"
#include "platform/crypto/algorithm_factory.h"

namespace zel {

struct CipherFunctions;

/// Frees a provider's cipher context, which wipes the key.
struct CipherContextDeleter {
    const CipherFunctions* functions;
    void operator()(void* context) const;
};
using CipherContext = std::unique_ptr<void, CipherContextDeleter>;

/// A keyed stream or CBC cipher without padding. The key stream or the chaining carries on from call to call.
/// Nothing is allocated after construction.
class Cipher {
public:
    /// `iv` is one block. Empty means zeros, and is right for RC4.
    Cipher(const ZELKRYCompositeAlgorithmFactory& factory, CipherAlgorithm algorithm, CipherDirection direction,
           ByteView key, ByteView iv = {});

    /// 1 for a stream cipher.
    size_t blockSize() const;
    /// Starts the chaining again from `iv`.
    void setIv(ByteView iv);

    /// Works in place. `data` is a whole number of blocks.
    void process(MutableByteView data) { process(data, data.data()); }
    /// Writes `input.size()` bytes at `output`, which is `input.data()` or does not overlap the input.
    void process(ByteView input, uint8_t* output);

private:
    CipherContext context_;
    CipherDirection direction_;
};

/// A keyed AEAD for one direction. Nothing is allocated after construction.
class Aead {
public:
    static constexpr size_t kNonceSize = 12;
    using Nonce = std::array<uint8_t, kNonceSize>;

    /// The `kNonceSize` bytes at `iv` with `sequence`, most significant byte first, exclusive-ored into their last
    /// eight: a record's nonce (RFC 8446, section 5.3; RFC 7905, section 2). Written in two stores, each of which the
    /// cipher's later read takes whole: mixing the sequence into a copy of the IV would read the copy back at once,
    /// and wait for its stores to retire, on every record.
    static Nonce recordNonce(const uint8_t* iv, uint64_t sequence) {
        uint32_t head;
        uint64_t tail;
        static_assert(sizeof head + sizeof tail == kNonceSize);
        std::memcpy(&head, iv, sizeof head);
        std::memcpy(&tail, iv + sizeof head, sizeof tail);
        tail ^= bigEndianOrder(sequence);
        Nonce nonce;
        std::memcpy(nonce.data(), &head, sizeof head);
        std::memcpy(nonce.data() + sizeof head, &tail, sizeof tail);
        return nonce;
    }

    Aead(const ZELKRYCompositeAlgorithmFactory& factory, AeadAlgorithm algorithm, CipherDirection direction,
         ByteView key);

    size_t tagSize() const { return algorithm_ == AeadAlgorithm::AesCcm8 ? 8 : 16; }

    /// Whether `setKey` takes a key of this algorithm and length. A token's context keeps the key it was made with.
    bool takesKeyOf(AeadAlgorithm algorithm, size_t keySize) const {
        return inSoftware_ && algorithm == algorithm_ && keySize == keySize_;
    }
    /// Changes to a key of the same algorithm and length, in the same context: cheaper than a new object, and it
    /// allocates nothing.
    void setKey(ByteView key);

    /// Writes the ciphertext and then the tag, `plaintext.size() + tagSize()` bytes, at `output`, which is
    /// `plaintext.data()` or does not overlap the plaintext.
    void seal(ByteView nonce, ByteView additionalData, ByteView plaintext, uint8_t* output);
    /// As `seal`, for a plaintext of two parts: `head`, which does not overlap the output, and the `tailLength` bytes
    /// that already stand at `output + head.size()`, which are sealed where they are. So the head is never copied.
    void sealJoined(ByteView nonce, ByteView additionalData, ByteView head, size_t tailLength, uint8_t* output);

    /// `sealed` is ciphertext and tag. Writes `sealed.size() - tagSize()` bytes at `output`, which is
    /// `sealed.data()` or does not overlap it. False, with that output wiped, when `sealed` is shorter than a tag
    /// or not authentic; the object stays usable.
    [[nodiscard]] bool open(ByteView nonce, ByteView additionalData, ByteView sealed, uint8_t* output);
    /// As `open`, for a plaintext of two parts: the first `head.size()` bytes go to `head`, which does not overlap
    /// `sealed`, and the rest stays where its ciphertext was. `head` is no longer than the plaintext.
    [[nodiscard]] bool openSplit(ByteView nonce, ByteView additionalData, MutableByteView sealed, MutableByteView head);

    /// Readies a context of AES-GCM for whole records of TLS 1.2 and DTLS 1.2 (RFC 5288), which it then seals or opens
    /// in place in one call each, where `seal` and `open` take several. False, with nothing changed, where the cipher
    /// has no such way.
    bool takeRecords();
    bool takesRecords() const { return takesRecords_; }
    /// What the additional data of such a record holds besides the length of its plaintext (RFC 5246, section 6.2.3.3).
    struct RecordFields {
        /// In DTLS, the epoch and the sequence number.
        uint64_t sequence;
        uint8_t type;
        uint16_t version;
    };
    /// For a context that `takesRecords`. `record` is room for the 8-byte explicit nonce, the plaintext, and room for
    /// the tag; the explicit nonce is the last 8 bytes of `nonce`. The additional data is that of `seal`, made from
    /// `fields` and the length of the plaintext. The nonces of records sealed one after another count up by one.
    void sealRecord(ByteView nonce, const RecordFields& fields, MutableByteView record);
    /// As `sealRecord`: `record` is the explicit nonce, the ciphertext and the tag, and `nonce` ends in that explicit
    /// nonce after the same 4 bytes as that of the record before. The plaintext stays where its ciphertext was. False,
    /// with it wiped, if the record is not authentic.
    [[nodiscard]] bool openRecord(ByteView nonce, const RecordFields& fields, MutableByteView record);

private:
    void applyKey(ByteView key);
    /// Starts a message of separate calls: sealing, or opening with the tag to expect. The context then holds the nonce
    /// of no record.
    [[gnu::always_inline]] bool startMessage(ByteView nonce, const uint8_t* expectedTag);
    bool startOpening(ByteView nonce, ByteView sealed);
    bool processRecord(ByteView nonce, const RecordFields& fields, MutableByteView record);
    bool isCcm() const { return algorithm_ == AeadAlgorithm::AesCcm || algorithm_ == AeadAlgorithm::AesCcm8; }
    /// `inPlaceTail` follows the input, and is given only to what takes a message in pieces.
    bool transform(ByteView additionalData, ByteView input, uint8_t* output, MutableByteView inPlaceTail = {});

    CipherContext context_;
    AeadAlgorithm algorithm_;
    CipherDirection direction_;
    uint8_t keySize_;  // Small, as every idle TLS 1.3 connection holds two of these.
    bool inSoftware_;
    /// CCM, and a token, take a message in one call only.
    bool takesWholeMessages_;
    bool takesRecords_ = false;
    /// Whether a whole record's parameters are set without a start.
    bool setsRecordParameters_ = false;
    /// Whether the context holds the nonce of the next record that `sealRecord` takes, or the first 4 bytes of the one
    /// that `openRecord` takes.
    bool hasRecordNonce_ = false;
};

/// AES-CBC with PKCS #7 padding. Authenticate the ciphertext before decrypting it; bad padding gives nothing.
Bytes encryptAesCbc(const ZELKRYCompositeAlgorithmFactory& factory, ByteView key, ByteView iv, ByteView plaintext);
std::optional<SecretBytes> decryptAesCbc(const ZELKRYCompositeAlgorithmFactory& factory, ByteView key, ByteView iv,
                                         ByteView ciphertext);

}  // namespace zel
