#pragma once

#include <memory>

#include "record/algorithms.h"
#include "record/record_mac.h"

namespace zel {

/// The secrets of one direction.
struct DirectionKeys {
    ByteView macSecret;
    ByteView key;
    /// The first CBC vector, or the implicit part of an AEAD's nonce.
    ByteView iv;
};

/// How CBC records are padded under MAC-then-encrypt. Anything but the default is for testing peers.
struct CbcPadding {
    bool smart = false;  ///< Up to a multiple of 256 bytes. Wins over `max`.
    bool max = false;    ///< As much as the length byte can say.
    bool flip = false;   ///< Spoil one padding byte.
};

/// The protection of one direction of SSL 3.0 to TLS 1.2 or DTLS. It owns its spec, keys and mode, knows no connection
/// and sends no alert. Sealing and opening allocate nothing.
class RecordProtection {
public:
    /// The most that sealing adds: an explicit IV, a MAC and padding.
    static constexpr size_t kMaxExpansion = 16 + 48 + 256;

    enum class Verdict { Ok, BadAuthentication, BadLength };
    struct Opened {
        Verdict verdict;
        ByteView plaintext = {};
    };

    /// No protection, as before the first ChangeCipherSpec.
    RecordProtection() = default;
    /// `encryptThenMac` (RFC 7366) matters to CBC suites only.
    RecordProtection(const ZELKRYCompositeAlgorithmFactory& factory, const VersionTraits& version,
                     const SSLCipherSpec& spec, CipherDirection direction, const DirectionKeys& keys,
                     bool encryptThenMac);

    const SSLCipherSpec& spec() const { return spec_; }
    bool isEncryptThenMac() const { return encryptThenMac_; }
    /// The length of the IV in each CBC record: 0 before TLS 1.1, and for other ciphers.
    size_t explicitIvLength() const { return explicitIvLength_; }
    /// How much plaintext goes into a record that, once protected, is to stay within `maxFragmentLength`.
    size_t plaintextLimit(size_t maxFragmentLength) const;

    /// Writes the record's body to `body`, which has room for `kMaxExpansion` bytes more than the plaintext and does
    /// not overlap it. Gives the body's length. The explicit nonce of GCM and CCM counts this object's records from 0.
    size_t seal(const RecordContext& context, ByteView plaintext, MutableByteView body, CbcPadding padding = {});

    /// Verifies and decrypts `body` in place. An AEAD may decrypt straight into `preferred` if that is large enough;
    /// the plaintext's view says where it is.
    /// `strictPadding`: every CBC padding byte must equal the padding's length.
    ///
    /// `BadLength` is for a stream record shorter than its MAC, and for a CBC record that is not whole blocks or, under
    /// MAC-then-encrypt, too short. Bad padding and a bad MAC cannot be told apart, not even by the time they take.
    Opened open(const RecordContext& context, MutableByteView body, bool strictPadding, MutableByteView preferred = {});

private:
    using Nonce = Aead::Nonce;

    size_t explicitNonceLength() const { return Aead::kNonceSize - spec_.ivSize; }
    Nonce makeNonce(uint64_t variablePart) const;
    size_t appendMac(const RecordContext& context, ByteView content, MutableByteView target);
    size_t startCbcBody(ByteView plaintext, MutableByteView body) const;

    size_t sealStream(const RecordContext& context, ByteView plaintext, MutableByteView body);
    size_t sealMacThenEncrypt(Cipher& cipher, const RecordContext& context, ByteView plaintext, MutableByteView body,
                              CbcPadding padding);
    size_t sealEncryptThenMac(Cipher& cipher, const RecordContext& context, ByteView plaintext, MutableByteView body);
    size_t sealAead(Aead& aead, const RecordContext& context, ByteView plaintext, MutableByteView body);

    Opened openStream(const RecordContext& context, MutableByteView body);
    Opened openMacThenEncrypt(Cipher& cipher, RecordMac& mac, const RecordContext& context, MutableByteView body,
                              bool strictPadding);
    Opened openEncryptThenMac(Cipher& cipher, RecordMac& mac, const RecordContext& context, MutableByteView body,
                              bool strictPadding);
    Opened openAead(Aead& aead, const RecordContext& context, MutableByteView body, MutableByteView preferred);

    SSLCipherSpec spec_;
    bool encryptThenMac_ = false;
    size_t explicitIvLength_ = 0;
    /// The source of explicit IVs.
    std::optional<ZELKRYCompositeAlgorithmFactory> factory_;
    std::optional<Cipher> cipher_;
    /// On the heap: an AEAD suite, which has none, would otherwise carry its room in every connection.
    std::unique_ptr<RecordMac> mac_;
    std::optional<Aead> aead_;
    DigestValue implicitNonce_;
    uint64_t sealedCount_ = 0;
};

}  // namespace zel
