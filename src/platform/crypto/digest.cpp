/*
 * Computes hashes, HMACs and HKDF output, either through a provider's digest contexts or over
 * states kept inside the object. Digest owns one provider context and can restart it after a
 * finish; Hmac runs both of its passes through a single Digest. HashState holds either a bare
 * state or a Digest built in the same room, and inPlace_ records which. PrimedHmac keeps two
 * HashStates that have taken in the padded key, and starts a message from copies of them. A finish
 * on an rvalue leaves the state used up, so it has to be restarted before it takes more data.
 */
#include "platform/crypto/digest.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/crypto/accelerator.h"
#include "platform/crypto/in_place_hash.h"
#include "platform/crypto/libcrypto.h"

namespace zel {
namespace {

// The two pads XOR to 0x6A, which turns a key padded for one pass into the key for the other. A
// key byte 0x0B is kept as 0x3D, and 0x3D ^ 0x6A gives 0x57, which is 0x0B ^ 0x5C.
constexpr uint8_t kInnerPad = 0x36;
constexpr uint8_t kOuterPad = 0x5C;
constexpr size_t kMaxHkdfBlocks = 255;

}  // namespace

DigestValue::DigestValue(size_t size) : size_(size) {
    require(size <= kMaxDigestSize, "the check of a digest's length");
}

// Delegates so that the length check runs before the copy, which would otherwise write past the
// fixed array.
DigestValue::DigestValue(ByteView bytes) : DigestValue(bytes.size()) {
    copyBytes(bytes, bytes_.begin());
}

DigestValue::~DigestValue() {
    wipe(bytes_);
}

Digest::Digest(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash)
    : functions_(&accelerated(factory, hash, factory.library().digest(hash))),
      context_(require(functions_->create(functions_->provider), functions_->name)),
      hash_(hash) {
    // The destructor does not run for an object whose constructor throws, so the context has to be
    // freed here.
    if (!functions_->init(context_, nullptr)) {
        functions_->destroy(context_);
        throwCryptoFailure(functions_->name);
    }
}

Digest::Digest(const Digest& other)
    : functions_(other.functions_),
      context_(require(functions_->copy(other.context_), "copying a digest")),
      hash_(other.hash_) {}

// The source is left without a context, fit only to be destroyed or assigned to.
Digest::Digest(Digest&& other) noexcept
    : functions_(other.functions_), context_(std::exchange(other.context_, nullptr)), hash_(other.hash_) {}

// The parameter is already a copy or a moved value, so a copy that fails throws before this object
// changes. The swap hands the old context to the parameter, whose destructor frees it.
Digest& Digest::operator=(Digest other) noexcept {
    std::swap(functions_, other.functions_);
    std::swap(context_, other.context_);
    std::swap(hash_, other.hash_);
    return *this;
}

Digest::~Digest() {
    if (context_) functions_->destroy(context_);
}

Digest& Digest::update(ByteView data) {
    if (!data.empty()) require(functions_->update(context_, data.data(), data.size()), "hashing");
    return *this;
}

DigestValue Digest::finish() & {
    // The cast picks the other overload and moves nothing: the context stays here, and the reset
    // starts it again without a new allocation.
    DigestValue value = std::move(*this).finish();
    reset();
    return value;
}

DigestValue Digest::finish() && {
    DigestValue value(size());
    size_t written = 0;
    require(functions_->finish(context_, value.data(), &written, value.size()), "hashing");
    return value;
}

void Digest::reset() {
    require(functions_->init(context_, nullptr), "hashing");
}

DigestValue Digest::compute(std::initializer_list<ByteView> pieces) {
    for (const ByteView piece : pieces) update(piece);
    return finish();
}

namespace {

// `digest` must be at the start of a message, or what it has already taken in would be hashed too.
// It is at a start again afterwards.
DigestValue hashOf(Digest& digest, ByteView data) {
    return digest.compute({data});
}

/// Hashes `data` after all that `state` has taken in, and leaves `state` as it was.
DigestValue hashOf(const HashState& state, ByteView data) {
    return std::move(HashState(state).update(data)).finish();
}

/// Hashes `key` first if it is longer than a block, and pads it to one.
template <class Hash>
std::array<uint8_t, kMaxHashBlockSize> hmacBlockKey(Hash& digest, ByteView key) {
    // The zeros are the padding. With SHA-256's block of 64 bytes, a key of 20 bytes is followed
    // by 44 zeros, one of 64 is used as it is, and one of 65 is replaced by its 32-byte hash. The
    // caller wipes the result.
    std::array<uint8_t, kMaxHashBlockSize> block{};
    if (key.size() > hashBlockSize(digest.algorithm())) {
        copyBytes(hashOf(digest, key), block.begin());
    } else {
        copyBytes(key, block.begin());
    }
    return block;
}

// `key` may carry a pad already, as Hmac's does. The XOR covers the whole array, but just the
// first block of the hash's own size is added.
template <class Hash>
void addPadded(Hash& digest, const std::array<uint8_t, kMaxHashBlockSize>& key, uint8_t pad) {
    std::array<uint8_t, kMaxHashBlockSize> block;
    for (size_t i = 0; i < block.size(); ++i) block[i] = key[i] ^ pad;
    digest.update({block.data(), hashBlockSize(digest.algorithm())});
    wipe(block);
}

}  // namespace

// libcrypto's own HMAC allocates and copies digest contexts for every message; this one reuses a single context.
Hmac::Hmac(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView key)
    : digest_(factory.unaccelerated(), hash) {
    setKey(key);
}

Hmac::~Hmac() {
    wipe(innerPad_);
}

void Hmac::setKey(ByteView key) {
    // Comes first because a long key is hashed with `digest_` itself, and an unfinished message
    // there would be mixed into it.
    reset();
    auto block = hmacBlockKey(digest_, key);
    for (size_t i = 0; i < block.size(); ++i) innerPad_[i] = block[i] ^ kInnerPad;
    wipe(block);
}

Hmac& Hmac::update(ByteView data) {
    // The inner pad goes in with a message's first update, not when the previous one ends. While
    // `started_` is false, `digest_` is therefore at a fresh start, which `reset` and `setKey`
    // rely on.
    if (!std::exchange(started_, true)) digest_.update({innerPad_.data(), blockSize()});
    digest_.update(data);
    return *this;
}

DigestValue Hmac::finish() {
    // A message without any update still needs its inner pad. Each of the two finishes below
    // restarts `digest_`, so the outer pass and the next message find it empty.
    if (!std::exchange(started_, false)) digest_.update({innerPad_.data(), blockSize()});
    const DigestValue inner = digest_.finish();
    // The kept inner pad, turned into the outer one.
    addPadded(digest_, innerPad_, kInnerPad ^ kOuterPad);
    return digest_.update(inner).finish();
}

void Hmac::reset() {
    if (std::exchange(started_, false)) digest_.reset();
}

DigestValue Hmac::compute(std::initializer_list<ByteView> pieces) {
    for (const ByteView piece : pieces) update(piece);
    return finish();
}

static_assert(sizeof(Digest) <= kMaxInPlaceHashState && alignof(Digest) <= kInPlaceHashAlignment);

HashState::HashState(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash)
    : HashState(factory, hash, true) {}

HashState HashState::software(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash) {
    return HashState(factory, hash, false);
}

// The fips provider holds its own states, and an accelerator its own.
HashState::HashState(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, bool accelerated)
    : inPlace_(nullptr), hash_(hash) {
    // An accelerator counts only if it offers this very hash; otherwise the state can still be
    // kept in place.
    const bool offered = accelerated && factory.accelerator() && factory.accelerator()->functions(hash);
    if (factory.isFips() || offered || !inPlaceHash(hash)) {
        new (room_.data()) Digest(accelerated ? factory : factory.unaccelerated(), hash);
        return;
    }
    require(inPlaceHash(hash)->init(room_.data()), "hashing");
    inPlace_ = inPlaceHash(hash);
}

HashState::HashState(const HashState& other) : inPlace_(other.inPlace_), hash_(other.hash_) {
    if (!inPlace_) {
        new (room_.data()) Digest(other.digest());
        return;
    }
    // Copies just the state's own bytes, as the rest of the room was never initialized.
    std::copy_n(other.room_.begin(), inPlace_->stateSize, room_.begin());
}

HashState::~HashState() {
    if (inPlace_) {
        wipe(MutableByteView(room_).first(inPlace_->stateSize));
    } else {
        // The Digest was built by placement new, so its destructor has to be called by hand to
        // free the provider's context.
        digest().~Digest();
    }
}

void HashState::restartFrom(const HashState& other) {
    // Bytes of one hash's state mean nothing to another's routines, and a room that holds a Digest
    // must not be overwritten with a bare state.
    require(inPlace_ == other.inPlace_ && hash_ == other.hash_, "the check of a hash state's kind");
    if (!inPlace_) {
        digest() = other.digest();
        return;
    }
    std::copy_n(other.room_.begin(), inPlace_->stateSize, room_.begin());
}

Digest& HashState::digest() {
    // Valid only while `inPlace_` is null; otherwise no Digest lives in the room.
    return *std::launder(reinterpret_cast<Digest*>(room_.data()));
}

const Digest& HashState::digest() const {
    return *std::launder(reinterpret_cast<const Digest*>(room_.data()));
}

HashState& HashState::update(ByteView data) {
    if (!inPlace_) {
        digest().update(data);
    } else if (!data.empty()) {
        require(inPlace_->update(room_.data(), data.data(), data.size()), "hashing");
    }
    return *this;
}

DigestValue HashState::finish() && {
    return inPlace_ ? finishInPlace() : std::move(digest()).finish();
}

// Apart, so that the value is made where the caller wants it rather than copied there.
DigestValue HashState::finishInPlace() {
    DigestValue value(digestSize(hash_));
    require(inPlace_->finish(value.data(), room_.data()), "hashing");
    return value;
}

PrimedHmac::PrimedHmac(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView key)
    : inner_(HashState::software(factory, hash)), outer_(inner_) {
    // A long key is hashed on a copy of `inner_`, so both states are still empty when they take in
    // their pads.
    auto block = hmacBlockKey(std::as_const(inner_), key);
    addPadded(inner_, block, kInnerPad);
    addPadded(outer_, block, kOuterPad);
    wipe(block);
}

// The message's state is done with once the inner hash is out, and serves for the outer one.
DigestValue PrimedHmac::finish(HashState&& message) const {
    // The inner digest is taken out before `restartFrom` overwrites the state it came from.
    // `message` must come from `start`, so that it is of the same kind as `outer_`.
    const DigestValue inner = std::move(message).finish();
    message.restartFrom(outer_);
    return std::move(message.update(inner)).finish();
}

DigestValue PrimedHmac::compute(std::initializer_list<ByteView> pieces) const {
    HashState message = start();
    for (const ByteView piece : pieces) message.update(piece);
    return finish(std::move(message));
}

DigestValue digestData(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView data) {
    return std::move(HashState(factory, hash).update(data)).finish();
}

DigestValue hmacData(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView key, ByteView data) {
    return Hmac(factory, hash, key).update(data).finish();
}

DigestValue hkdfExtract(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView salt,
                        ByteView keyMaterial) {
    // The salt is the HMAC key and the key material the message. An empty salt becomes a block of
    // zeros through the key padding.
    return hmacData(factory, hash, salt, keyMaterial);
}

void hkdfExpand(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView secret, ByteView info,
                MutableByteView out) {
    // Keeps the one-byte counter from repeating: for SHA-256 the limit is 255 * 32 = 8160 bytes.
    require(out.size() <= kMaxHkdfBlocks * digestSize(hash), "the check of HKDF's output length");
    Hmac hmac(factory, hash, secret);
    DigestValue block;
    for (uint8_t counter = 1; !out.empty(); ++counter) {
        // `block` is empty in the first round and holds the previous output after that. It is read
        // in full before the result is assigned over it.
        block = hmac.compute({block, info, ByteView(&counter, 1)});
        // The last block is cut to what is left: 42 bytes from SHA-256 take 32 and then 10.
        const size_t count = std::min(out.size(), block.size());
        std::copy_n(block.data(), count, out.data());
        out = out.subspan(count);
    }
}

}  // namespace zel
