/*
 * Converts distinguished names between DER and RFC 2253 text, and compares them. An object keeps
 * its encoding and a canonical string, made once at construction, on which equality and empty()
 * rest. Text is split into attributes, encoded with the relative names in reverse order, and then
 * parsed again by the constructor, so both ways in meet the same checks. Attributes hold views
 * into the encoding and must not outlive their name.
 */
#include "platform/x509/name.h"

#include <algorithm>
#include <utility>

#include "platform/asn1/oid.h"
#include "platform/base/text.h"

namespace zel {
namespace {

// Ties a keyword to its dotted identifier and to the string type used when text is encoded.
// encodeAttribute also builds one with an empty keyword for types that are not in the table.
struct AttributeType {
    std::string_view keyword;
    std::string_view id;
    der::Tag stringType = der::kUtf8String;
};

// The first keyword of a type is the one that is written.
constexpr AttributeType kAttributeTypes[] = {
    {"CN", oid::kCommonName},
    {"C", "2.5.4.6", der::kPrintableString},
    {"L", "2.5.4.7"},
    {"ST", "2.5.4.8"},
    {"STREET", "2.5.4.9"},
    {"O", "2.5.4.10"},
    {"OU", "2.5.4.11"},
    {"T", "2.5.4.12"},
    {"TITLE", "2.5.4.12"},
    {"SN", "2.5.4.4"},
    {"GIVENNAME", "2.5.4.42"},
    {"SERIALNUMBER", "2.5.4.5", der::kPrintableString},
    {"DNQ", "2.5.4.46", der::kPrintableString},
    {"POSTALCODE", "2.5.4.17"},
    {"PC", "2.5.4.17"},
    {"DC", "0.9.2342.19200300.100.1.25", der::kIa5String},
    {"UID", "0.9.2342.19200300.100.1.1"},
    {"EMAIL", oid::kEmailAddress, der::kIa5String},
    {"EMAILADDRESS", oid::kEmailAddress, der::kIa5String},
    {"MAIL", oid::kEmailAddress, der::kIa5String},
};

constexpr std::string_view kSpecials = ",+\"\\<>;=";
// A plus sign adds the next attribute to the same relative name; the other two start a new one.
constexpr std::string_view kSeparators = ",;+";

[[noreturn]] void refuseText() {
    der::throwMalformed("distinguished name text");
}

bool isControl(char c) {
    // Without the cast, bytes of 0x80 and above could be negative where char is signed, and UTF-8
    // text would count as control characters.
    return static_cast<uint8_t>(c) < ' ' || c == '\x7F';
}

void appendHexEscape(std::string& text, char c) {
    text += '\\' + toHex(static_cast<uint8_t>(c), 2);
}

std::string_view trimmed(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    // For text of blanks alone, find_last_not_of gives npos, and adding 1 wraps it to 0, so the
    // result is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

void appendAttribute(std::string& text, const DistinguishedName::Attribute& attribute) {
    const auto* type = std::ranges::find(kAttributeTypes, attribute.type, &AttributeType::id);
    text += type == std::end(kAttributeTypes) ? attribute.type : type->keyword;
    text += '=';
    const auto value = der::decodeString(attribute.value);
    if (!value) {
        // A value that is no readable string is written as its whole encoding, tag included, which
        // encodeAttribute can put back unchanged.
        text += '#' + toHex(attribute.value.encoding);
        return;
    }
    for (size_t i = 0; i < value->size(); ++i) {
        const char c = (*value)[i];
        if (isControl(c)) {
            appendHexEscape(text, c);
            continue;
        }
        // A number sign matters only at the start, where it would announce hexadecimal, and a
        // blank only at either end, where a reader would trim it.
        const bool atEdge = (i == 0 && (c == '#' || c == ' ')) || (i + 1 == value->size() && c == ' ');
        if (atEdge || kSpecials.find(c) != std::string_view::npos) text += '\\';
        text += c;
    }
}

/// Lower case, with white space trimmed and each run of it made one blank.
std::string folded(std::string_view text) {
    std::string result;
    bool gap = false;
    for (const char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            // A gap is noted only after some text and written only before the next character, so
            // white space at both ends vanishes: "  Foo   Bar " becomes "foo bar".
            gap = !result.empty();
            continue;
        }
        if (std::exchange(gap, false)) result += ' ';
        result += toLowerAscii(c);
    }
    return result;
}

std::string canonicalForm(const std::vector<DistinguishedName::Attribute>& attributes) {
    std::vector<std::pair<size_t, std::string>> parts;
    for (const auto& [rdn, type, value] : attributes) {
        const auto text = der::decodeString(value);
        // The sign after the type keeps decoded text apart from raw encodings, which are compared
        // byte for byte.
        parts.emplace_back(rdn, text ? concat(type, '=', folded(*text)) : concat(type, '#', asText(value.encoding)));
    }
    // Sorts by relative name first and then by content, so the order inside one relative name does
    // not affect equality, but the order of relative names does.
    std::ranges::sort(parts);
    std::string canonical;
    for (const auto& [rdn, part] : parts) canonical += concat(rdn, ':', part.size(), ':', part);
    return canonical;
}

// Moves past two digits on success and leaves the text untouched otherwise, so the caller can try
// another reading.
std::optional<char> takeHexPair(std::string_view& text) {
    const auto value = hexByte(text);
    if (!value) return std::nullopt;
    text.remove_prefix(2);
    return static_cast<char>(*value);
}

// The type is a view into the parsed text, which must outlive it; the value is a copy, as escapes
// have been undone in it.
struct TextAttribute {
    std::string_view type;
    std::string value;
    bool isEncoded = false;  ///< The value was given as "#" and hexadecimal digits.
    bool endsRdn = true;
};

/// Takes a string value up to its separator, and undoes quotes and escapes.
std::string takeString(std::string_view& text) {
    const bool quoted = text.starts_with('"');
    if (quoted) text.remove_prefix(1);
    const std::string_view terminators = quoted ? "\"" : kSeparators;
    std::string value;
    // The length up to the last character that counts. Plain blanks do not raise it, escaped or
    // quoted ones do: after ab, an escaped blank and a plain blank, it is 3 of 4.
    size_t significant = 0;
    while (!text.empty() && terminators.find(text.front()) == std::string_view::npos) {
        const bool escaped = text.front() == '\\';
        if (escaped) text.remove_prefix(1);
        if (text.empty()) refuseText();
        // Hexadecimal is tried first, so \2C gives a comma as one byte, while \, falls through to
        // the literal character.
        if (const auto byte = escaped ? takeHexPair(text) : std::nullopt) {
            value += *byte;
        } else {
            value += text.front();
            text.remove_prefix(1);
        }
        if (escaped || quoted || value.back() != ' ') significant = value.size();
    }
    // The text ran out before the closing quote.
    if (quoted && text.empty()) refuseText();
    if (quoted) text.remove_prefix(1);
    return value.substr(0, significant);
}

std::vector<TextAttribute> parseText(std::string_view text) {
    const auto skipBlanks = [&text] { text.remove_prefix(std::min(text.find_first_not_of(' '), text.size())); };
    std::vector<TextAttribute> attributes;
    // Blank text gives no attributes. After a separator the loop goes round again, so "CN=a," is
    // refused for want of another equals sign.
    for (bool more = !trimmed(text).empty(); more;) {
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) refuseText();
        TextAttribute& attribute = attributes.emplace_back();
        attribute.type = trimmed(text.substr(0, equals));
        text.remove_prefix(equals + 1);
        skipBlanks();
        // Tested before escapes are undone, so a value that starts with an escaped number sign is
        // still read as a string.
        attribute.isEncoded = text.starts_with('#');
        if (attribute.isEncoded) {
            text.remove_prefix(1);
            while (const auto byte = takeHexPair(text)) attribute.value += *byte;
        } else {
            attribute.value = takeString(text);
        }
        skipBlanks();
        more = !text.empty();
        if (!more) break;
        // Catches what is left after a closing quote or the last pair of digits, as in "a"b.
        if (kSeparators.find(text.front()) == std::string_view::npos) refuseText();
        attribute.endsRdn = text.front() != '+';
        text.remove_prefix(1);
    }
    return attributes;
}

Bytes encodeAttribute(const TextAttribute& attribute) {
    const auto* known = std::ranges::find_if(
        kAttributeTypes, [&](const AttributeType& type) { return equalsIgnoreCase(type.keyword, attribute.type); });
    // A copy, so that cutting the prefix below leaves the table alone. An unknown type is taken as
    // an identifier, and "OID.1.2.3" becomes "1.2.3".
    AttributeType type = known != std::end(kAttributeTypes) ? *known : AttributeType{{}, attribute.type};
    constexpr std::string_view kOidPrefix = "OID.";
    if (startsWithIgnoreCase(type.id, kOidPrefix)) type.id.remove_prefix(kOidPrefix.size());

    der::Writer writer;
    writer.nest(der::kSequence, [&] {
        writer.writeObjectId(type.id);
        if (attribute.isEncoded) {
            // The digits spelled out a complete element, so it gets no further tag.
            writer.writeEncoded(asBytes(attribute.value));
        } else {
            writer.write(type.stringType, asBytes(attribute.value));
        }
    });
    return writer.bytes();
}

}  // namespace

// An empty SEQUENCE; the canonical string stays empty too, just as it would if these bytes were
// parsed.
DistinguishedName::DistinguishedName() : der_{der::kSequence, 0} {}

// attributes() reads der_, so der_ must stay declared before canonical_. Parsing here is also what
// makes a malformed name throw.
DistinguishedName::DistinguishedName(ByteView der) : der_(toBytes(der)), canonical_(canonicalForm(attributes())) {}

DistinguishedName DistinguishedName::fromString(std::string_view text) {
    std::vector<std::vector<Bytes>> rdns;
    bool startsRdn = true;
    for (const TextAttribute& attribute : parseText(text)) {
        // The flag left by the previous attribute decides whether this one opens a relative name.
        // In "CN=a+O=b,C=c", O joins CN and C starts anew.
        if (std::exchange(startsRdn, attribute.endsRdn)) rdns.emplace_back();
        rdns.back().push_back(encodeAttribute(attribute));
    }
    std::ranges::reverse(rdns);

    der::Writer writer;
    writer.nest(der::kSequence, [&] {
        for (auto& members : rdns) {
            // DER orders the members of a SET OF by their encoded bytes, whatever their order in
            // the text.
            std::ranges::sort(members, {}, [](const Bytes& member) { return asText(member); });
            writer.nest(der::kSet, [&] {
                for (const Bytes& member : members) writer.writeEncoded(member);
            });
        }
    });
    return DistinguishedName(writer.view());
}

std::vector<DistinguishedName::Attribute> DistinguishedName::attributes() const {
    std::vector<Attribute> attributes;
    der::Reader rdns = der::Reader::open(der_);
    for (size_t rdn = 0; !rdns.atEnd(); ++rdn) {
        der::Reader members = rdns.enter(der::kSet);
        // The body runs before the end is tested, because a relative name must hold at least one
        // attribute.
        do {
            der::Reader pair = members.enter();
            attributes.push_back({rdn, pair.readObjectId(), pair.read()});
            pair.expectEnd();
        } while (!members.atEnd());
    }
    return attributes;
}

std::string DistinguishedName::toString() const {
    std::vector<Attribute> all = attributes();
    // The last RDN comes first, with its attributes in their own order.
    std::ranges::reverse(all);
    // Reversing everything also turned each relative name around, so each run is turned back: 0,
    // 1a, 1b became 1b, 1a, 0 and ends as 1a, 1b, 0.
    for (auto run = all.begin(), end = run; run != all.end(); run = end) {
        end = std::find_if(run, all.end(), [run](const Attribute& other) { return other.rdn != run->rdn; });
        std::reverse(run, end);
    }
    std::string text;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i > 0) text += all[i].rdn == all[i - 1].rdn ? '+' : ',';
        appendAttribute(text, all[i]);
    }
    return text;
}

std::string getDNString(const DistinguishedName& name, std::string_view type) {
    constexpr der::Tag kByteStrings[] = {der::kUtf8String, der::kPrintableString, der::kTeletexString, der::kIa5String};
    std::string text;
    size_t previousRdn = 0;
    for (const auto& [rdn, attributeType, value] : name.attributes()) {
        // The type is compared as a dotted identifier; keywords such as CN do not match here.
        if (attributeType != type) continue;
        if (!text.empty()) text += rdn == previousRdn ? " + " : ", ";
        text +=
            std::ranges::count(kByteStrings, value.tag) ? std::string(asText(value.content)) : toHex(value.encoding);
        previousRdn = rdn;
    }
    return text;
}

std::string findRfc2253Value(std::string_view text, std::string_view prefix) {
    if (prefix.ends_with('=')) prefix.remove_suffix(1);
    // The whole text is parsed first, so a mistake after the wanted attribute still throws. The
    // first match is the first in the text, not in encoded order.
    for (const TextAttribute& attribute : parseText(text)) {
        if (!equalsIgnoreCase(attribute.type, prefix)) continue;
        if (attribute.isEncoded) return '#' + toHex(asBytes(attribute.value));
        std::string value;
        for (const char c : attribute.value) isControl(c) ? appendHexEscape(value, c) : value.push_back(c);
        return value;
    }
    return {};
}

std::string escapeNuls(std::string_view text) {
    std::string escaped;
    // Other characters pass unchanged, backslashes included. An a, a NUL and a b become the five
    // characters a\00b.
    for (const char c : text) c == '\0' ? appendHexEscape(escaped, c) : escaped.push_back(c);
    return escaped;
}

}  // namespace zel
