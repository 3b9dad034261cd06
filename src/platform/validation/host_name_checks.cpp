// libcrypto holds dNSNames, and common names that look like one, to the DNS name constraints, and takes a "*" for
// an ordinary character. A certificate can answer to a host name in more ways than that, and each would let a
// constrained CA vouch for hosts that are not its own.

#include <algorithm>

#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "platform/validation/path_checks.h"

namespace zel {
namespace {

using Domains = std::vector<std::string_view>;

/// From the first dot on; empty without one.
std::string_view afterFirstLabel(std::string_view name) {
    return name.substr(std::min(name.find('.'), name.size()));
}

bool isWildcard(std::string_view name) {
    return !afterFirstLabel(name).empty() && name.find('*') < name.find('.');
}

/// Wildcards, and names of other kinds that lack the mailbox, scheme or service that would tell them from a host.
std::optional<std::string> uncheckedHostIn(const GeneralName& name) {
    using enum GeneralName::Kind;
    if (name.kind == Directory) return std::nullopt;
    const std::string text = name.text();
    if (name.kind == Uri && text.starts_with(':')) return text.substr(1);
    const bool isHost = (name.kind == Dns && isWildcard(text)) ||
                        (name.kind == Email && text.find('@') == std::string::npos) ||
                        (name.kind == Uri && text.find(':') == std::string::npos) ||
                        (name.otherType == oid::kDnsSrvName && !text.starts_with('_'));
    return isHost ? std::optional(text) : std::nullopt;
}

std::vector<std::string> uncheckedHostsOf(const Certificate& certificate) {
    std::vector<std::string> hosts;
    for (const GeneralName& name : certificate.subjectAltNames()) {
        if (auto host = uncheckedHostIn(name)) hosts.push_back(std::move(*host));
    }
    if (!certificate.findExtension(oid::kSubjectAltName)) {
        std::string commonName = getDNString(certificate.subject(), oid::kCommonName);
        if (isWildcard(commonName)) hosts.push_back(std::move(commonName));
    }
    return hosts;
}

/// The dNSNames among the subtrees that have this tag, if they come next.
Domains readDomains(der::Reader& constraints, der::Tag tag) {
    constexpr der::Tag kDnsName = der::implicitTag(static_cast<unsigned>(GeneralName::Kind::Dns));
    Domains domains;
    if (!constraints.nextIs(tag)) return domains;
    for (der::Reader subtrees = constraints.enter(tag); !subtrees.atEnd();) {
        if (const auto base = subtrees.enter().readOptional(kDnsName)) domains.push_back(asText(base->content));
    }
    return domains;
}

bool liesWithin(std::string_view host, std::string_view domain) {
    if (host.size() < domain.size()) return false;
    const size_t start = host.size() - domain.size();
    const bool atLabel = start == 0 || domain.empty() || domain.front() == '.' || host[start - 1] == '.';
    return atLabel && equalsIgnoreCase(host.substr(start), domain);
}

/// "*.example.org" does not lie within "secret.example.org", but it answers to that name.
bool reaches(std::string_view host, std::string_view domain) {
    return liesWithin(host, domain) ||
           (isWildcard(host) && equalsIgnoreCase(afterFirstLabel(host), afterFirstLabel(domain)));
}

ValidationStatus checkAgainst(const CertificateExtension& nameConstraints, const Certificate& certificate) {
    der::Reader fields = der::Reader::open(nameConstraints.value);
    constexpr der::Tag kPermittedSubtrees = der::explicitTag(0);
    constexpr der::Tag kExcludedSubtrees = der::explicitTag(1);
    const Domains permitted = readDomains(fields, kPermittedSubtrees);
    const Domains excluded = readDomains(fields, kExcludedSubtrees);
    for (const std::string& host : uncheckedHostsOf(certificate)) {
        const auto holdsHost = [&](std::string_view domain) { return liesWithin(host, domain); };
        const auto isReached = [&](std::string_view domain) { return reaches(host, domain); };
        if (!permitted.empty() && std::ranges::none_of(permitted, holdsHost)) return ValidationStatus::NameNotPermitted;
        if (std::ranges::any_of(excluded, isReached)) return ValidationStatus::NameExcluded;
    }
    return ValidationStatus::Ok;
}

}  // namespace

Finding checkHostNames(const CertificateChain& path) {
    const size_t last = path.size() - 1;
    try {
        for (const CertificatePtr& issuer : std::span(path).first(last)) {
            const CertificateExtension* constraints = issuer->findExtension(oid::kNameConstraints);
            const ValidationStatus status =
                constraints ? checkAgainst(*constraints, *path[last]) : ValidationStatus::Ok;
            if (status != ValidationStatus::Ok) return {status, last};
        }
        return {};
    } catch (const ZELException&) {
        return {ValidationStatus::AsnError, last};
    }
}

}  // namespace zel
