#pragma once

#include <string_view>

#include "platform/crypto/digest.h"

namespace zel {

/// HKDF over one secret, in the forms of RFC 8446 section 7.1. No output is longer than the hash.
class tls13CryptoHKDFInstance {
public:
    tls13CryptoHKDFInstance(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView secret);

    /// The instance over the early secret of a handshake without a pre-shared key. A ticket's early secret comes
    /// from `tls13TicketEarlySecret`.
    static tls13CryptoHKDFInstance early(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash);
    /// That early secret itself, which is the same in every such handshake.
    static const DigestValue& earlySecret(HashAlgorithm hash);

    /// Moves on to the schedule's next secret, mixing in `keyMaterial`; empty stands for zeros.
    void advance(ByteView keyMaterial);
    HashAlgorithm hash() const { return hmac_.algorithm(); }

    /// Moves on to a secret derived from this one, as a binder key is, or to any other secret under the same hash.
    void replaceSecret(ByteView secret) { hmac_.setKey(secret); }
    /// Moves on to the HKDF-Extract of `keyMaterial` under a salt of zeros, as a pre-shared key's early secret is made,
    /// and gives that secret.
    DigestValue extractWithoutSalt(ByteView keyMaterial);

    DigestValue expandLabel(std::string_view label, ByteView context, size_t length);
    DigestValue expandLabel(std::string_view label, ByteView context = {}) {
        return expandLabel(label, context, hmac_.size());
    }
    /// Derive-Secret over no messages.
    DigestValue deriveSecret(std::string_view label);

    /// The Finished value or binder that this secret gives for a transcript (RFC 8446 section 4.4.4). The instance is
    /// then keyed by the finished key: give it its next secret before it derives again.
    DigestValue finishedMac(ByteView transcriptHash);

private:
    void extract(ByteView keyMaterial);

    Hmac hmac_;
};

}  // namespace zel
