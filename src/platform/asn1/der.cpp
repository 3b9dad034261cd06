/*
 * Reads and writes ASN.1 values in DER. A `Reader` steps through a byte view: each typed method
 * takes one element through `read`, checks its content and throws through `throwMalformed` if it
 * does not fit. Elements are views of the input, which must outlive them. A `Writer` appends
 * content to its output first and then inserts the header in front, once the length is known.
 * String decoding yields UTF-8, and returns no value instead of throwing when it fails.
 */
#include "platform/asn1/der.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <utility>

#include "platform/asn1/oid.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"

namespace zel::der {
namespace {

constexpr uint8_t kHighBit = 0x80;
constexpr uint8_t kLongTagNumber = 0x1F;
constexpr size_t kMaxLengthOctets = 4;

ByteView withoutLeadingZeros(ByteView number) {
    while (!number.empty() && number.front() == 0) number = number.subspan(1);
    return number;
}

// `text` must hold at least `count` characters, because `remove_prefix` does not check; `readTime`
// tests the full length first.
unsigned takeDigits(std::string_view& text, size_t count) {
    unsigned value = 0;
    for (const char digit : text.substr(0, count)) {
        if (digit < '0' || digit > '9') throwMalformed("time");
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    text.remove_prefix(count);
    return value;
}

bool appendUtf8(std::string& text, uint64_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
    // Counts the continuation bytes. U+00E9 needs one: the lead is 0xC0 | 3 = 0xC3, and the low
    // six bits give 0xA9.
    const int following = (codePoint >= 0x80) + (codePoint >= 0x800) + (codePoint >= 0x10000);
    constexpr uint8_t kLead[] = {0x00, 0xC0, 0xE0, 0xF0};
    text += static_cast<char>(kLead[following] | codePoint >> (6 * following));
    for (int i = following; i-- > 0;) text += static_cast<char>(0x80 | (codePoint >> (6 * i) & 0x3F));
    return true;
}

// With a width of 2, surrogates are refused, not paired. With a width of 1, each byte is its own
// code point, as in Latin-1.
std::optional<std::string> decodeCodePoints(ByteView content, size_t width) {
    if (content.size() % width != 0) return std::nullopt;
    std::string text;
    for (size_t i = 0; i < content.size(); i += width) {
        if (!appendUtf8(text, readBigEndian(content.subspan(i, width)))) return std::nullopt;
    }
    return text;
}

std::atomic<bool> t61AsLatin1 = true;

/// T.61 puts an accent before its letter, and Unicode after it.
std::optional<std::string> decodeT61(ByteView content) {
    constexpr uint8_t kFirstSpecial = 0xA0;
    // A row for each sixteen codes; a blank marks one that is not assigned.
    constexpr std::u16string_view kSpecials =
        u" ¡¢£$¥#§¤  «    "
        u"°±²³×µ¶·÷  »¼½¾¿"
        u" \u0300\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u0308\u030A\u0327\u0332\u030B\u0328\u030C"
        u"                "
        u"ΩÆÐªĦ ĲĿŁØŒºÞŦŊŉ"
        u"ĸæđðħıĳŀłøœßþŧŋ ";
    static_assert(kFirstSpecial + kSpecials.size() == 0x100);

    std::string text;
    char16_t accent = 0;
    for (const uint8_t byte : content) {
        const char16_t character = byte < kFirstSpecial ? byte : kSpecials[byte - kFirstSpecial];
        // A blank that came from the table means an unassigned code; only byte 0x20 is a real
        // space.
        if (character == u' ' && byte != ' ') return std::nullopt;
        if ((byte & 0xF0) == 0xC0) {
            // A second accent before any letter is refused.
            if (std::exchange(accent, character)) return std::nullopt;
            continue;
        }
        // The letter goes out before the held accent: bytes C2 65 become "e" and then U+0301.
        appendUtf8(text, character);
        if (accent) appendUtf8(text, std::exchange(accent, 0));
    }
    return accent ? std::nullopt : std::optional(text);
}

}  // namespace

void setT61asLatin1(bool on) {
    t61AsLatin1 = on;
}

bool treatT61asLatin1() {
    return t61AsLatin1;
}

void throwMalformed(std::string_view what) {
    throw ZELException(PlatformError::AsnMalformed, concat("malformed ASN.1: ", what));
}

// The input must be exactly one element; the reader returned covers its content.
Reader Reader::open(ByteView input, Tag tag) {
    Reader outer(input);
    const Reader inner = outer.enter(tag);
    outer.expectEnd();
    return inner;
}

void Reader::expectEnd() const {
    if (!atEnd()) throwMalformed("trailing bytes");
}

Element Reader::read() {
    if (rest_.size() < 2) throwMalformed("missing element");
    if ((rest_[0] & kLongTagNumber) == kLongTagNumber) throwMalformed("tag");
    size_t headerSize = 2;
    uint64_t length = rest_[1];
    if (length >= kHighBit) {
        const size_t octets = length - kHighBit;
        // Zero octets would be the indefinite length of BER, which DER forbids. The subtraction
        // cannot wrap, as at least two bytes are present.
        if (octets == 0 || octets > kMaxLengthOctets || octets > rest_.size() - headerSize) throwMalformed("length");
        length = readBigEndian(rest_.subspan(headerSize, octets));
        headerSize += octets;
    }
    if (length > rest_.size() - headerSize) throwMalformed("length");
    // For 30 82 01 0A the length is 266 and the header 4 bytes, so `encoding` spans 270.
    const Element element{rest_[0], rest_.subspan(headerSize, length), rest_.first(headerSize + length)};
    rest_ = rest_.subspan(element.encoding.size());
    return element;
}

Element Reader::read(Tag tag) {
    if (!nextIs(tag)) throwMalformed("unexpected element");
    return read();
}

std::optional<Element> Reader::readOptional(Tag tag) {
    if (!nextIs(tag)) return std::nullopt;
    return read();
}

bool Reader::readBoolean(Tag tag) {
    const ByteView content = read(tag).content;
    if (content.size() != 1) throwMalformed("BOOLEAN");
    return content.front() != 0;
}

int64_t Reader::readInteger(Tag tag) {
    const ByteView content = read(tag).content;
    if (content.empty() || content.size() > sizeof(int64_t)) throwMalformed("INTEGER");
    const size_t spareBits = 8 * (sizeof(int64_t) - content.size());
    // Shifting up and back extends the sign: the single byte 0x80 becomes -128. Empty content is
    // refused above, since a shift by 64 is undefined.
    return static_cast<int64_t>(readBigEndian(content) << spareBits) >> spareBits;
}

ByteView Reader::readBigInteger(Tag tag) {
    const ByteView content = read(tag).content;
    if (content.empty() || content.front() >= kHighBit) throwMalformed("INTEGER");
    // Zero comes back as an empty view.
    return withoutLeadingZeros(content);
}

ByteView Reader::readBitString(Tag tag) {
    const ByteView content = read(tag).content;
    // The first octet counts the unused bits at the end, so it must be 0 when no others follow.
    if (content.empty() || content.front() > (content.size() == 1 ? 0 : 7)) throwMalformed("BIT STRING");
    return content.subspan(1);
}

std::string Reader::readObjectId(Tag tag) {
    return oid::decode(read(tag).content);
}

int64_t Reader::readTime() {
    using namespace std::chrono;
    const Element element = read(nextIs(kUtcTime) ? kUtcTime : kGeneralizedTime);
    const size_t yearDigits = element.tag == kUtcTime ? 2 : 4;
    std::string_view text = asText(element.content);
    // Allows exactly 13 or 15 characters, which rules out fractions and time offsets.
    if (text.size() != yearDigits + std::string_view("MMDDHHMMSSZ").size() || text.back() != 'Z')
        throwMalformed("time");

    unsigned yearNumber = takeDigits(text, yearDigits);
    // Year 49 means 2049, and 50 means 1950.
    if (element.tag == kUtcTime) yearNumber += yearNumber < 50 ? 2000 : 1900;
    // The braces matter: they fix the evaluation order, so the month is taken before the day.
    const year_month_day date{year(static_cast<int>(yearNumber)), month(takeDigits(text, 2)), day(takeDigits(text, 2))};
    const hours hour(takeDigits(text, 2));
    const minutes minute(takeDigits(text, 2));
    const seconds second(takeDigits(text, 2));
    if (!date.ok() || hour >= 24h || minute >= 60min || second >= 60s) throwMalformed("time");
    return (sys_days(date) + hour + minute + second).time_since_epoch().count();
}

Writer& Writer::write(Tag tag, ByteView content) {
    return nest(tag, [&] { writeEncoded(content); });
}

Writer& Writer::writeEncoded(ByteView encoding) {
    append(output_, encoding);
    return *this;
}

Writer& Writer::writeBoolean(bool value, Tag tag) {
    const uint8_t content[] = {value ? uint8_t{0xFF} : uint8_t{0}};
    return write(tag, content);
}

Writer& Writer::writeInteger(int64_t value, Tag tag) {
    // Leaves room for a sign bit: 127 takes one byte, 128 takes two (00 80), and -128 takes one.
    const size_t size = std::bit_width(static_cast<uint64_t>(value < 0 ? ~value : value)) / 8 + 1;
    return nest(tag, [&] { appendBigEndian(output_, static_cast<uint64_t>(value), size); });
}

Writer& Writer::writeBigInteger(ByteView magnitude, Tag tag) {
    magnitude = withoutLeadingZeros(magnitude);
    return nest(tag, [&] {
        // Zero needs one content byte, and a set high bit would read as negative.
        if (magnitude.empty() || magnitude.front() >= kHighBit) output_.push_back(0);
        writeEncoded(magnitude);
    });
}

Writer& Writer::writeObjectId(std::string_view dotted) {
    return write(kObjectId, oid::encode(dotted));
}

void Writer::insertHeader(size_t start, Tag tag) {
    const size_t length = output_.size() - start;
    // A length of 300 has 9 significant bits, so it takes two octets: 82 01 2C. Up to 127 it fits
    // in the second header byte.
    const size_t octets = length < kHighBit ? 0 : (std::bit_width(length) + 7) / 8;
    output_.insert(output_.begin() + static_cast<std::ptrdiff_t>(start), 2 + octets, 0);
    output_[start] = tag;
    output_[start + 1] = static_cast<uint8_t>(octets == 0 ? length : kHighBit + octets);
    writeBigEndian(MutableByteView(output_).subspan(start + 2, octets), length);
}

unsigned namedBits(ByteView bits, size_t count) {
    unsigned flags = 0;
    for (size_t bit = 0; bit < std::min(8 * bits.size(), count); ++bit) {
        // Bit 0 is the highest bit of the first byte, so 0xA0 gives flags 0 and 2, or 5. Bits
        // beyond the input stay clear; `count` must not exceed the width of `unsigned`.
        if (bits[bit / 8] & (kHighBit >> bit % 8)) flags |= 1U << bit;
    }
    return flags;
}

unsigned bitLength(ByteView magnitude) {
    magnitude = withoutLeadingZeros(magnitude);
    // The bytes 01 00 01 give 8 * 2 + 1 = 17.
    return magnitude.empty() ? 0
                             : static_cast<unsigned>(8 * (magnitude.size() - 1) + std::bit_width(magnitude.front()));
}

std::optional<std::string> decodeString(const Element& element) {
    switch (element.tag) {
        case kUtf8String: return std::string(asText(element.content));
        case kNumericString:
        case kPrintableString:
        case kIa5String:
        case kVisibleString: return decodeCodePoints(element.content, 1);
        case kTeletexString: return t61AsLatin1 ? decodeCodePoints(element.content, 1) : decodeT61(element.content);
        case kBmpString: return decodeCodePoints(element.content, 2);
        case kUniversalString: return decodeCodePoints(element.content, 4);
        default: return std::nullopt;
    }
}

}  // namespace zel::der
