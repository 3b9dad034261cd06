/*
 * Turns fixed tables of suite names into lists of suite table rows for defaults, FIPS mode,
 * long-term support, Suite B and step-up. For the lists that depend on a version, listsOf finds
 * the record with its names; traced opens the trace records of the named builders around the work,
 * and lookUp resolves the names in the order written, which becomes the order of preference. The
 * allowed list is the exception: it scans the whole suite table and sorts by name. The sets used
 * for pruning are built once, on first request, and shared from then on.
 */
#include "negotiation/built_in_suites.h"

#include <algorithm>

#include "common/trace.h"

namespace zel {
namespace {

// Also the FIPS list of TLS 1.0, TLS 1.1 and DTLS 1.0, so an edit here changes what FIPS mode uses
// there.
constexpr std::string_view kDefaultBeforeTls12[] = {
    "TLS_RSA_WITH_AES_128_CBC_SHA",
    "TLS_RSA_WITH_AES_256_CBC_SHA",
    "TLS_RSA_WITH_3DES_EDE_CBC_SHA",
};

// Serves TLS 1.2 and DTLS 1.2. Plain RSA key exchange stands ahead of ECDHE, so a server with this
// list and an RSA key picks TLS_RSA_WITH_AES_128_GCM_SHA256 even when the client also offers the
// ECDHE form.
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

// Has the 17 suites of kDefaultTls12 and four more ECDHE ones, but ranks the CBC suites with SHA-1
// ahead of GCM.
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

// Holds just what FIPS mode permits beyond its defaults. The two lists are joined without a check
// for repeats, so a name belongs in one of them only.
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

// The order carries meaning: the 192-bit level takes the last entry alone.
constexpr std::string_view kSuiteB[] = {
    "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
    "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384",
};

// Both RC4 suites are in the weak family, so pruning weak suites after step-up leaves only the
// triple DES one.
constexpr std::string_view kStepUp[] = {
    "TLS_RSA_WITH_3DES_EDE_CBC_SHA",
    "TLS_RSA_WITH_RC4_128_SHA",
    "TLS_RSA_WITH_RC4_128_MD5",
};

using SuiteNames = std::span<const std::string_view>;

/// How the trace names a builder and the builders that it is made of, outermost first. A list that has no builder has
/// no name.
using BuilderNames = std::array<const char*, 3>;

// The permitted FIPS list is fipsDefaults followed by fipsFurther. Unused places in a builder
// array are null, which traced reads as the end of the names.
struct VersionLists {
    Protocol version;
    SuiteNames defaults;
    SuiteNames fipsDefaults;
    SuiteNames fipsFurther;
    BuilderNames defaultBuilder;
    BuilderNames fipsDefaultBuilder;
    BuilderNames fipsAllowedBuilder;
};

// TLS 1.0, TLS 1.1 and DTLS 1.0 have one FIPS list: what FIPS mode uses is all that it permits.
const VersionLists kVersionLists[] = {
    {Protocol::Ssl2, {}, {}, {}, {"CipherSuite::setDefault_SSLV20"}, {}, {}},
    {Protocol::Ssl3,
     kDefaultBeforeTls12,
     {},
     {},
     {"CipherSuite::setDefault_SSLV30"},
     {"CipherSuite::setFIPSAllowed_SSLV30"},
     {"CipherSuite::setFIPSAllowed_SSLV30"}},
    {Protocol::Tls10,
     kDefaultBeforeTls12,
     kDefaultBeforeTls12,
     {},
     {"CipherSuite::setDefault_TLSV10", "CipherSuite::setDefault_SSLV30"},
     {"CipherSuite::setFIPSAllowed_TLSV10"},
     {"CipherSuite::setFIPSAllowed_TLSV10"}},
    {Protocol::Tls11,
     kDefaultBeforeTls12,
     kDefaultBeforeTls12,
     {},
     {"CipherSuite::setDefault_TLSV11"},
     {"CipherSuite::setFIPSAllowed_TLSV11"},
     {"CipherSuite::setFIPSAllowed_TLSV11"}},
    {Protocol::Tls12,
     kDefaultTls12,
     kFipsDefaultTls12,
     kFipsFurtherTls12,
     {"CipherSuite::setDefault_TLSV12"},
     {"CipherSuite::setFIPSDefault_TLSV12"},
     {"CipherSuite::setFIPSAllowed_TLSV12", "CipherSuite::setFIPSDefault_TLSV12"}},
    {Protocol::Tls13,
     kDefaultTls13,
     kFipsDefaultTls13,
     kFipsFurtherTls13,
     {"CipherSuite::setDefault_TLSV13"},
     {"CipherSuite::setFIPSDefault_TLSV13"},
     {"CipherSuite::setFIPSAllowed_TLSV13", "CipherSuite::setFIPSDefault_TLSV13"}},
    {Protocol::Dtls10,
     kDefaultBeforeTls12,
     kDefaultBeforeTls12,
     {},
     {"CipherSuite::setDefault_DTLSV10"},
     {"CipherSuite::setFIPSAllowed_DTLSV10", "CipherSuite::setFIPSAllowed_TLSV10"},
     {"CipherSuite::setFIPSAllowed_DTLSV10", "CipherSuite::setFIPSAllowed_TLSV10"}},
    {Protocol::Dtls12,
     kDefaultTls12,
     kFipsDefaultTls12,
     kFipsFurtherTls12,
     {"CipherSuite::setDefault_DTLSV12"},
     {"CipherSuite::setFIPSDefault_DTLSV12", "CipherSuite::setFIPSDefault_TLSV12"},
     {"CipherSuite::setFIPSAllowed_DTLSV12", "CipherSuite::setFIPSAllowed_TLSV12",
      "CipherSuite::setFIPSDefault_TLSV12"}},
};

// Needs a row for the version: without one the search gives the end of the table, which must not
// be dereferenced. A new version therefore gets its row first.
const VersionLists& listsOf(Protocol version) {
    return *std::ranges::find(kVersionLists, version, &VersionLists::version);
}

/// Builds within the entry and exit records of `names`.
template <class Build>
Suites traced(std::span<const char* const> names, const Build& build) {
    // Each level keeps its record open while the inner ones run. For the permitted TLS 1.2 FIPS
    // list, setFIPSAllowed_TLSV12 is entered, then setFIPSDefault_TLSV12, then the list is built,
    // and the exits follow in reverse.
    if (names.empty() || !names.front()) return build();
    ZEL_TRACE_FUNCTION(names.front());
    return traced(names.subspan(1), build);
}

// The new rows go behind those already in front. Each name must be in the suite table, because
// findSuite gives null for an unknown one and users of the list dereference its entries.
Suites lookUp(SuiteNames names, Suites front = {}) {
    for (std::string_view name : names) front.push_back(findSuite(name));
    return front;
}

// Export suites have no test of their own; their RC4, RC2 or DES cipher gives them away. Triple
// DES does not count as weak.
bool isWeak(const SuiteInfo& suite) {
    using enum CipherKind;
    const CipherKind cipher = suite.cipher.algorithm;
    return suite.isV2CipherKind() || cipher == Null || cipher == Rc4 || cipher == Rc2 || cipher == Des;
}

// ECDHE with PSK counts as ECC although it is in neither the ECDSA nor the RSA family, so pruning
// those two families leaves it in place.
bool isEcc(const SuiteInfo& suite) {
    using enum KeyExchange;
    return suite.keyExchange == EcdheRsa || suite.keyExchange == EcdheEcdsa || suite.keyExchange == EcdhePsk;
}

/// The complement of a family is taken among the TLS suites: the two that only SSL 3.0 has are in neither.
bool isTlsSuite(const SuiteInfo& suite) {
    // TLS 1.2 is tested as well because its GCM suites do not exist for TLS 1.0. A suite that is
    // allowed only for TLS 1.3 fails both tests and so is in neither complement.
    return suite.allowed.has(Protocol::Tls10) || suite.allowed.has(Protocol::Tls12);
}

SuiteSet withKeyExchange(KeyExchange kind) {
    return SuiteSet::where([kind](const SuiteInfo& suite) { return suite.keyExchange == kind; });
}

}  // namespace

// Empty for SSL 2.0, which has no default names.
Suites initialSuites(Protocol version) {
    return lookUp(listsOf(version).defaults);
}

Suites defaultSuites(Protocol version) {
    return traced(listsOf(version).defaultBuilder, [version] { return initialSuites(version); });
}

// The result is alphabetical, not ranked by strength, yet a server searches it in this order.
// Where both are allowed, TLS_AES_128_CCM_8_SHA256 comes ahead of TLS_AES_128_GCM_SHA256.
Suites allowedSuites(Protocol version) {
    // The allowed list starts as the default one, and the trace shows that builder; the table holds it already.
    traced(listsOf(version).defaultBuilder, [] { return Suites(); });
    Suites suites;
    for (const SuiteInfo& suite : suiteTable())
        if (suite.allowed.has(version)) suites.push_back(&suite);
    std::ranges::sort(suites, {}, &SuiteInfo::name);
    return suites;
}

// SSL 2.0 and SSL 3.0 have no FIPS names and get an empty list, though SSL 3.0 still traces a
// builder.
Suites fipsDefaultSuites(Protocol version, bool withoutTripleDes) {
    const VersionLists& lists = listsOf(version);
    return traced(lists.fipsDefaultBuilder, [&] {
        Suites suites = lookUp(lists.fipsDefaults);
        // Filtering the finished list lets one table serve both settings: TLS 1.2 goes from 21
        // suites to 18, TLS 1.0 from three to two, and TLS 1.3 stays at two.
        if (withoutTripleDes)
            std::erase_if(suites,
                          [](const SuiteInfo* suite) { return suite->cipher.algorithm == CipherKind::TripleDes; });
        return suites;
    });
}

Suites fipsAllowedSuites(Protocol version) {
    const VersionLists& lists = listsOf(version);
    // The inner call runs first, so the defaults keep the top places and the merely permitted
    // suites follow. TLS 1.2 gets 21 and then 23, 44 in all.
    return traced(lists.fipsAllowedBuilder, [&] { return lookUp(lists.fipsFurther, lookUp(lists.fipsDefaults)); });
}

Suites longTermSupportSuites() {
    constexpr const char* kBuilder[] = {"CipherSuite::setLTS"};
    return traced(kBuilder, [] { return lookUp(kLongTermSupport); });
}

// The version changes only the names in the trace; the suites depend on the level alone.
Suites suiteBSuites(SuiteBLevel level, Protocol version) {
    // DTLS 1.2 has the suites of TLS 1.2.
    constexpr BuilderNames kBuilders[][2] = {
        {{"CipherSuite::setSuiteBAllowed_TLSV12"},
         {"CipherSuite::setSuiteBAllowed_DTLSV12", "CipherSuite::setSuiteBAllowed_TLSV12"}},
        {{"CipherSuite::setSuiteB128BitAllowed_TLSV12"},
         {"CipherSuite::setSuiteB128BitAllowed_DTLSV12", "CipherSuite::setSuiteB128BitAllowed_TLSV12"}},
        {{"CipherSuite::setSuiteB192BitAllowed_TLSV12"},
         {"CipherSuite::setSuiteB192BitAllowed_DTLSV12", "CipherSuite::setSuiteB192BitAllowed_TLSV12"}},
    };
    // The 192-bit level gets just the AES-256 suite, while the other two get both with AES-128
    // first.
    const SuiteNames names = level == SuiteBLevel::Bits192 ? SuiteNames(kSuiteB).last(1) : SuiteNames(kSuiteB);
    // Rows follow the order of SuiteBLevel, and the comparison gives column 0 for TLS or 1 for
    // DTLS. A new level needs a row in the same place.
    return traced(kBuilders[static_cast<size_t>(level)][version == Protocol::Dtls12],
                  [names] { return lookUp(names); });
}

Suites stepUpSuites() {
    return lookUp(kStepUp);
}

const SuiteFamilies& suiteFamilies() {
    // Initialised once, even if several threads arrive together, and constant afterwards, so
    // callers may keep the reference.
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
