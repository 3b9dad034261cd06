/*
 * Turns lists of TLS signature algorithm names into checked selections, and gives them back as
 * wire codes or as pairs of hash and signature. The constructors hand `NameList` a constant table,
 * or its front part, and the lists then select rows from it. Each setter looks up all the names
 * before it selects a row, so a refused call keeps the earlier selection. Row order matters,
 * because the default and secure subsets are cut by count from the front.
 */
#include "negotiation/signature_lists.h"

#include "common/trace.h"
#include "platform/base/exception.h"
#include "zelssl.h"

namespace zel {
namespace {

/// In the default order; all but the last are secure.
constexpr NamedCode kSignatureAlgorithms[] = {
    {"ZEL_TLS_SIGALG_RSA_WITH_SHA224", 0x0301},   {"ZEL_TLS_SIGALG_RSA_WITH_SHA256", 0x0401},
    {"ZEL_TLS_SIGALG_RSA_WITH_SHA384", 0x0501},   {"ZEL_TLS_SIGALG_RSA_WITH_SHA512", 0x0601},
    {"ZEL_TLS_SIGALG_ECDSA_WITH_SHA224", 0x0303}, {"ZEL_TLS_SIGALG_ECDSA_WITH_SHA256", 0x0403},
    {"ZEL_TLS_SIGALG_ECDSA_WITH_SHA384", 0x0503}, {"ZEL_TLS_SIGALG_ECDSA_WITH_SHA512", 0x0603},
    {"ZEL_TLS_SIGALG_ECDSA_WITH_SHA1", 0x0203},   {"ZEL_TLS_SIGALG_RSA_WITH_SHA1", 0x0201},
    {"ZEL_TLS_SIGALG_DSA_WITH_SHA1", 0x0202},     {"ZEL_TLS_SIGALG_RSA_WITH_MD5", 0x0101},
};
constexpr size_t kSecureSignatureAlgorithmCount = std::size(kSignatureAlgorithms) - 1;

constexpr NamedCode kSchemes[] = {
    {"ZEL_TLS_SIG_SCHEME_RSA_PKCS1_SHA256", 0x0401},
    {"ZEL_TLS_SIG_SCHEME_RSA_PKCS1_SHA384", 0x0501},
    {"ZEL_TLS_SIG_SCHEME_RSA_PKCS1_SHA512", 0x0601},
    {"ZEL_TLS_SIG_SCHEME_ECDSA_SECP256R1_SHA256", 0x0403},
    {"ZEL_TLS_SIG_SCHEME_ECDSA_SECP384R1_SHA384", 0x0503},
    {"ZEL_TLS_SIG_SCHEME_ECDSA_SECP521R1_SHA512", 0x0603},
    {"ZEL_TLS_SIG_SCHEME_RSA_PSS_RSAE_SHA256", 0x0804},
    {"ZEL_TLS_SIG_SCHEME_RSA_PSS_RSAE_SHA384", 0x0805},
    {"ZEL_TLS_SIG_SCHEME_RSA_PSS_RSAE_SHA512", 0x0806},
    {"ZEL_TLS_SIG_SCHEME_RSA_PSS_PSS_SHA256", 0x0809},
    {"ZEL_TLS_SIG_SCHEME_RSA_PSS_PSS_SHA384", 0x080A},
    {"ZEL_TLS_SIG_SCHEME_RSA_PSS_PSS_SHA512", 0x080B},
    // Not in the default list
    {"ZEL_TLS_SIG_SCHEME_RSA_PKCS1_SHA1", 0x0201},
    {"ZEL_TLS_SIG_SCHEME_ECDSA_SHA1", 0x0203},
    // Named, but cannot be configured
    {"ZEL_TLS_SIG_SCHEME_ED25519", 0x0807},
    {"ZEL_TLS_SIG_SCHEME_ED448", 0x0808},
};
// The counts mark where the row groups end. A row added to the first group must raise both of
// them, and one added to the second must raise only `kAllowedSchemeCount`.
constexpr size_t kDefaultSchemeCount = 12;
constexpr size_t kAllowedSchemeCount = 14;

SignatureAlgorithmPairs firstPairs(size_t count) {
    SignatureAlgorithmPairs pairs;
    for (const NamedCode& row : std::span(kSignatureAlgorithms).first(count))
        pairs.push_back(SigAlgPair::fromWire(row.code));
    return pairs;
}

// True when the low byte is 1, the value of `Rsa`: 0x0401 splits into hash 4 and signature 1. The
// RSA-PSS code 0x0804 has 4 there, so it does not count.
bool isRsaPkcs1(const NamedCode* scheme) {
    return SigAlgPair::fromWire(scheme->code).signature == SigAlgPair::Rsa;
}

}  // namespace

ZELSigAlgList::ZELSigAlgList() : NameList(kSignatureAlgorithms) {}

ZELSigAlgList ZELSigAlgList::secureDefault() {
    ZELSigAlgList list;
    list.chooseFirst(kSecureSignatureAlgorithmCount);
    return list;
}

void ZELSigAlgList::setSigAlgString(const Names& names) {
    ZEL_TRACE_FUNCTION("ZELSigAlgList::setSigAlgString");
    Names refused;
    const Rows found = lookUp(names, refused);
    // An empty `names` gives `lookUp` nothing to refuse, so it needs its own test.
    if (!names.empty() && refused.empty()) return choose(found);

    std::ranges::sort(refused);
    ZEL_TRACE_INFO(names.empty() ? "empty" : concat("difference:", joinNames(refused, std::identity()), ','));
    throw ZELException(ZEL_INVALID_PARAMETER, "");
}

SignatureAlgorithmPairs ZELSigAlgList::getSigAlgListValues() const {
    SignatureAlgorithmPairs pairs;
    for (const NamedCode* row : rows()) pairs.push_back(SigAlgPair::fromWire(row->code));
    return pairs;
}

SignatureAlgorithmPairs ZELSigAlgList::getDefaultSigAlgListValues() {
    return firstPairs(std::size(kSignatureAlgorithms));
}

SignatureAlgorithmPairs ZELSigAlgList::getSecureSigAlgListValues() {
    return firstPairs(kSecureSignatureAlgorithmCount);
}

// The base class gets only the first fourteen rows, so the Ed25519 and Ed448 names are unknown to
// `lookUp`.
ZELTLSV13SignatureSchemeList::ZELTLSV13SignatureSchemeList(Requirement requirement)
    : NameList(Table(kSchemes).first(kAllowedSchemeCount)), requirement_(requirement) {
    chooseFirst(kDefaultSchemeCount);
}

void ZELTLSV13SignatureSchemeList::setSigAlgString(const Names& names) {
    ZEL_TRACE_FUNCTION("ZELTLSV13SignatureSchemeList::setSigAlgString");
    Names refused;
    const Rows found = lookUp(names, refused);
    // `all_of` is true for an empty range, so an empty handshake list is lacking too. `Nothing`
    // sets neither condition, which lets a certificate list be emptied.
    const bool lacking = (requirement_ == Requirement::AnyScheme && found.empty()) ||
                         (requirement_ == Requirement::HandshakeScheme && std::ranges::all_of(found, isRsaPkcs1));
    if (lacking || !refused.empty()) throw ZELException(ZEL_INVALID_PARAMETER, "");
    choose(found);
}

std::string_view ZELTLSV13SignatureSchemeList::getAPIBuffer(uint32_t signatureScheme) {
    // Searches all of `kSchemes`, so 0x0807 gets its name although no list can select it.
    return nameOfCode(kSchemes, signatureScheme);
}

ShortList<uint16_t> ZELTLSV13SignatureSchemeList::getSigSchemeListValues() const {
    ShortList<uint16_t> codes;
    for (const NamedCode* row : rows()) codes.push_back(row->code);
    return codes;
}

}  // namespace zel
