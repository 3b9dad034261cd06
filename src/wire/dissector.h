#pragma once

// The dissector framework. A wire format is a plain struct that lists its fields once:
//
//     struct KeyShareEntry {
//         NamedGroup group{};
//         zelsslDissector_Length2ByteVector key_exchange;
//         ZEL_FIELDS(group, key_exchange)
//     };
//
//     const auto entry = decodeWire<KeyShareEntry>(bytes);
//     const Bytes again = encodeWire(entry);
//
// A field is an unsigned integer, an enumeration, a ProtocolVersion, one of the classes below, or another format. A
// format with rules of its own writes `decode(zelsslData&)` and `encode(zelsslWriter&) const` by hand. Formats judge
// lengths only; what the values mean is their callers' business.

#include <algorithm>
#include <array>
#include <ranges>
#include <string>
#include <vector>

#include "wire/data.h"

/// Makes a struct the composite of the given members, in wire order.
#define ZEL_FIELDS(...)                           \
    void decode(::zel::zelsslData& in) {          \
        in.decode(__VA_ARGS__);                   \
    }                                             \
    void encode(::zel::zelsslWriter& out) const { \
        out.encode(__VA_ARGS__);                  \
    }

namespace zel {

/// Decodes a format from the front of `bytes`. What follows it is ignored; a caller who cares reads through a
/// zelsslData and asks `atEnd()`.
template <class Format>
Format decodeWire(ByteView bytes) {
    return zelsslData(bytes).read<Format>();
}

/// The same, but gives nothing for bytes that are short or malformed.
template <class Format>
std::optional<Format> tryDecodeWire(ByteView bytes) {
    return zelsslData(bytes).tryRead<Format>();
}

/// The number of bytes that the fields take on the wire, length prefixes included.
template <class... Fields>
size_t wireLength(const Fields&... fields) {
    zelsslWriter counter;
    counter.encode(fields...);
    return counter.getOffset();
}

/// Appends the fields' encoding to Bytes or SecretBytes, which grows once.
template <class Buffer, class... Fields>
void appendWire(Buffer& buffer, const Fields&... fields) {
    const size_t start = buffer.size();
    buffer.resize(start + wireLength(fields...));
    zelsslWriter(MutableByteView(buffer).subspan(start)).encode(fields...);
}

template <class... Fields>
Bytes encodeWire(const Fields&... fields) {
    Bytes bytes;
    appendWire(bytes, fields...);
    return bytes;
}

/// The same for a display, which shows the bytes of what it was given: their encodes write no trace records.
template <class... Fields>
Bytes displayedWire(const Fields&... fields) {
    Bytes bytes(wireLength(fields...));
    zelsslWriter::untraced(bytes).encode(fields...);
    return bytes;
}

using zelsslDissector_8Bits = uint8_t;
using zelsslDissector_16Bits = uint16_t;
using zelsslDissector_32Bits = uint32_t;

/// An unsigned integer of a width that no built-in type has.
template <size_t Width, class Value>
struct zelsslDissector_Integer {
    Value value = 0;

    constexpr zelsslDissector_Integer(Value initial = 0) : value(initial) {}
    constexpr operator Value() const { return value; }

    void decode(zelsslData& in) { value = static_cast<Value>(in.readInteger(Width)); }
    void encode(zelsslWriter& out) const { out.writeInteger(value, Width); }
};
using zelsslDissector_24Bits = zelsslDissector_Integer<3, uint32_t>;

/// `opaque name[Size]`: a std::array, which can also be set from any bytes of exactly that size.
template <size_t Size>
struct zelsslDissector_FixedOpaque : std::array<uint8_t, Size> {
    constexpr zelsslDissector_FixedOpaque(const std::array<uint8_t, Size>& bytes = {})
        : std::array<uint8_t, Size>(bytes) {}
    zelsslDissector_FixedOpaque(const std::ranges::contiguous_range auto& bytes) {
        if (std::ranges::size(bytes) != Size) throwSizeMismatch();
        copyBytes(bytes, this->begin());
    }

    void decode(zelsslData& in) { *this = in.readOpaque(Size); }
    void encode(zelsslWriter& out) const { out.write(*this); }
};
using zelsslDissector_96Bits = zelsslDissector_FixedOpaque<12>;

/// Bytes behind a length prefix of `PrefixWidth` bytes. It *is* its `Storage`, and can be set from any run of
/// bytes or characters. Storage may be Bytes, SecretBytes, std::string, or ByteView to borrow from the input.
template <size_t PrefixWidth, class Storage = Bytes>
struct zelsslDissector_Vector : Storage {
    zelsslDissector_Vector() = default;
    zelsslDissector_Vector(Storage&& value) : Storage(std::move(value)) {}
    zelsslDissector_Vector(std::initializer_list<typename Storage::value_type> values) : Storage(values) {}
    template <std::ranges::contiguous_range Range>
    requires(!std::is_array_v<Range>) zelsslDissector_Vector(const Range& value)
        : Storage(std::ranges::begin(value), std::ranges::end(value)) {
        static_assert(sizeof(std::ranges::range_value_t<Range>) == 1);
    }

    void decode(zelsslData& in) { *this = in.readVector(PrefixWidth); }
    void encode(zelsslWriter& out) const {
        out.writeVector(PrefixWidth, [&] {
            out.write({reinterpret_cast<const uint8_t*>(this->data()), this->size()});
        });
    }
};
/// Has no prefix, and takes all that remains of what contains it.
using zelsslDissector_Opaque = zelsslDissector_Vector<0>;
using zelsslDissector_Length1ByteVector = zelsslDissector_Vector<1>;
using zelsslDissector_Length2ByteVector = zelsslDissector_Vector<2>;
using zelsslDissector_Length3ByteVector = zelsslDissector_Vector<3>;

/// Writes `elements` behind a prefix of `PrefixWidth` bytes that counts their bytes.
template <size_t PrefixWidth, class Element>
void writeList(zelsslWriter& out, std::span<const Element> elements) {
    out.writeVector(PrefixWidth, [&] {
        for (const Element& element : elements) out.encode(element);
    });
}

/// A std::vector of elements behind a prefix that counts their bytes. With width 0 it runs to the end.
template <size_t PrefixWidth, class Element>
struct zelsslDissector_List : std::vector<Element> {
    using std::vector<Element>::vector;
    zelsslDissector_List(std::vector<Element> elements) : std::vector<Element>(std::move(elements)) {}

    void decode(zelsslData& in) {
        zelsslData elements(in.readVector(PrefixWidth));
        this->clear();
        if constexpr (WireInteger<Element>) this->reserve(elements.getRemainingLength() / sizeof(Element));
        while (!elements.atEnd()) this->push_back(elements.read<Element>());
    }
    void encode(zelsslWriter& out) const { writeList<PrefixWidth, Element>(out, *this); }

    /// The encoding without its prefix: the bytes that the list holds, to show or hand on, which is no encode that
    /// the trace records.
    Bytes elementBytes() const {
        Bytes bytes = displayedWire(*this);
        bytes.erase(bytes.begin(), bytes.begin() + PrefixWidth);
        return bytes;
    }
};

}  // namespace zel
