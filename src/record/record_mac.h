#pragma once

#include <optional>
#include <variant>

#include "common/protocol.h"
#include "platform/crypto/digest.h"

namespace zel {

/// What a record's MAC or tag covers beside its content.
struct RecordContext {
    static constexpr size_t kEncodedLength = 13;

    /// In DTLS, the epoch and the sequence number.
    uint64_t sequence;
    ContentType contentType;
    ProtocolVersion version;

    /// The start of the MAC input, which is also the additional data of an AEAD (RFC 5246, section 6.2.3).
    std::array<uint8_t, kEncodedLength> encode(size_t contentLength) const;
};

/// The record MAC of one direction: HMAC, or its forerunner in SSL 3.0.
class RecordMac {
public:
    RecordMac(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView secret, bool ssl3);

    DigestValue CalcMAC(const RecordContext& context, ByteView content);

    /// How many blocks the inner hash compresses for content of that length. Takes constant time.
    size_t hashBlocks(size_t contentLength) const;

    /// Checks the MAC that follows the first `contentLength` bytes of `decrypted`. That length comes from CBC padding
    /// and must stay secret, so the number of hash blocks and the bytes that are compared depend on `decrypted.size()`
    /// alone.
    bool verifyHidingLength(const RecordContext& context, ByteView decrypted, size_t contentLength);

private:
    struct Ssl3Key {
        Digest digest;
        DigestValue secret;
    };

    void spendHashBlocks(size_t count);

    ZELKRYCompositeAlgorithmFactory factory_;
    HashAlgorithm hash_;
    std::variant<Hmac, Ssl3Key> key_;
    /// Hashes what a longer content would have added. Its result is never taken.
    std::optional<Digest> cbcTimingDigest_;
};

}  // namespace zel
