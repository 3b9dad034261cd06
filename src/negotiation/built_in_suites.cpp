#include "negotiation/built_in_suites.h"

#include <algorithm>

namespace zel {
namespace {

constexpr std::string_view kDefaultBeforeTls12[] = {
    "TLS_RSA_WITH_AES_128_CBC_SHA",
    "TLS_RSA_WITH_AES_256_CBC_SHA",
    "TLS_RSA_WITH_3DES_EDE_CBC_SHA",
};

constexpr std::string_view kDefaultTls12[] = {
    "TLS_RSA_WITH_AES_128_GCM_SHA256",
    "TLS_RSA_WITH_AES_256_GCM_SHA384",
    "TLS_RSA_WITH_AES_128_CBC_SHA256",
    "TLS_RSA_WITH_AES_256_CBC_SHA256",
    "TLS_RSA_WITH_AES_128_CBC_SHA",
    "TLS_RSA_WITH_AES_256_CBC_SHA",
    "TLS_RSA_WITH_3DES_EDE_CBC_SHA",
    "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA",
    "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA",
    "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256",
    "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA384",
    "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256",
    "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384",
    "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
    "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384",
    "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256",
    "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384",
};

constexpr std::string_view kDefaultTls13[] = {
    "TLS_AES_128_GCM_SHA256",
    "TLS_AES_256_GCM_SHA384",
    "TLS_CHACHA20_POLY1305_SHA256",
};

constexpr std::string_view kFipsDefaultTls12[] = {
    "TLS_RSA_WITH_AES_128_CBC_SHA",
    "TLS_RSA_WITH_AES_256_CBC_SHA",
    "TLS_RSA_WITH_3DES_EDE_CBC_SHA",
    "TLS_RSA_WITH_AES_128_GCM_SHA256",
    "TLS_RSA_WITH_AES_256_GCM_SHA384",
    "TLS_RSA_WITH_AES_128_CBC_SHA256",
    "TLS_RSA_WITH_AES_256_CBC_SHA256",
    "TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA",
    "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA",
    "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA",
    "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA",
    "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA",
    "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256",
    "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA384",
    "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256",
    "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384",
    "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
    "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384",
    "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256",
    "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384",
    "TLS_ECDHE_ECDSA_WITH_3DES_EDE_CBC_SHA",
};

constexpr std::string_view kFipsFurtherTls12[] = {
    "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256",
    "TLS_DHE_RSA_WITH_AES_256_GCM_SHA384",
    "TLS_ECDHE_ECDSA_WITH_AES_128_CCM_8",
    "TLS_RSA_WITH_AES_128_CCM",
    "TLS_RSA_WITH_AES_256_CCM",
    "TLS_DHE_RSA_WITH_AES_128_CCM",
    "TLS_DHE_RSA_WITH_AES_256_CCM",
    "TLS_RSA_WITH_AES_128_CCM_8",
    "TLS_RSA_WITH_AES_256_CCM_8",
    "TLS_DHE_RSA_WITH_AES_128_CCM_8",
    "TLS_DHE_RSA_WITH_AES_256_CCM_8",
    "TLS_PSK_WITH_AES_128_CCM",
    "TLS_PSK_WITH_AES_256_CCM",
    "TLS_DHE_PSK_WITH_AES_128_CCM",
    "TLS_DHE_PSK_WITH_AES_256_CCM",
    "TLS_PSK_WITH_AES_128_CCM_8",
    "TLS_PSK_WITH_AES_256_CCM_8",
    "TLS_DHE_PSK_WITH_AES_128_CCM_8",
    "TLS_DHE_PSK_WITH_AES_256_CCM_8",
    "TLS_DHE_RSA_WITH_AES_128_CBC_SHA256",
    "TLS_DHE_PSK_WITH_AES_128_CBC_SHA256",
    "TLS_ECDHE_PSK_WITH_AES_128_CBC_SHA256",
    "TLS_ECDHE_PSK_WITH_AES_128_GCM_SHA256",
};

constexpr std::string_view kFipsDefaultTls13[] = {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384"};
constexpr std::string_view kFipsFurtherTls13[] = {"TLS_AES_128_CCM_SHA256", "TLS_AES_128_CCM_8_SHA256"};

constexpr std::string_view kLongTermSupport[] = {
    "TLS_DHE_RSA_WITH_AES_128_CBC_SHA256",     "TLS_DHE_PSK_WITH_AES_128_CBC_SHA256",
    "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", "TLS_ECDHE_PSK_WITH_AES_128_CBC_SHA256",
    "TLS_ECDHE_PSK_WITH_AES_128_GCM_SHA256",
};

constexpr std::string_view kSuiteB[] = {
    "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
    "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384",
};

constexpr std::string_view kStepUp[] = {
    "TLS_RSA_WITH_3DES_EDE_CBC_SHA",
    "TLS_RSA_WITH_RC4_128_SHA",
    "TLS_RSA_WITH_RC4_128_MD5",
};

using SuiteNames = std::span<const std::string_view>;

struct VersionLists {
    SuiteNames defaults;
    SuiteNames fipsDefaults;
    SuiteNames fipsFurther;
};

VersionLists listsOf(Protocol version) {
    switch (traitsOf(version).level) {
        case Protocol::Ssl3: return {kDefaultBeforeTls12, {}, {}};
        case Protocol::Tls10:
        case Protocol::Tls11: return {kDefaultBeforeTls12, kDefaultBeforeTls12, {}};
        case Protocol::Tls12: return {kDefaultTls12, kFipsDefaultTls12, kFipsFurtherTls12};
        case Protocol::Tls13: return {kDefaultTls13, kFipsDefaultTls13, kFipsFurtherTls13};
        default: return {};
    }
}

Suites lookUp(SuiteNames names, Suites front = {}) {
    for (std::string_view name : names) front.push_back(findSuite(name));
    return front;
}

bool isWeak(const SuiteInfo& suite) {
    using enum CipherKind;
    const CipherKind cipher = suite.cipher.algorithm;
    return suite.isV2CipherKind() || cipher == Null || cipher == Rc4 || cipher == Rc2 || cipher == Des;
}

bool isEcc(const SuiteInfo& suite) {
    using enum KeyExchange;
    return suite.keyExchange == EcdheRsa || suite.keyExchange == EcdheEcdsa || suite.keyExchange == EcdhePsk;
}

/// The complement of a family is taken among the TLS suites: the two that only SSL 3.0 has are in neither.
bool isTlsSuite(const SuiteInfo& suite) {
    return suite.allowed.has(Protocol::Tls10) || suite.allowed.has(Protocol::Tls12);
}

SuiteSet withKeyExchange(KeyExchange kind) {
    return SuiteSet::where([kind](const SuiteInfo& suite) { return suite.keyExchange == kind; });
}

}  // namespace

Suites defaultSuites(Protocol version) {
    return lookUp(listsOf(version).defaults);
}

Suites allowedSuites(Protocol version) {
    Suites suites;
    for (const SuiteInfo& suite : suiteTable())
        if (suite.allowed.has(version)) suites.push_back(&suite);
    std::ranges::sort(suites, {}, &SuiteInfo::name);
    return suites;
}

Suites fipsDefaultSuites(Protocol version) {
    return lookUp(listsOf(version).fipsDefaults);
}
Suites fipsAllowedSuites(Protocol version) {
    return lookUp(listsOf(version).fipsFurther, fipsDefaultSuites(version));
}
Suites longTermSupportSuites() {
    return lookUp(kLongTermSupport);
}
Suites suiteBSuites() {
    return lookUp(kSuiteB);
}
Suites suiteB192BitSuites() {
    return lookUp(SuiteNames(kSuiteB).last(1));
}
Suites stepUpSuites() {
    return lookUp(kStepUp);
}

const SuiteFamilies& suiteFamilies() {
    static const SuiteFamilies families{
        .weak = SuiteSet::where(isWeak),
        .dss = withKeyExchange(KeyExchange::DheDss),
        .ecdsa = withKeyExchange(KeyExchange::EcdheEcdsa),
        .ecRsa = withKeyExchange(KeyExchange::EcdheRsa),
        .ecc = SuiteSet::where(isEcc),
        .nonDss = SuiteSet::where(
            [](const SuiteInfo& suite) { return isTlsSuite(suite) && suite.keyExchange != KeyExchange::DheDss; }),
        .nonEcc = SuiteSet::where([](const SuiteInfo& suite) { return isTlsSuite(suite) && !isEcc(suite); }),
    };
    return families;
}

}  // namespace zel
