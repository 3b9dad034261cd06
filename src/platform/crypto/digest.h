#pragma once

#include <array>
#include <initializer_list>

#include "platform/base/bytes.h"
#include "platform/crypto/algorithm_factory.h"

namespace zel {

struct InPlaceHash;
/// The room for the largest hash state that is kept in place, SHA-512's, and its alignment.
inline constexpr size_t kMaxInPlaceHashState = 216;
inline constexpr size_t kInPlaceHashAlignment = 8;

struct DigestFunctions;

/// A digest, MAC or derived secret of up to 64 bytes, held without allocation. Converts to `ByteView`, and
/// wipes itself. Assigning never reallocates, so it is also the type to keep key-schedule secrets in.
class DigestValue {
public:
    DigestValue() = default;
    /// `size` zero bytes.
    explicit DigestValue(size_t size);
    explicit DigestValue(ByteView bytes);
    DigestValue(const DigestValue&) = default;
    DigestValue& operator=(const DigestValue&) = default;
    ~DigestValue();

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    ByteView view() const { return {data(), size_}; }

private:
    std::array<uint8_t, kMaxDigestSize> bytes_{};
    size_t size_ = 0;
};

/// A running hash. A copy carries on from the same state; only making or copying one allocates.
class Digest {
public:
    Digest(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash);
    Digest(const Digest& other);
    Digest(Digest&& other) noexcept;
    Digest& operator=(Digest other) noexcept;
    ~Digest();

    HashAlgorithm algorithm() const { return hash_; }
    size_t size() const { return digestSize(hash_); }

    Digest& update(ByteView data);
    /// The digest of all that was added. Starts a new computation.
    DigestValue finish() &;
    /// The same for a digest that is done with, which is spared the start of another computation.
    DigestValue finish() &&;
    /// The digest of all that was added so far. The computation goes on.
    DigestValue peek() const { return Digest(*this).finish(); }
    void reset();

    /// Adds the pieces in order, and finishes.
    DigestValue compute(std::initializer_list<ByteView> pieces);

private:
    const DigestFunctions* functions_;
    void* context_;
    HashAlgorithm hash_;
};

/// HMAC (RFC 2104) that stays keyed from one message to the next, and allocates nothing for them.
class Hmac {
public:
    Hmac(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView key);
    Hmac(const Hmac&) = default;
    Hmac(Hmac&&) = default;
    Hmac& operator=(const Hmac&) = default;
    Hmac& operator=(Hmac&&) = default;
    ~Hmac();

    HashAlgorithm algorithm() const { return digest_.algorithm(); }
    size_t size() const { return digest_.size(); }

    /// Changes the key, and starts a new message.
    void setKey(ByteView key);
    Hmac& update(ByteView data);
    /// The MAC of all that was added. Starts a new message under the same key.
    DigestValue finish();
    /// Drops what was added, and starts a new message under the same key.
    void reset();

    /// Adds the pieces in order, and finishes.
    DigestValue compute(std::initializer_list<ByteView> pieces);

private:
    size_t blockSize() const { return hashBlockSize(algorithm()); }

    Digest digest_;
    /// The key padded to a block and XORed with the inner pad, so that a message costs no work on the key.
    std::array<uint8_t, kMaxHashBlockSize> innerPad_{};
    bool started_ = false;
};

/// A running hash whose copy allocates nothing where the provider lets it: the common hashes of the software provider
/// are kept in place, and the rest, the fips provider's and an accelerator's among them, are held by their provider.
class HashState {
public:
    /// Through the factory's accelerator where it has one for `hash`.
    HashState(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash);
    /// Never through an accelerator.
    static HashState software(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash);
    HashState(const HashState& other);
    HashState& operator=(const HashState&) = delete;
    ~HashState();

    HashAlgorithm algorithm() const { return hash_; }
    HashState& update(ByteView data);
    /// The digest of all that was added. The state is done with.
    DigestValue finish() &&;
    /// The digest of all that was added so far. The computation goes on.
    DigestValue peek() const { return HashState(*this).finish(); }
    /// Carries on from where `other`, a state of the same hash made the same way, is, whatever this one held.
    void restartFrom(const HashState& other);

private:
    HashState(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, bool accelerated);
    DigestValue finishInPlace();
    Digest& digest();
    const Digest& digest() const;

    /// Null when `room_` holds a `Digest`, whose provider holds the state.
    const InPlaceHash* inPlace_;
    alignas(kInPlaceHashAlignment) std::array<uint8_t, kMaxInPlaceHashState> room_;
    HashAlgorithm hash_;
};

/// HMAC whose padded key is hashed once, for a key that authenticates many short messages, as a TLS 1.2 master secret
/// does in the PRF: each message then costs two compressions fewer, but starts from copies of the two keyed states.
/// Where those are held by their provider, a copy allocates, so that this pays from about four messages on. Not for
/// records, which `Hmac` serves without allocating.
class PrimedHmac {
public:
    PrimedHmac(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView key);

    HashAlgorithm algorithm() const { return inner_.algorithm(); }
    size_t size() const { return digestSize(algorithm()); }

    /// A hash that has taken in the padded key. Add a message to it, and hand it to `finish`, which uses it up.
    HashState start() const { return inner_; }
    DigestValue finish(HashState&& message) const;

    /// Adds the pieces in order, and finishes.
    DigestValue compute(std::initializer_list<ByteView> pieces) const;

private:
    /// Never through an accelerator.
    HashState inner_;
    HashState outer_;
};

DigestValue digestData(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView data);
DigestValue hmacData(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView key, ByteView data);

/// HKDF (RFC 5869).
DigestValue hkdfExtract(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView salt,
                        ByteView keyMaterial);
/// Fills `out`, which may be at most 255 digests long.
void hkdfExpand(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView secret, ByteView info,
                MutableByteView out);

}  // namespace zel
