/*
 * Finds which of the caller's reference identities a certificate carries. Each alternative name is
 * compared by the rule for its kind, and the host name rule with its wildcard is shared by DNS
 * entries, URIs, service names and the common name. No state is kept between calls. The view
 * returned points into the caller's reference strings, so these must outlive it.
 */
#include "certificates/identity_matching.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

#include "common/status.h"
#include "common/trace.h"
#include "platform/base/exception.h"
#include "platform/x509/certificate.h"
#include "zelssl.h"

namespace zel {
namespace {

constexpr size_t kAbsent = std::string_view::npos;

// Strings in a certificate carry their length and may hold a zero byte, at which C string
// functions would stop reading.
bool holdsZero(std::string_view text) {
    return text.find('\0') != kAbsent;
}

/// A host name behind a URI scheme or an SRV service label.
struct QualifiedName {
    // Both halves must match, so a certificate name with a qualifier does not cover a bare host
    // name, nor the other way round. The zero check here is for the qualifier; `dnsNameMatches`
    // makes its own for the name.
    bool matches(const QualifiedName& reference) const {
        return !holdsZero(qualifier) && equalsIgnoreCase(qualifier, reference.qualifier) &&
               dnsNameMatches(name, reference.name);
    }

    std::string_view qualifier;
    std::string_view name;
};

// Splits at the first colon: "sip:example.com" gives "sip" and "example.com". All that follows the
// colon stays in the name.
QualifiedName URIname(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == kAbsent) return {"", text};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// "_ldap.example.com" gives "_ldap" and "example.com". A label without a dot leaves the name
// empty.
QualifiedName DNSSRVname(std::string_view text) {
    if (!text.starts_with('_')) return {"", text};
    const size_t dot = text.find('.');
    return {text.substr(0, dot), dot == kAbsent ? "" : text.substr(dot + 1)};
}

bool addressMatches(ByteView address, const std::string& reference) {
    std::array<uint8_t, sizeof(in6_addr)> parsed{};
    const bool isV4 = address.size() == sizeof(in_addr);
    // The zero check comes first because `c_str()` would seem to end at such a byte. A reference
    // that is no address fails in `inet_pton`. An entry that is neither 4 nor 16 bytes long is
    // compared with 16 bytes and so cannot match.
    return !holdsZero(reference) && inet_pton(isV4 ? AF_INET : AF_INET6, reference.c_str(), parsed.data()) == 1 &&
           sameBytes(address, ByteView(parsed).first(isV4 ? sizeof(in_addr) : sizeof(in6_addr)));
}

bool serviceMatches(ByteView encodedName, std::string_view reference) {
    const auto text = der::decodeString(der::Reader(encodedName).read());
    return text && DNSSRVname(*text).matches(DNSSRVname(reference));
}

bool unsupportedEntry() {
    traceNewError(ZEL_INVALID_PARAMETER);
    return false;
}

bool matchSanId(const GeneralName& entry, const std::string& reference) try {
    constexpr int kEdiPartyIndex = 4;
    using enum GeneralName::Kind;
    switch (entry.kind) {
        case Dns: return dnsNameMatches(asText(entry.value), reference);
        case Uri: return URIname(asText(entry.value)).matches(URIname(reference));
        case Email: return equalsIgnoreCase(asText(entry.value), reference);
        case IpAddress: return addressMatches(entry.value, reference);
        case Directory: return DistinguishedName(entry.value) == DistinguishedName::fromString(reference);
        case RegisteredId:
            // The entry holds only the content bytes, so they are wrapped in an object identifier
            // again before the reader can turn them into text.
            return der::Reader(der::Writer().write(der::kObjectId, entry.value).view()).readObjectId() == reference;
        case Other:
            if (entry.otherType == oid::kDnsSrvName) return serviceMatches(entry.value, reference);
            ZEL_TRACE_INFO("unknown othername in SAN");
            return unsupportedEntry();
        default:
            ZEL_TRACE_INFO("matchSanId: no match ", entry.kind == EdiParty ? kEdiPartyIndex : -1);
            return unsupportedEntry();
    }
} catch (const ZELException&) {
    // References of every kind meet entries of every kind: a host name is no distinguished name, and no error.
    return false;
}

}  // namespace

bool dnsNameMatches(std::string_view pattern, std::string_view reference) {
    if (holdsZero(pattern)) return false;
    const size_t star = pattern.find('*');
    const size_t dot = pattern.find('.');
    // Without a star, `star` is npos and so greater than `dot`. A star after the first dot, or in
    // a pattern with no dot, is compared as an ordinary character.
    if (dot == kAbsent || star > dot) return equalsIgnoreCase(pattern, reference);

    const std::string_view prefix = pattern.substr(0, star);
    const std::string_view suffix = pattern.substr(star + 1);
    // Keeps the subtraction below from wrapping and the two parts from overlapping: "ab*b.com"
    // needs 7 characters and so does not match "ab.com".
    if (reference.size() < prefix.size() + suffix.size()) return false;
    const size_t suffixStart = reference.size() - suffix.size();
    // The star may not reach across a dot. For "f*.example.com" the suffix has 12 characters: in
    // "foo.example.com" it starts at 3, where the first dot is, and matches; in
    // "foo.bar.example.com" it starts at 7, but the first dot is at 3.
    return reference.find('.') >= suffixStart && equalsIgnoreCase(prefix, reference.substr(0, star)) &&
           equalsIgnoreCase(suffix, reference.substr(suffixStart));
}

std::string_view findCarriedIdentity(const Certificate& certificate, std::span<const std::string> references) {
    bool hasAlternativeNames = false;
    for (const CertificateExtension& extension : certificate.extensions()) {
        if (extension.id != oid::kSubjectAltName) continue;
        hasAlternativeNames = true;
        for (const GeneralName& entry : decodeGeneralNames(extension.value)) {
            // The certificate's order decides before the caller's: with entries b, a and
            // references a, b the result is b.
            for (const std::string& reference : references) {
                if (matchSanId(entry, reference)) return reference;
            }
        }
    }
    if (hasAlternativeNames) return {};

    const std::string commonName = getDNString(certificate.subject(), oid::kCommonName);
    for (const std::string& reference : references) {
        if (dnsNameMatches(commonName, reference)) return reference;
    }
    return {};
}

}  // namespace zel
