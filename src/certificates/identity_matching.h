#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zel {

class Certificate;

/// Whether a name from a certificate covers a reference name, ignoring case. The first "*" in the first label of
/// `pattern` stands for any run of characters within one label. A pattern that holds a zero byte matches nothing.
bool dnsNameMatches(std::string_view pattern, std::string_view reference);

/// The reference identity that `certificate` carries; empty if it carries none of them. The subject's alternative
/// names are tried in order, and its common name only if it has no such extension. Throws the ASN.1 error if that
/// extension is malformed.
std::string_view findCarriedIdentity(const Certificate& certificate, std::span<const std::string> references);

}  // namespace zel
