#include "record/record_mac.h"

#include <bit>

#include "common/constant_time.h"
#include "record/prf.h"

namespace zel {
namespace {

constexpr size_t kTypeOffset = 8;
constexpr size_t kVersionOffset = 9;
constexpr size_t kLengthOffset = 11;
constexpr size_t kVersionLength = 2;

/// CBC padding with its length byte.
constexpr size_t kMaxPaddingLength = 256;

/// Copies `size` bytes from the secret `offset`, reading every place where they could be.
DigestValue extractHidingOffset(ByteView decrypted, size_t offset, size_t size) {
    // First the bytes are gathered into a ring, in which they start at `rotation`.
    std::array<uint8_t, kMaxDigestSize> ring{};
    size_t rotation = 0;
    const size_t first = decrypted.size() - std::min(decrypted.size(), size + kMaxPaddingLength);
    for (size_t i = first, slot = 0; i < decrypted.size(); ++i, slot = slot + 1 == size ? 0 : slot + 1) {
        const Mask inside = ~maskIfLess(i, offset) & maskIfLess(i, offset + size);
        ring[slot] |= static_cast<uint8_t>(decrypted[i] & inside);
        rotation |= slot & maskIfEqual(i, offset);
    }
    // Then the ring is turned back, by one bit of the rotation at a time.
    for (size_t step = 1; step < size; step *= 2) {
        const Mask turn = ~maskIfZero(rotation & step);
        const auto before = ring;
        for (size_t i = 0, from = step; i < size; ++i, from = from + 1 == size ? 0 : from + 1)
            ring[i] = static_cast<uint8_t>(selectByMask(turn, before[from], before[i]));
    }
    return DigestValue(ByteView(ring).first(size));
}

}  // namespace

std::array<uint8_t, RecordContext::kEncodedLength> RecordContext::encode(size_t contentLength) const {
    static_assert(kTypeOffset == sizeof sequence);
    std::array<uint8_t, kEncodedLength> bytes{};
    xorBigEndian64(bytes.data(), sequence);
    bytes[kTypeOffset] = toWire(contentType);
    writeBigEndian(MutableByteView(bytes).subspan(kVersionOffset, kVersionLength), version.toWire());
    writeBigEndian(MutableByteView(bytes).subspan(kLengthOffset), contentLength);
    return bytes;
}

// The timing of a CBC check is evened out for the software digests only, so no token takes part.
RecordMac::RecordMac(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash, ByteView secret, bool ssl3)
    : factory_(factory.unaccelerated()),
      hash_(hash),
      key_(ssl3 ? decltype(key_)(Ssl3Key{Digest(factory_, hash), DigestValue(secret)})
                : decltype(key_)(Hmac(factory, hash, secret))) {}

DigestValue RecordMac::CalcMAC(const RecordContext& context, ByteView content) {
    const auto encoded = context.encode(content.size());
    const ByteView header(encoded);
    if (Hmac* hmac = std::get_if<Hmac>(&key_)) return hmac->compute({header, content});

    auto& [digest, secret] = std::get<Ssl3Key>(key_);
    const DigestValue inner = digest.compute(
        {secret, ssl3InnerPad(hash_), header.first(kVersionOffset), header.subspan(kLengthOffset), content});
    return digest.compute({secret, ssl3OuterPad(hash_), inner});
}

size_t RecordMac::hashBlocks(size_t contentLength) const {
    const size_t blockSize = hashBlockSize(hash_);
    const size_t prefix = std::holds_alternative<Hmac>(key_) ? blockSize + RecordContext::kEncodedLength
                                                             : digestSize(hash_) + ssl3InnerPad(hash_).size() +
                                                                   RecordContext::kEncodedLength - kVersionLength;
    // The hash appends at least one byte of padding, and the length in an eighth of a block. A shift divides, because
    // the time of a division may depend on its operands.
    return ((prefix + contentLength + blockSize / 8) >> std::countr_zero(blockSize)) + 1;
}

bool RecordMac::verifyHidingLength(const RecordContext& context, ByteView decrypted, size_t contentLength) {
    const size_t macLength = digestSize(hash_);
    const size_t longestContent = decrypted.size() - macLength - 1;
    const DigestValue expected = CalcMAC(context, decrypted.first(contentLength));
    // One more than is missing, so that there is always a call to the compression function.
    spendHashBlocks(hashBlocks(longestContent) - hashBlocks(contentLength) + 1);
    return zelsslConstTimeCompare(expected, extractHidingOffset(decrypted, contentLength, macLength));
}

void RecordMac::spendHashBlocks(size_t count) {
    static constexpr std::array<uint8_t, kMaxPaddingLength + 2 * kMaxHashBlockSize> kFiller{};
    if (!cbcTimingDigest_) cbcTimingDigest_.emplace(factory_, hash_);
    cbcTimingDigest_->update(ByteView(kFiller).first(count * hashBlockSize(hash_)));
}

}  // namespace zel
