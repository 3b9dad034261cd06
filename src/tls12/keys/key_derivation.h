#pragma once

#include <optional>

#include "common/result.h"
#include "platform/base/exception.h"
#include "record/prf.h"
#include "record/record_protection.h"

namespace zel {

inline constexpr size_t kMasterSecretLength = 48;

/// One secret cut from a key block, of at most `Capacity` bytes. Converts to `ByteView`, and wipes itself.
template <size_t Capacity>
class KeySecret {
public:
    static constexpr size_t kCapacity = Capacity;

    KeySecret() = default;
    KeySecret(const KeySecret&) = default;
    KeySecret& operator=(const KeySecret&) = default;
    ~KeySecret() { wipe(bytes_); }

    /// Throws for more than the capacity.
    void assign(ByteView bytes) {
        if (bytes.size() > Capacity) throw ZELException(PlatformError::InvalidParameter, "key block secret too long");
        copyBytes(bytes, bytes_.begin());
        size_ = static_cast<uint8_t>(bytes.size());
    }

    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return size_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }

private:
    std::array<uint8_t, Capacity> bytes_{};
    uint8_t size_ = 0;
};

/// The secrets of both directions, as one handshake derived them. Wipes itself. Small enough for the allocator's
/// per-thread cache.
struct KeyBlock {
    /// The longest secrets of the suites up to TLS 1.2: an HMAC-SHA-384 key, an AES-256 key and a CBC IV.
    struct Side {
        KeySecret<48> macSecret;
        KeySecret<32> writeKey;
        KeySecret<16> writeIV;
    };
    Side client;
    Side server;
    /// TLS 1.2: the PRF keyed with the master secret that the block came from, which the Finished messages take too.
    std::optional<PrimedHmac> prf;
    /// The hash of the first `transcriptHashed` bytes of the transcript, which only grows, so that the second Finished
    /// hashes only what came after the first.
    std::optional<HashState> transcriptHash;
    size_t transcriptHashed = 0;
    /// How many Finished messages have read the hash.
    size_t finishedHashes = 0;
};

/// The key derivation of SSL 3.0 to TLS 1.2 and DTLS, for one version and suite. It knows no connection and is cheap to
/// make; it refers to its arguments. Failures of the platform are thrown.
class KeyDerivation {
public:
    KeyDerivation(const ZELKRYCompositeAlgorithmFactory& factory, const VersionTraits& version,
                  const SSLCipherSpec& spec, const HelloRandom& clientRandom, const HelloRandom& serverRandom)
        : factory_(factory), version_(version), spec_(spec), clientRandom_(clientRandom), serverRandom_(serverRandom) {}

    /// What may go into the master secret beside the randoms. SSL 3.0 takes none of it.
    struct MasterSecretOptions {
        /// Up to and including ClientKeyExchange.
        ByteView transcript = {};
        /// RFC 7627.
        bool extendedMasterSecret = false;
        /// Implies the extended master secret, but only under TLS 1.2.
        bool longTermSupport = false;
        ByteView clientExtendedRandom = {};
        ByteView serverExtendedRandom = {};
    };
    SecretBytes MakeMasterSecret(ByteView preMasterSecret, const MasterSecretOptions& options) const;

    /// Gives `CoreNoCiphers` for an export suite above TLS 1.0. Throws if there is no master secret.
    Result MakeReadWriteKeys(ByteView masterSecret, KeyBlock& keys) const;
    /// The protection for what this side writes, and for what it reads. Pass `encryptThenMac` for long-term support
    /// too.
    RecordProtection makeWriteProtection(const KeyBlock& keys, bool isServer, bool encryptThenMac) const;
    RecordProtection makeReadProtection(const KeyBlock& keys, bool isServer, bool encryptThenMac) const;

    /// The verify data of the server's or the client's Finished: 36 bytes in SSL 3.0, else 12. `keys`, if there are
    /// any, came from the same master secret, and have seen only earlier parts of the same transcript.
    DigestValue MakeFinishMessage(ByteView masterSecret, ByteView transcript, bool fromServer,
                                  KeyBlock* keys = nullptr) const;

private:
    bool usesSsl3Derivation() const { return version_.level == Protocol::Ssl3 && !spec_.useTlsPrf; }
    bool usesTls12Prf() const { return version_.atLeast(Protocol::Tls12); }
    void PRF(ByteView secret, std::string_view label, Seed seed, MutableByteView out) const;
    void GenerateKeyBlock(ByteView secret, std::string_view label, Seed seed, MutableByteView out) const;
    HashAlgorithm sessionHashAlgorithm() const;
    DigestValue sessionHash(ByteView transcript) const;
    DigestValue sessionHash(ByteView transcript, KeyBlock& keys) const;
    void ProcessKeyBlockExport(KeyBlock& keys) const;
    RecordProtection makeProtection(const KeyBlock::Side& side, CipherDirection direction, bool encryptThenMac) const;

    const ZELKRYCompositeAlgorithmFactory& factory_;
    const VersionTraits& version_;
    const SSLCipherSpec& spec_;
    const HelloRandom& clientRandom_;
    const HelloRandom& serverRandom_;
};

/// SSL 3.0's keyed hash of the handshake: the MD5 form and then the SHA-1 form (RFC 6101, sections 5.6.8 and 5.6.9).
/// `sender` is empty for CertificateVerify.
DigestValue ssl3HandshakeHashes(const ZELKRYCompositeAlgorithmFactory& factory, ByteView masterSecret,
                                ByteView transcript, std::string_view sender);

}  // namespace zel
