#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel {

inline constexpr std::string_view kLdapScheme = "ldap://";

/// Whether `url` is of http or https, and free of blanks and control characters.
bool isHttpUrl(std::string_view url);
bool hasLdapScheme(std::string_view url);

/// "host:port", with an IPv6 address in brackets.
std::string joinHostAndPort(std::string_view host, int port);
/// Escapes all but letters and digits.
std::string percentEncode(std::string_view text);

/// What a CRL query takes from an LDAP URL (RFC 4516). Its scope, filter and extensions are never used.
struct LdapUrl {
    /// Host and port; empty for "the client's own directory".
    std::string authority;
    std::string dn;
    std::string attributes;

    /// Nothing for a malformed URL.
    static std::optional<LdapUrl> parse(std::string_view url);
};

}  // namespace zel
