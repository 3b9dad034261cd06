#pragma once

#include <array>
#include <optional>

#include "common/protocol.h"
#include "platform/crypto/cipher.h"
#include "platform/crypto/digest.h"
#include "tls13/crypto/cipher_suite.h"
#include "tls13/crypto/hkdf.h"

namespace zel {

/// Which keys protect a direction.
enum class KeyPhase : uint8_t { Plaintext, Handshake, Application };

/// A record without its protection.
struct tls13Plaintext {
    ContentType type{};
    ByteView content;
};

/// The record protection of one direction (RFC 8446 sections 5.2 to 5.4): its secret, keyed cipher and record count.
class tls13KRY {
public:
    tls13KRY(const ZELKRYCompositeAlgorithmFactory& factory, CipherDirection direction)
        : factory_(factory), direction_(direction) {}

    /// Moves to the keys of a later phase, and counts from zero again. `expander` is any instance under the suite's
    /// hash; it is given the traffic secret.
    void advanceKeys(KeyPhase phase, const tls13CipherSuite& suite, const DigestValue& trafficSecret,
                     tls13CryptoHKDFInstance& expander);
    /// Moves to the next application traffic secret (RFC 8446 section 7.2).
    void keyUpdate();

    KeyPhase phase() const { return phase_; }
    // These two are for a direction that has keys.
    const DigestValue& trafficSecret() const { return secret_; }
    const RecordLimits& limits() const { return suite_->limits; }
    /// Nothing before there are keys.
    size_t tagLength() const { return aead_ ? aead_->tagSize() : 0; }

    /// How many records the current keys have handled.
    uint64_t sequence() const { return sequence_; }
    void setSequence(uint64_t sequence) { sequence_ = sequence; }

    /// Fills `record` with the header and the protected content, which does not overlap it. What room the header,
    /// content, type and tag leave becomes padding. Only for a direction that has keys: the caller sends records in the
    /// clear until then.
    void Encrypt(ContentType type, ByteView content, MutableByteView record);
    /// Opens `fragment` in place into `plaintext`; false, leaving `plaintext` as it was, if it is not authentic, or if
    /// there are no keys. The time taken does not show the length of the padding, provided that content and padding
    /// are no longer than `constantTimeLimit`.
    ///
    /// Where `destination` holds all of the plaintext but its type, that goes there instead, and the type, if it does
    /// not fit, stays in `fragment`. The content is then in `destination` whatever it was.
    bool Decrypt(ContentType outerType, MutableByteView fragment, size_t constantTimeLimit, tls13Plaintext& plaintext,
                 MutableByteView destination = {});

private:
    using Nonce = Aead::Nonce;

    void install(const DigestValue& trafficSecret, tls13CryptoHKDFInstance& expander);
    Nonce nextNonce() const;

    const ZELKRYCompositeAlgorithmFactory& factory_;
    const tls13CipherSuite* suite_ = nullptr;
    std::optional<Aead> aead_;
    DigestValue secret_;
    uint64_t sequence_ = 0;
    Nonce iv_{};
    KeyPhase phase_ = KeyPhase::Plaintext;
    const CipherDirection direction_;
};

}  // namespace zel
