#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "common/protocol.h"
#include "platform/base/bytes.h"
#include "wire/dissector_exception.h"

namespace zel {

/// Unsigned integers and enumerations are fields as they stand: big-endian, as wide as their type.
template <class T>
concept WireInteger = std::is_unsigned_v<T> || std::is_enum_v<T>;

/// A read cursor over bytes that it does not own. Every bounds test of every format is made here.
/// A read that fails throws zelsslDissectorException, and leaves the cursor at the field that failed.
class zelsslData {
public:
    explicit zelsslData(ByteView bytes) : bytes_(bytes) {}

    size_t getOffset() const { return offset_; }
    size_t getRemainingLength() const { return bytes_.size() - offset_; }
    bool atEnd() const { return offset_ == bytes_.size(); }
    /// The unread bytes, which stay unread.
    ByteView remaining() const { return bytes_.subspan(offset_); }

    /// Throws DissectorError::NeedMore unless `count` more bytes have arrived.
    void require(size_t count) const;

    ByteView readOpaque(size_t count);
    ByteView readRemaining() { return readOpaque(getRemainingLength()); }
    uint64_t readInteger(size_t width);
    /// The value of a vector whose length prefix is `prefixWidth` bytes wide; 0 takes all that remains.
    ByteView readVector(size_t prefixWidth);

    /// Decodes the fields in order.
    template <class... Fields>
    void decode(Fields&... fields) {
        (decodeField(fields), ...);
    }

    template <class Field>
    Field read() {
        Field field{};
        decodeField(field);
        return field;
    }

    /// As `read`, but gives nothing for a field that is short or malformed. The cursor then stays where it was.
    template <class Field>
    std::optional<Field> tryRead() {
        const size_t start = offset_;
        try {
            return read<Field>();
        } catch (const zelsslDissectorException&) {
            offset_ = start;
            return std::nullopt;
        }
    }

private:
    template <class Field>
    void decodeField(Field& field) {
        if constexpr (WireInteger<Field>) {
            field = static_cast<Field>(readInteger(sizeof(Field)));
        } else if constexpr (std::is_same_v<Field, ProtocolVersion>) {
            field = ProtocolVersion::fromWire(read<uint16_t>());
        } else {
            field.decode(*this);
        }
    }

    ByteView bytes_;
    size_t offset_ = 0;
};

/// The value of a vector that fills `bytes` exactly; nothing if its length prefix says otherwise.
inline std::optional<ByteView> wholeVector(ByteView bytes, size_t prefixWidth) {
    if (bytes.size() < prefixWidth || readBigEndian(bytes.first(prefixWidth)) != bytes.size() - prefixWidth) {
        return std::nullopt;
    }
    return bytes.subspan(prefixWidth);
}

/// A write cursor. Without a target it only counts, so a format's length follows from its encoder.
class zelsslWriter {
public:
    zelsslWriter() = default;
    explicit zelsslWriter(MutableByteView target) : target_(target), counting_(false), traced_(true) {}
    /// A writer whose encodes write no trace records: for the bytes that a display shows.
    static zelsslWriter untraced(MutableByteView target) {
        zelsslWriter writer(target);
        writer.traced_ = false;
        return writer;
    }

    size_t getOffset() const { return offset_; }
    /// Whether the formats' encodes are traced. Counting is a format's length, not an encode, and is not.
    bool traces() const { return traced_; }

    void write(ByteView bytes);
    void writeZeros(size_t count);
    /// Throws DissectorError::SizeMismatch when the value needs more than `width` bytes.
    void writeInteger(uint64_t value, size_t width);

    /// Encodes the fields in order. Plain byte buffers and views go out as they are.
    template <class... Fields>
    void encode(const Fields&... fields) {
        (encodeField(fields), ...);
    }

    /// Writes a length prefix (none for width 0) in front of whatever `writeValue` writes.
    template <class WriteValue>
    void writeVector(size_t prefixWidth, WriteValue writeValue) {
        const size_t prefixOffset = advance(prefixWidth);
        writeValue();
        if (prefixWidth != 0) store(prefixOffset, offset_ - prefixOffset - prefixWidth, prefixWidth);
    }

private:
    template <class Field>
    void encodeField(const Field& field) {
        if constexpr (WireInteger<Field>) {
            writeInteger(static_cast<uint64_t>(field), sizeof(Field));
        } else if constexpr (std::is_same_v<Field, ProtocolVersion>) {
            encode(field.major, field.minor);
        } else if constexpr (requires { field.encode(*this); }) {
            field.encode(*this);
        } else {
            write(field);
        }
    }

    size_t advance(size_t count);
    void store(size_t offset, uint64_t value, size_t width);

    MutableByteView target_;
    size_t offset_ = 0;
    bool counting_ = true;
    bool traced_ = false;
};

}  // namespace zel
