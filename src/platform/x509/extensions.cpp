/*
 * Turns the DER of X.509 extensions into plain structs, lists and views. readExtension takes one
 * extension off a list, and its value octets then go to the decoder that fits its identifier. The
 * list decoders share one loop, which reads items until the content is used up. Byte results are
 * views, so the certificate's bytes must outlive them, while identifiers are strings of their own.
 */
#include "platform/x509/extensions.h"

#include <algorithm>

#include "platform/x509/fields.h"

namespace zel {
namespace {

constexpr size_t kKeyUsageBits = 16;

GeneralName readGeneralName(der::Reader& reader) {
    using Kind = GeneralName::Kind;
    // A tag's place in this table is its Kind, so the order must match the enum: implicitTag(2)
    // sits at index 2 and gives Kind::Dns.
    constexpr der::Tag kTags[] = {der::explicitTag(0), der::implicitTag(1), der::implicitTag(2),
                                  der::explicitTag(3), der::explicitTag(4), der::explicitTag(5),
                                  der::implicitTag(6), der::implicitTag(7), der::implicitTag(8)};
    const der::Element element = reader.read();
    const auto* tag = std::ranges::find(kTags, element.tag);
    if (tag == std::end(kTags)) der::throwMalformed("GeneralName");

    GeneralName name{static_cast<Kind>(tag - kTags), element.content, {}};
    if (name.kind == Kind::Other) {
        der::Reader fields(element.content);
        name.otherType = fields.readObjectId();
        // Only the wrapper is stripped. The value keeps its own tag, by which text() tells a
        // string from anything else.
        name.value = fields.read(der::explicitTag(0)).content;
    }
    return name;
}

template <typename Function>
auto readAll(der::Reader list, Function readOne) {
    // The call inside decltype is never run and only names the item type. Each readOne must
    // consume something, or the loop would not end.
    std::vector<decltype(readOne(list))> items;
    while (!list.atEnd()) items.push_back(readOne(list));
    return items;
}

}  // namespace

std::string GeneralName::text() const {
    switch (kind) {
        case Kind::Email:
        case Kind::Dns:
        case Kind::Uri: return escapeNuls(asText(value));
        case Kind::Directory: return DistinguishedName(value).toString();
        case Kind::Other: return escapeNuls(der::decodeString(der::Reader(value).read()).value_or(""));
        default: return {};
    }
}

CertificateExtension readExtension(der::Reader& list) {
    der::Reader fields = list.enter();
    CertificateExtension extension;
    extension.id = fields.readObjectId();
    // DER leaves out a false flag, so a missing BOOLEAN keeps the default.
    if (fields.nextIs(der::kBoolean)) extension.critical = fields.readBoolean();
    extension.value = fields.readOctets();
    fields.expectEnd();
    return extension;
}

std::vector<GeneralName> readGeneralNames(der::Reader list) {
    return readAll(list, readGeneralName);
}

unsigned decodeKeyUsage(ByteView value) {
    der::Reader reader(value);
    const ByteView bits = reader.readBitString();
    reader.expectEnd();
    return der::namedBits(bits, kKeyUsageBits);
}

BasicConstraints decodeBasicConstraints(ByteView value) {
    der::Reader fields = der::Reader::open(value);
    BasicConstraints constraints;
    // Both fields may be absent: an empty SEQUENCE gives isCa false and no pathLength.
    if (fields.nextIs(der::kBoolean)) constraints.isCa = fields.readBoolean();
    if (fields.nextIs(der::kInteger)) constraints.pathLength = fields.readInteger();
    fields.expectEnd();
    return constraints;
}

std::vector<std::string> decodeExtendedKeyUsage(ByteView value) {
    return readAll(der::Reader::open(value), [](der::Reader& list) { return list.readObjectId(); });
}

std::vector<std::string> decodeCertificatePolicies(ByteView value) {
    return readAll(der::Reader::open(value), [](der::Reader& list) { return list.enter().readObjectId(); });
}

std::vector<GeneralName> decodeGeneralNames(ByteView value) {
    return readGeneralNames(der::Reader::open(value));
}

std::vector<GeneralName> decodeCrlDistributionPoints(ByteView value) {
    constexpr der::Tag kPointName = der::explicitTag(0);
    // Equal to the tag above but one level deeper, where it picks the full name from the choice.
    constexpr der::Tag kFullName = der::explicitTag(0);
    std::vector<GeneralName> names;
    for (der::Reader points = der::Reader::open(value); !points.atEnd();) {
        der::Reader point = points.enter();
        // The point is already taken from the list, so continue moves on past one that has no name
        // or only a relative one.
        if (!point.nextIs(kPointName)) continue;
        der::Reader choice = point.enter(kPointName);
        if (!choice.nextIs(kFullName)) continue;
        for (der::Reader list = choice.enter(kFullName); !list.atEnd();) names.push_back(readGeneralName(list));
    }
    return names;
}

std::vector<AccessDescription> decodeAuthorityInfoAccess(ByteView value) {
    return readAll(der::Reader::open(value), [](der::Reader& list) {
        der::Reader fields = list.enter();
        // Braces evaluate left to right, so the identifier is read before the location. Arguments
        // of a function call would not promise that order.
        return AccessDescription{fields.readObjectId(), readGeneralName(fields)};
    });
}

ByteView decodeSubjectKeyId(ByteView value) {
    return der::Reader(value).readOctets();
}

ByteView decodeAuthorityKeyId(ByteView value) {
    const auto id = der::Reader::open(value).readOptional(der::implicitTag(0));
    return id ? id->content : ByteView();
}

std::vector<int64_t> decodeTlsFeatures(ByteView value) {
    return readAll(der::Reader::open(value), [](der::Reader& list) { return list.readInteger(); });
}

}  // namespace zel
