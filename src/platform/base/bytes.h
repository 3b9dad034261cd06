#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace zel {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;
using MutableByteView = std::span<uint8_t>;

/// Overwrites memory with zeros in a way that the compiler cannot drop.
void wipe(void* data, size_t size) noexcept;
inline void wipe(MutableByteView bytes) noexcept {
    wipe(bytes.data(), bytes.size());
}

template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* data, size_t count) noexcept {
        wipe(data, count * sizeof(T));
        std::allocator<T>().deallocate(data, count);
    }
    bool operator==(const WipingAllocator&) const = default;
};

/// Bytes that are wiped whenever their storage is given back.
using SecretBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

inline ByteView asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
inline std::string_view asText(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline Bytes toBytes(ByteView bytes) {
    return {bytes.begin(), bytes.end()};
}
inline SecretBytes toSecret(ByteView bytes) {
    return {bytes.begin(), bytes.end()};
}

/// Copies `bytes` to `target` and gives the end of the copy, in one call: the std::ranges::copy of libstdc++ 12 takes a
/// step a byte where the bytes it copies are const.
template <std::contiguous_iterator Target>
Target copyBytes(ByteView bytes, Target target) {
    return std::copy(bytes.begin(), bytes.end(), target);
}

/// Plain equality; use `zelsslConstTimeCompare` for secrets.
inline bool sameBytes(ByteView a, ByteView b) {
    return asText(a) == asText(b);
}

template <class Allocator>
void append(std::vector<uint8_t, Allocator>& target, ByteView bytes) {
    const size_t offset = target.size();
    target.resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), target.data() + offset);
}

/// The unsigned number in up to eight bytes, most significant first.
constexpr uint64_t readBigEndian(ByteView bytes) {
    uint64_t value = 0;
    for (const uint8_t byte : bytes) value = value << 8 | byte;
    return value;
}

/// Fills `target` with the low bytes of `value`, most significant first.
constexpr void writeBigEndian(MutableByteView target, uint64_t value) {
    for (size_t i = target.size(); i-- > 0; value >>= 8) target[i] = static_cast<uint8_t>(value);
}

/// `value` in the order of bytes that puts the most significant first in memory; the same swap also turns such a word,
/// once loaded, back into its value.
template <std::unsigned_integral Word>
constexpr Word bigEndianOrder(Word value) {
    if constexpr (std::endian::native == std::endian::big || sizeof(Word) == 1) {
        return value;
    } else if constexpr (sizeof(Word) == 2) {
        return __builtin_bswap16(value);
    } else if constexpr (sizeof(Word) == 4) {
        return __builtin_bswap32(value);
    } else {
        static_assert(sizeof(Word) == 8);
        return __builtin_bswap64(value);
    }
}

/// Stores `value` at `target`, most significant byte first, in one store: a wider read soon after of bytes stored one
/// at a time, as the loops above store them, waits for each of those stores.
template <std::unsigned_integral Word>
void storeBigEndian(uint8_t* target, Word value) {
    value = bigEndianOrder(value);
    std::memcpy(target, &value, sizeof value);
}

/// Exclusive-ors `value`, most significant byte first, into the eight bytes at `target`: one load and one store, where
/// the loops above take a step per byte.
inline void xorBigEndian64(uint8_t* target, uint64_t value) {
    uint64_t word;
    std::memcpy(&word, target, sizeof word);
    word ^= bigEndianOrder(value);
    std::memcpy(target, &word, sizeof word);
}

template <class Allocator>
void appendBigEndian(std::vector<uint8_t, Allocator>& target, uint64_t value, size_t width) {
    target.resize(target.size() + width);
    writeBigEndian(MutableByteView(target).last(width), value);
}

/// Appends `bytes` behind their length, which takes `width` bytes, most significant first.
template <class Allocator>
void appendWithLength(std::vector<uint8_t, Allocator>& target, ByteView bytes, size_t width) {
    appendBigEndian(target, bytes.size(), width);
    append(target, bytes);
}

}  // namespace zel
