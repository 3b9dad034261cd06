/*
 * Picks own keys out of `store_.keys` by label, by certificate usage or by acceptable authority.
 * Searches run from the last stored key to the first, so the later of two keys with one label
 * wins. The search by usage begins with the plain one by label and falls back on its result, so it
 * gives null exactly when that does. Returned pointers refer to records that the context owns, and
 * must not outlive it.
 */
#include "common/exception.h"
#include "common/trace.h"
#include "environment/context.h"

namespace zel {
namespace {

constexpr std::pair<std::string_view, std::string_view> kUsageKeywords[] = {
    {"clientAuth", oid::kClientAuth},
    {"serverAuth", oid::kServerAuth},
    {"anyExtendedKeyUsage", oid::kAnyExtendedKeyUsage},
    {"codeSigning", "1.3.6.1.5.5.7.3.3"},
    {"emailProtection", "1.3.6.1.5.5.7.3.4"},
    {"timeStamping", "1.3.6.1.5.5.7.3.8"},
    {"ocspSigning", "1.3.6.1.5.5.7.3.9"},
};

/// A usage is named by a keyword or by its dotted identifier.
std::string_view usageIdentifier(std::string_view name) {
    for (const auto& [keyword, id] : kUsageKeywords) {
        if (name == keyword) return id;
    }
    return name;
}

bool findExtensionKeyUsage(const Certificate& certificate, const std::vector<std::string>& usages) {
    ZEL_TRACE_FUNCTION("ZELContext::findExtensionKeyUsage");
    std::vector<std::string> listed;
    try {
        // A malformed extension throws and leaves `listed` empty, just as a missing one does, so
        // neither can match.
        listed = certificate.extendedKeyUsage().value_or(listed);
    } catch (const ZELException& malformed) {
        cms_traceException(malformed);
    }
    // An `anyExtendedKeyUsage` in the certificate stands for itself alone; it does not satisfy a
    // request for "serverAuth".
    const auto isListed = [&](std::string_view name) { return std::ranges::count(listed, usageIdentifier(name)) != 0; };
    // `all_of` holds for an empty range, so an empty request has to be ruled out first.
    return !usages.empty() && std::ranges::all_of(usages, isListed);
}

}  // namespace

const ZELKeyRecord* ZELContext::GetKeyByLabel(std::string_view label, bool singleKey) const {
    ZEL_TRACE_FUNCTION("ZELContext::GetKeyByLabel");
    const auto& keys = store_.keys;
    if (label.empty()) {
        if (store_.defaultKey) return store_.defaultKey;
        // With two keys and no default the answer is null, whatever `singleKey` says.
        return singleKey && keys.size() == 1 ? keys.front().get() : nullptr;
    }
    const auto key = std::find_if(keys.rbegin(), keys.rend(), [&](const auto& k) { return k->label() == label; });
    return key == keys.rend() ? nullptr : key->get();
}

const ZELKeyRecord* ZELContext::GetKeyByLabelAndCertByEKU(std::string_view label,
                                                          const std::vector<std::string>& usages,
                                                          bool singleKey) const {
    ZEL_TRACE_FUNCTION("ZELContext::GetKeyByLabelAndCertByEKU");
    const ZELKeyRecord* const first = GetKeyByLabel(label, singleKey);
    // A default or only key is returned without a look at its usages.
    if (!first || label.empty()) return first;

    ZEL_TRACE_INFO("First key. Label =  ", label, " DN = ", first->subjectDN(), '\n');
    const auto& keys = store_.keys;
    const auto key = std::find_if(keys.rbegin(), keys.rend(), [&](const auto& k) {
        return k->label() == label && findExtensionKeyUsage(*k->certificate(), usages);
    });
    return key == keys.rend() ? first : key->get();
}

std::vector<std::string> ZELContext::GetSupportedKeysList(const std::vector<std::string>& authorities) const {
    ZEL_TRACE_FUNCTION("ZELContext::GetSupportedKeysList");
    constexpr std::string_view kSeparator = "##";

    std::vector<std::string> labels;
    for (auto key = store_.keys.rbegin(); key != store_.keys.rend(); ++key) {
        const std::string& label = (*key)->label();
        const std::vector<std::string>& names = (*key)->chainNames();
        // An empty `authorities` matches no key, so the result is then empty.
        if (label.starts_with("cn=") || std::ranges::find_first_of(names, authorities) == names.end()) continue;
        const size_t separator = label.rfind(kSeparator);
        // "web##7" is listed as "web##". Keys that shorten to the same text are each listed.
        labels.push_back(separator == std::string::npos ? label : label.substr(0, separator + kSeparator.size()));
    }
    return labels;
}

}  // namespace zel
