#pragma once

#include <memory>

#include "common/protocol.h"
#include "platform/crypto/key_agreement.h"

namespace zel {

/// The ephemeral (EC)DHE half of a key share (RFC 8446 section 4.2.8).
class tls13CryptoEphemeralKeyExchange {
public:
    explicit tls13CryptoEphemeralKeyExchange(const ZELKRYCompositeAlgorithmFactory& factory);

    /// Replaces the key pair and forgets any shared secret. Throws `Error::CoreUnsupported` for a curve that the
    /// provider lacks, and `Error::Internal` for a group that is none of the five curves.
    void generateKeyPair(NamedGroup group);
    /// Agrees with the peer's key_exchange value. False, and no secret, for a value that is not one of the group
    /// or that gives a secret of zeros; any other failure throws `Error::Internal`.
    [[nodiscard]] bool makeSharedSecret(ByteView peerValue);

    /// The own key_exchange value; empty without a key pair.
    ByteView getParameters() const;
    /// `NamedGroup::None` until a key pair was asked for.
    NamedGroup getNamedGroup() const;
    ByteView sharedSecret() const { return sharedSecret_; }

private:
    const ZELKRYCompositeAlgorithmFactory& factory_;
    std::unique_ptr<EphemeralKey> keyPair_;
    NamedGroup group_ = NamedGroup::None;
    SecretBytes sharedSecret_;
};

}  // namespace zel
