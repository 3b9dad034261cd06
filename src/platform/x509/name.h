#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asn1/der.h"

namespace zel {

/// An X.500 distinguished name.
class DistinguishedName {
public:
    struct Attribute {
        size_t rdn;  ///< The index of the relative name that holds it.
        std::string type;
        der::Element value;  ///< A view into the name; `der::decodeString` gives its text.
    };

    /// The empty name.
    DistinguishedName();
    /// Throws the ASN.1 error for a malformed name.
    explicit DistinguishedName(ByteView der);
    /// From RFC 2253 text; throws the ASN.1 error for anything else.
    static DistinguishedName fromString(std::string_view text);

    ByteView der() const { return der_; }
    bool empty() const { return canonical_.empty(); }
    /// In encoded order.
    std::vector<Attribute> attributes() const;

    /// RFC 2253 text, last relative name first. Types are CN, L, ST, O, OU, C, STREET, DC, UID, EMAIL, POSTALCODE,
    /// SERIALNUMBER, T and a few more, or dotted. Control characters are escaped, so a NUL reads "\00".
    std::string toString() const;

    /// Equal for names that differ only in string types, ASCII case and spacing (RFC 5280, section 7.1).
    const std::string& canonical() const { return canonical_; }
    bool operator==(const DistinguishedName& other) const { return canonical_ == other.canonical_; }

private:
    Bytes der_;
    std::string canonical_;
};

/// All values of one attribute type as they are stored, NULs included, or in hexadecimal if they are not byte strings.
/// Those of one relative name are joined by " + ", others by ", ".
std::string getDNString(const DistinguishedName& name, std::string_view type);

/// The value of the first attribute in RFC 2253 `text` whose whole type is that of `prefix` ("CN="); empty when
/// there is none. Escapes are undone, except those of control characters.
std::string findRfc2253Value(std::string_view text, std::string_view prefix);

/// `text` with each NUL written as "\00", so that it is not cut short when read as a C string.
std::string escapeNuls(std::string_view text);

}  // namespace zel
