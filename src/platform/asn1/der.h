#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/bytes.h"

/// Reading and writing of DER (ITU-T X.690), for tag numbers up to 30.
namespace zel::der {

/// An identifier octet.
using Tag = uint8_t;

inline constexpr Tag kBoolean = 0x01;
inline constexpr Tag kInteger = 0x02;
inline constexpr Tag kBitString = 0x03;
inline constexpr Tag kOctetString = 0x04;
inline constexpr Tag kNull = 0x05;
inline constexpr Tag kObjectId = 0x06;
inline constexpr Tag kEnumerated = 0x0A;
inline constexpr Tag kUtf8String = 0x0C;
inline constexpr Tag kNumericString = 0x12;
inline constexpr Tag kPrintableString = 0x13;
inline constexpr Tag kTeletexString = 0x14;
inline constexpr Tag kIa5String = 0x16;
inline constexpr Tag kUtcTime = 0x17;
inline constexpr Tag kGeneralizedTime = 0x18;
inline constexpr Tag kVisibleString = 0x1A;
inline constexpr Tag kUniversalString = 0x1C;
inline constexpr Tag kBmpString = 0x1E;
inline constexpr Tag kSequence = 0x30;
inline constexpr Tag kSet = 0x31;

/// [number] IMPLICIT on a primitive type.
constexpr Tag implicitTag(unsigned number) {
    return static_cast<Tag>(0x80 | number);
}

/// [number] EXPLICIT, or IMPLICIT on a constructed type.
constexpr Tag explicitTag(unsigned number) {
    return static_cast<Tag>(0xA0 | number);
}

struct Element {
    Tag tag = 0;
    ByteView content;
    ByteView encoding;  ///< Identifier, length and content.
};

/// Throws the platform's ASN.1 error, `PlatformError::AsnMalformed`, which callers see as `ZEL_ERROR_ASN`.
[[noreturn]] void throwMalformed(std::string_view what);

/// Takes elements from the front of its input, and hands out views into it. Anything malformed, missing or of
/// another tag than expected calls `throwMalformed`. Pass a tag to read an IMPLICIT field.
class Reader {
public:
    explicit Reader(ByteView input) : rest_(input) {}

    /// A reader for the content of `input`, which must be exactly one element.
    static Reader open(ByteView input, Tag tag = kSequence);

    bool atEnd() const { return rest_.empty(); }
    void expectEnd() const;
    bool nextIs(Tag tag) const { return !rest_.empty() && rest_.front() == tag; }

    Element read();
    Element read(Tag tag);
    std::optional<Element> readOptional(Tag tag);
    /// A reader for the content of the next element.
    Reader enter(Tag tag = kSequence) { return Reader(read(tag).content); }

    bool readBoolean(Tag tag = kBoolean);
    int64_t readInteger(Tag tag = kInteger);
    /// The magnitude of an INTEGER that is not negative, without leading zeros.
    ByteView readBigInteger(Tag tag = kInteger);
    ByteView readOctets(Tag tag = kOctetString) { return read(tag).content; }
    /// The bytes of a BIT STRING; the last may be partly used.
    ByteView readBitString(Tag tag = kBitString);
    /// In dotted form.
    std::string readObjectId(Tag tag = kObjectId);
    /// A UTCTime or GeneralizedTime, as seconds since 1970.
    int64_t readTime();

private:
    ByteView rest_;
};

/// Appends elements to a buffer that wipes itself. Pass a tag to write an IMPLICIT field.
class Writer {
public:
    Writer& write(Tag tag, ByteView content);
    /// Appends what is encoded already.
    Writer& writeEncoded(ByteView encoding);
    Writer& writeBoolean(bool value, Tag tag = kBoolean);
    Writer& writeInteger(int64_t value, Tag tag = kInteger);
    Writer& writeBigInteger(ByteView magnitude, Tag tag = kInteger);
    Writer& writeOctets(ByteView value, Tag tag = kOctetString) { return write(tag, value); }
    Writer& writeObjectId(std::string_view dotted);

    /// Writes an element whose content is what `writeContent()` writes to this writer.
    template <typename Function>
    Writer& nest(Tag tag, Function&& writeContent) {
        const size_t start = output_.size();
        writeContent();
        insertHeader(start, tag);
        return *this;
    }

    ByteView view() const { return output_; }
    Bytes bytes() const { return {output_.begin(), output_.end()}; }
    /// Makes room for `size` bytes in all, so that writing that much allocates once.
    void reserve(size_t size) { output_.reserve(size); }
    /// Hands over what was written, and leaves the writer empty.
    SecretBytes take() { return std::exchange(output_, {}); }

private:
    void insertHeader(size_t start, Tag tag);

    SecretBytes output_;
};

/// The named bits below `count` of a BIT STRING's bytes (as `readBitString` gives them): bit n, counted from the
/// first byte's high bit, becomes 1 << n.
unsigned namedBits(ByteView bits, size_t count);

/// The number of significant bits of a big-endian number.
unsigned bitLength(ByteView magnitude);

/// How the whole process reads a TeletexString: as Latin-1 (the default), which is what most issuers meant, or as T.61.
void setT61asLatin1(bool on);
bool treatT61asLatin1();

/// The text of a character string as UTF-8; nothing for another type or a broken encoding. It may hold NULs.
std::optional<std::string> decodeString(const Element& element);

}  // namespace zel::der
