#pragma once

#include "platform/crypto/post_quantum/ml_kem.h"
#include "tls13/crypto/key_schedule.h"

namespace zel {

/// One side of a Kyber exchange, in its standard form ML-KEM-1024. A call out of order throws `Error::InvalidState`.
class tls13KyberCrypto {
public:
    explicit tls13KyberCrypto(const ZELKRYCompositeAlgorithmFactory& factory);

    /// Client.
    void generateKeyPair();
    /// Server: makes the ciphertext and the shared secret.
    void encapsulate(ByteView publicKey);
    /// Client: recovers the shared secret.
    void decapsulate(ByteView ciphertext);

    ByteView publicKey() const;
    ByteView ciphertext() const;
    ByteView getSharedSecret() const;

private:
    const ZELKRYCompositeAlgorithmFactory& factory_;
    mlkem::KeyPair keyPair_;
    Bytes ciphertext_;
    SecretBytes sharedSecret_;
};

/// Hides the two (EC)DHE shares that follow the HelloRetryRequest, so that breaking the curve is of no use without
/// the Kyber secret. That secret enters no other key schedule.
class tls13CryptoPQCKeySchedule {
public:
    tls13CryptoPQCKeySchedule(const ZELKRYCompositeAlgorithmFactory& factory, bool isServer)
        : factory_(factory), isServer_(isServer) {}

    /// The transcript ends with the HelloRetryRequest.
    void makeHandshakeSecrets(HashAlgorithm hash, ByteView sharedSecret, ByteView transcriptHash);

    /// Gives a random IV, the AES-256-GCM ciphertext, and its tag.
    Bytes encrypt(ByteView data) const;
    /// Throws `Error::Crypto` for anything that the peer's `encrypt` did not make.
    Bytes decrypt(ByteView data) const;

private:
    const ZELKRYCompositeAlgorithmFactory& factory_;
    const bool isServer_;
    TrafficSecrets traffic_;
};

}  // namespace zel
