// The buffer attributes that say what a handshake may offer and accept.

#include "api/attributes/attribute.h"
#include "common/trace.h"
#include "connection/ssl_handle.h"

namespace zel::attributes {
namespace {

using enum Protocol;
using enum SuiteTextForm;

/// How the trace calls a list that a socket in FIPS mode is checked for; null if it is not checked.
constexpr const char* fipsCheckName(Protocol version) {
    // Ssl2 and Tls13 give null, so setSuites stores their lists without a FIPS check. The default
    // branch takes in Tls10 and both DTLS versions, so these are checked as well.
    switch (version) {
        case Ssl2:
        case Tls13: return nullptr;
        case Ssl3: return "V3";
        case Tls11: return "TLSV11";
        case Tls12: return "TLSV12";
        default: return "TLSV10";
    }
}

// Works on a scratch CipherSuite, so the target's own lists stay as they are whatever the answer.
// It loads the names for one version, prunes what is not FIPS, and asks whether that version has
// anything left.
bool leavesNoApprovedSuite(Protocol version, const Names& names) {
    CipherSuite scratch;
    scratch.setCipherString(version, names);
    scratch.pruneNonFIPSCipherSpecs();
    return scratch.isEmpty(version);
}

// Nothing is written until the checks have passed, so a refused list leaves the earlier one in
// force. The parsed names go to CipherSuite for this version only; the lists of other versions are
// not named here.
int setSuites(const Target& target, Protocol version, SuiteTextForm form, std::string_view value) {
    // A null pointer is an error, while an empty string with a real address goes on to the next
    // test and clears the list.
    if (!value.data()) return ZEL_INVALID_PARAMETER;
    CipherSuite& suites = target.settings.d_cipherSuite;
    // Clearing comes before the FIPS check, so a socket in FIPS mode can still empty a list.
    if (isNoneOrEmpty(value)) {
        suites.clearCipherSpecList(version);
        return ZEL_OK;
    }
    const Names names = CipherSuite::parse(value, form);

    // An environment's lists are checked when it is initialised.
    const bool inFipsMode = target.socket && target.env.inFipsMode();
    // The conditions run from cheap to costly, so the scratch suite is built only for a socket in
    // FIPS mode and a version that has a check name. One approved suite is enough to pass: with
    // one approved and two other names the list is not empty after pruning, and all three names go
    // to setCipherString below.
    if (const char* name = fipsCheckName(version); name && inFipsMode && leavesNoApprovedSuite(version, names)) {
        ZEL_TRACE_INFO("FIPS mode specified, but ", name, " cipher specs have defined no FIPS cipher");
        return ZEL_CIPHER_INVALID_WHEN_FIPS_MODE_ON;
    }
    suites.setCipherString(version, names);
    return ZEL_OK;
}

// Version and Form are template arguments, so the lambdas capture nothing and can stand in a
// constexpr row. Two rows with the same Version share one stored list and differ only in its text
// form: ZEL_V3_CIPHER_SPECS and ZEL_V3_CIPHER_SPECS_EX both work on the Ssl3 list.
template <Protocol Version, SuiteTextForm Form>
constexpr BufferAccessors suites{
    [](const Target& target) -> Reading<Buffer> {
        return Buffer::copy(target.settings.d_cipherSuite.getCipherString(Version, Form));
    },
    [](const Target& target, std::string_view value) { return setSuites(target, Version, Form, value); },
};

// The member function given as Set spreads one value over several versions. Only the setter is
// filled in, so what was set is read back through the rows of the single versions.
template <void (CipherSuite::*Set)(const Names&)>
constexpr BufferAccessors combinedSuites{
    .set = [](const Target& target, std::string_view value) -> int {
        if (!value.data()) return ZEL_INVALID_PARAMETER;
        (target.settings.d_cipherSuite.*Set)(parseNames(value));
        return ZEL_OK;
    },
};
constexpr BufferAccessors kAllTlsSuites = combinedSuites<&CipherSuite::setTLSV12TLSV11TLSV10CipherString>;
constexpr BufferAccessors kAllDtlsSuites = combinedSuites<&CipherSuite::setDTLSV12DTLSV10CipherString>;

// The target plays no part in the answer; the unnamed parameter is there so that the function has
// the shape of a getter.
template <Protocol Version>
Reading<Buffer> getAllowedSuites(const Target&) {
    return Buffer::copy(CipherSuite::getAllowedCipherString(Version));
}

// List is a pointer to member, and target[List] finds the object that holds it. This asks for the
// names the list could take, while getNames below asks for those it holds now.
template <auto List>
Reading<Buffer> getAllowedNames(const Target& target) {
    return Buffer::copy(target[List].allowedNames());
}

template <auto List>
Reading<Buffer> getNames(const Target& target) {
    return Buffer::copy(target[List].getAPIBuffer());
}

// The rows reach this only through refuseEmpty, which the signatures template puts around it.
template <auto List>
int setSignatures(const Target& target, std::string_view value) {
    target[List].setSigAlgString(parseNames(value));
    return ZEL_OK;
}

// Groups have their own parser, so the value does not go through parseNames as signature
// algorithms do.
template <auto List>
int setGroups(const Target& target, std::string_view value) {
    target[List].setNamedGroupString(ZELTLSV13SupportedGroupsList::parse(value));
    return ZEL_OK;
}

// Without a zero, find gives npos and substr returns the whole view, so values with and without a
// terminator both work. The seven bytes "abc\0def" give "abc".
std::string_view upToZero(std::string_view value) {
    return value.substr(0, value.find('\0'));
}

template <auto List>
int setProtocolNames(const Target& target, std::string_view value) {
    value = upToZero(value);
    // Both the none value and a text that parses to no names end in clear(), so setAPIList is
    // never called with an empty list.
    if (const Names names = isNoneValue(value) ? Names() : ZELAPIList::parse(value); names.empty()) {
        target[List].clear();
    } else {
        target[List].setAPIList(names);
    }
    return ZEL_OK;
}

template <auto List>
constexpr BufferAccessors signatures{getNames<List>, refuseEmpty<setSignatures<List>>};
template <auto List>
constexpr BufferAccessors groups{getNames<List>, refuseEmpty<setGroups<List>>};
// The setter is not wrapped in refuseEmpty as the two above are, because an empty value is a way
// to clear these lists.
template <auto List>
constexpr BufferAccessors protocolNames{getNames<List>, setProtocolNames<List>};

// Takes either the name or its number in plain decimal. The position in kTypes is the number that
// is stored, so the order of the array must not change.
int setTrustedCaIdType(const Target& target, std::string_view value) {
    constexpr std::string_view kTypes[] = {"PRE_AGREED", "KEY_SHA1", "X509_NAME", "CERT_SHA1"};  // RFC 6066's order
    value = upToZero(value);
    for (uint32_t type = 0; type < std::size(kTypes); ++type) {
        // The match is exact: "X509_NAME" and "2" both store 2, while "02" or a name in lower case
        // matches nothing and ends in the enumeration error.
        if (value != kTypes[type] && value != std::to_string(type)) continue;
        target.settings.d_tcaIdType = type;
        return ZEL_OK;
    }
    return ZEL_ATTRIBUTE_INVALID_ENUMERATION;
}

template <bool Critical>
int requestServerName(const Target& target, std::string_view value) {
    const bool reset = isNoneOrEmpty(value);
    // The length must count the closing zero: "host\0" passes with length 5 and is refused with
    // length 4. A reset needs no terminator.
    if (!reset && !value.ends_with('\0')) return ZEL_ATTRIBUTE_INVALID_LENGTH;
    // The name is stored without its zero, which getRequestedServerName puts back. A reset stores
    // an empty name.
    target.settings.d_serverNameRequest = toBytes(asBytes(reset ? "" : upToZero(value)));
    // Both request attributes write the same two fields, so the one set last decides whether the
    // name is critical. A reset also drops the flag.
    target.settings.d_serverNameRequestCritical = Critical && !reset;
    return ZEL_OK;
}

/// What a client sets, only the server at the other end can read.
Reading<Buffer> getRequestedServerName(const Target& target) {
    // The tests run in this order so that connection() is asked only of a socket that holds one.
    // An environment or a client gets the invalid id error, and a server whose peer named no host
    // gets no result.
    if (target.socket && !target.heldConnection) return Reading<Buffer>::refused(ZEL_INVALID_STATE);
    if (!target.socket || !target.connection().isServer) return Reading<Buffer>::refused(ZEL_ATTRIBUTE_INVALID_ID);
    if (target.connection().agreed.serverName.empty()) return Reading<Buffer>::refused(ZEL_ERROR_NO_RESULT);
    return Buffer::copy(target.connection().agreed.serverName).withTerminator();
}

// The value is a pair of zero-terminated texts, name then key label, and each call adds one pair
// to the table. None or an empty value drops the whole table and its critical flag.
template <bool Critical>
int addServerName(const Target& target, std::string_view value) {
    ZELSSLConnSettings& settings = target.settings;
    if (isNoneOrEmpty(value)) {
        settings.d_serverNameKeyMap = {};
        settings.d_serverNameListCritical = false;
        return ZEL_OK;
    }
    const std::string_view name = upToZero(value);
    // The test for the closing zero must come first: it proves that a zero was found, so the
    // substr below starts inside the value. "host\0key\0" has 9 bytes and its label starts at 5;
    // "host\0" has 5 bytes, 4 + 1 equals 5, and it is refused for want of a label.
    if (!value.ends_with('\0') || name.size() + 1 == value.size()) return ZEL_ATTRIBUTE_INVALID_LENGTH;
    const std::string_view label = upToZero(value.substr(name.size() + 1));

    ZEL_TRACE_INFO("name: ", name, "  keylabel: ", label);
    // Traced before the pair is added, so the size and the dump show the table without it.
    ZEL_TRACE_INFO("table size: ", settings.d_serverNameKeyMap->size(), '\n', settings.d_serverNameKeyMap->dump());
    settings.d_serverNameKeyMap.edit().add(name, label);
    // The flag belongs to the whole table and not to one pair, so the last call decides it for all
    // the pairs.
    settings.d_serverNameListCritical = Critical;
    return ZEL_OK;
}

// A row with one function in its braces can only be read, and one with .set can only be written.
// Several ids are aliases: three rows lead to the Tls10 list in V3Codes. The ids do not always
// show the version, since ZEL_TLSV1_CIPHER_SPECS is Tls11 and ZEL_TLSV2_CIPHER_SPECS is Tls12.
constexpr BufferAttribute kRows[] = {
    // Hello extensions
    {NAMED(ZEL_SSL_EXTN_SERVERNAME_REQUEST), kBoth, {getRequestedServerName, requestServerName<false>}},
    {NAMED(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_REQUEST), kBoth, {.set = requestServerName<true>}},
    {NAMED(ZEL_SSL_EXTN_SERVERNAME_LIST), kBoth, {.set = addServerName<false>}},
    {NAMED(ZEL_SSL_EXTN_SERVERNAME_CRITICAL_LIST), kBoth, {.set = addServerName<true>}},
    {NAMED(ZEL_SSL_EXTN_ALPN), kBoth, protocolNames<&ZELSSLConnSettings::d_alpnList>},
    {NAMED(ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION), kBoth, protocolNames<&ZELSSLConnSettings::d_npnList>},
    {NAMED(ZEL_SSL_EXTN_TCA_ID), kEnvironment, {.set = setTrustedCaIdType}},

    // Cipher suites
    {NAMED(ZEL_V2_CIPHER_SPECS), kBoth, suites<Ssl2, V2Digits>},
    {NAMED(ZEL_V3_CIPHER_SPECS), kBoth, suites<Ssl3, V3Codes>},
    {NAMED(ZEL_TLS_CIPHER_SPECS), kBoth, suites<Tls10, V3Codes>},
    {NAMED(ZEL_TLSV0_CIPHER_SPECS), kBoth, suites<Tls10, V3Codes>},
    {NAMED(ZEL_TLSV10_CIPHER_SPECS), kBoth, suites<Tls10, V3Codes>},
    {NAMED(ZEL_TLSV1_CIPHER_SPECS), kBoth, suites<Tls11, V3Codes>},
    {NAMED(ZEL_TLSV11_CIPHER_SPECS), kBoth, suites<Tls11, V3Codes>},
    {NAMED(ZEL_TLSV2_CIPHER_SPECS), kBoth, suites<Tls12, V3Codes>},
    {NAMED(ZEL_TLSV12_CIPHER_SPECS), kBoth, suites<Tls12, V3Codes>},
    {NAMED(ZEL_V3_CIPHER_SPECS_EX), kBoth, suites<Ssl3, SuiteNames>},
    {NAMED(ZEL_TLSV10_CIPHER_SPECS_EX), kBoth, suites<Tls10, SuiteNames>},
    {NAMED(ZEL_TLSV11_CIPHER_SPECS_EX), kBoth, suites<Tls11, SuiteNames>},
    {NAMED(ZEL_TLSV12_CIPHER_SPECS_EX), kBoth, suites<Tls12, SuiteNames>},
    {NAMED(ZEL_TLSV13_CIPHER_SPECS_EX), kBoth, suites<Tls13, SuiteNames>},
    {NAMED(ZEL_DTLSV10_CIPHER_SPECS_EX), kBoth, suites<Dtls10, SuiteNames>},
    {NAMED(ZEL_DTLSV12_CIPHER_SPECS_EX), kBoth, suites<Dtls12, SuiteNames>},
    {NAMED(ZEL_TLS12_TLS11_TLS10_CIPHER_SPECS), kBoth, kAllTlsSuites},
    {NAMED(ZEL_TLSV12_TLSV11_TLSV10_CIPHER_SPECS), kBoth, kAllTlsSuites},
    {NAMED(ZEL_DTLS12_DTLS10_CIPHER_SPECS), kBoth, kAllDtlsSuites},
    {NAMED(ZEL_DTLSV12_DTLSV10_CIPHER_SPECS), kBoth, kAllDtlsSuites},

    // Signature algorithms and groups
    {NAMED(ZEL_SSL_EXTN_SIGALG), kEnvironment, signatures<&ZELSSLEnvHandle::d_sigAlgList>},
    {NAMED(ZEL_SSL_EXTN_SIGALG_ALLOWED), kEnvironment, signatures<&ZELSSLEnvHandle::d_sigAlgAllowedList>},
    {NAMED(ZEL_TLS_EXTN_SIG_SCHEME), kEnvironment, signatures<&ZELSSLEnvHandle::d_sigSchemeList>},
    {NAMED(ZEL_TLS_EXTN_SIG_SCHEME_ALLOWED), kEnvironment, signatures<&ZELSSLEnvHandle::d_sigSchemeAllowedList>},
    {NAMED(ZEL_TLS_EXTN_SIG_SCHEME_CERT), kEnvironment, signatures<&ZELSSLEnvHandle::d_sigSchemeCertList>},
    {NAMED(ZEL_TLS_EXTN_SIG_SCHEME_CERT_ALLOWED), kEnvironment,
     signatures<&ZELSSLEnvHandle::d_sigSchemeCertAllowedList>},
    {NAMED(ZEL_TLS_EXTN_SUPPORTED_GROUPS), kEnvironment, groups<&ZELSSLEnvHandle::d_supportedGroupsList>},
    {NAMED(ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED), kEnvironment,
     groups<&ZELSSLEnvHandle::d_supportedGroupsAllowedList>},

    // The names that those lists take
    {NAMED(ZEL_ALLOWED_SSLV2_CIPHERS), kEnvironment, {getAllowedSuites<Ssl2>}},
    {NAMED(ZEL_ALLOWED_SSLV3_CIPHERS), kEnvironment, {getAllowedSuites<Ssl3>}},
    {NAMED(ZEL_ALLOWED_TLSV10_CIPHERS), kEnvironment, {getAllowedSuites<Tls10>}},
    {NAMED(ZEL_ALLOWED_TLSV11_CIPHERS), kEnvironment, {getAllowedSuites<Tls11>}},
    {NAMED(ZEL_ALLOWED_TLSV12_CIPHERS), kEnvironment, {getAllowedSuites<Tls12>}},
    {NAMED(ZEL_ALLOWED_TLSV13_CIPHERS), kEnvironment, {getAllowedSuites<Tls13>}},
    {NAMED(ZEL_ALLOWED_DTLSV10_CIPHERS), kEnvironment, {getAllowedSuites<Dtls10>}},
    {NAMED(ZEL_ALLOWED_DTLSV12_CIPHERS), kEnvironment, {getAllowedSuites<Dtls12>}},
    {NAMED(ZEL_ALLOWED_SIGALG), kEnvironment, {getAllowedNames<&ZELSSLEnvHandle::d_sigAlgList>}},
    {NAMED(ZEL_ALLOWED_SIG_SCHEME), kEnvironment, {getAllowedNames<&ZELSSLEnvHandle::d_sigSchemeList>}},
};

}  // namespace

// The rows stay in the unnamed namespace, and this table is the one name defined outside it.
constexpr Table<BufferAttribute> kNegotiationLists = kRows;

}  // namespace zel::attributes
