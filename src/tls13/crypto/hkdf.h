#pragma once

#include <string_view>

#include "platform/crypto/digest.h"

namespace zel {

/// HKDF over one secret, in the forms of RFC 8446 section 7.1. No output is longer than the hash.
class tls13CryptoHKDFInstance {
public:
    tls13CryptoHKDFInstance(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView secret);

    /// What a handshake without a pre-shared key derives from its early secret, and salts its handshake secret with:
    /// the same in every such handshake. A ticket's early secret comes from `tls13TicketEarlySecret`.
    static const DigestValue& derivedWithoutKey(HashAlgorithm hash);

    /// Moves on to the schedule's next secret, mixing in `keyMaterial`; empty stands for zeros.
    void advance(ByteView keyMaterial);
    /// Moves on to the HKDF-Extract of `keyMaterial` under this secret as the salt; empty stands for zeros. So an
    /// instance over `derivedWithoutKey` moves on to the handshake secret.
    void extract(ByteView keyMaterial);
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
    Hmac hmac_;
};

}  // namespace zel
