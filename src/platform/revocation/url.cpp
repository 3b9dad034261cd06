/*
 * Recognises HTTP and LDAP URLs, splits the latter into parts, and builds URL text from hosts,
 * ports and raw bytes. Parsing consumes one view from left to right, so the cuts must follow the
 * order of the parts in the URL. Escapes are decoded after the cuts, which keeps an escaped
 * separator inside its part.
 */
#include "platform/revocation/url.h"

#include "platform/base/text.h"

namespace zel {
namespace {

bool isAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool belongsInAuthority(char c) {
    return isAlphanumeric(c) || std::string_view(".-_:[]").find(c) != std::string_view::npos;
}

/// Takes the text up to the separator, and the separator with it.
std::string_view takeUntil(std::string_view& text, char separator) {
    const std::string_view part = text.substr(0, text.find(separator));
    // Without a separator the part is the whole text, and the minimum keeps the removal from going
    // one past the end.
    text.remove_prefix(std::min(part.size() + 1, text.size()));
    return part;
}

/// Nothing for a broken escape, or for a NUL, which would cut the text short.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<uint8_t>(text[i]);
        if (byte == '%') {
            const auto escaped = hexByte(text.substr(i + 1));
            if (!escaped) return std::nullopt;
            byte = *escaped;
            i += 2;
        }
        // Tested after decoding, so "%00" is refused like a raw NUL.
        if (byte == 0) return std::nullopt;
        plain += static_cast<char>(byte);
    }
    return plain;
}

}  // namespace

bool isHttpUrl(std::string_view url) {
    // The unsigned parameter matters: as negative signed values, bytes from 0x80 up would count as
    // control characters.
    return (startsWithIgnoreCase(url, "http://") || startsWithIgnoreCase(url, "https://")) &&
           std::ranges::none_of(url, [](unsigned char c) { return c <= ' '; });
}

bool hasLdapScheme(std::string_view url) {
    return startsWithIgnoreCase(url, kLdapScheme);
}

std::string joinHostAndPort(std::string_view host, int port) {
    // A single colon does not make an address IPv6; "::1" with port 389 gives "[::1]:389".
    const bool isBareIpv6 = std::ranges::count(host, ':') > 1 && !host.starts_with('[');
    return isBareIpv6 ? concat('[', host, "]:", port) : concat(host, ':', port);
}

std::string percentEncode(std::string_view text) {
    std::string encoded;
    for (const char c : text) encoded += isAlphanumeric(c) ? concat(c) : '%' + toHex(static_cast<uint8_t>(c), 2);
    return encoded;
}

std::optional<LdapUrl> LdapUrl::parse(std::string_view url) {
    if (!hasLdapScheme(url)) return std::nullopt;
    url.remove_prefix(kLdapScheme.size());
    const std::string_view authority = takeUntil(url, '/');
    const auto dn = percentDecode(takeUntil(url, '?'));
    const auto attributes = percentDecode(takeUntil(url, '?'));
    if (!dn || !attributes || !std::ranges::all_of(authority, belongsInAuthority)) return std::nullopt;
    return LdapUrl{std::string(authority), *dn, *attributes};
}

}  // namespace zel
