/*
 * Translates suite lists between attribute texts and suite names, in three forms: plain names,
 * two-digit hexadecimal codes and single SSL 2.0 digits. `parse` turns a text into the names that
 * `setCipherString` accepts, and `getCipherString` turns the suites from `getCipherSpecs` back
 * into a text that `texts_` lends out. Both directions of the code form rely on `kV3Coded`, and
 * both of the digit form on `v2Digit`, so a change there affects reading and writing alike.
 */
#include <charconv>

#include "common/escaped_list.h"
#include "common/exception.h"
#include "common/trace.h"
#include "negotiation/cipher_suite.h"
#include "zelssl.h"

namespace zel {
namespace {

/// The suites that have a two-digit code, which is the low byte of their id.
constexpr SuiteId kV3Coded[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x09, 0x0A, 0x2F, 0x35, 0x3B,   0x3C,
                                0x3D, 0x62, 0x64, 0x67, 0x9C, 0x9D, 0x9E, 0x9F, 0xA2, 0xA3, 0xB2, 0xFEFE, 0xFEFF};
constexpr size_t kV3CodeLength = 2;

// Drops the high byte, so 0xFEFE becomes FE. Low bytes must stay unique within `kV3Coded`, because
// `parse_oldAPI_V3` takes the first entry that matches.
uint8_t v3Code(SuiteId id) {
    return static_cast<uint8_t>(id);
}

/// An SSL 2.0 cipher kind is written as the first of its three bytes.
char v2Digit(const SuiteInfo& kind) {
    // An id of 0x030080 gives '3'. The result is a decimal digit only while the first byte is 0 to
    // 9.
    return static_cast<char>('0' + (kind.id >> 16));
}

std::string_view nameOf(const SuiteInfo* suite) {
    return suite->name;
}

Names parse_oldAPI_V3(std::string_view text) {
    ZEL_TRACE_FUNCTION("CipherSuite::parse_oldAPI_V3");
    // Thrown bare, so that the exported call reports it as an unexpected integer.
    if (text.size() % kV3CodeLength != 0) throw static_cast<int>(ZEL_ATTRIBUTE_INVALID_LENGTH);
    Names names;
    for (; !text.empty(); text.remove_prefix(kV3CodeLength)) {
        uint8_t code = 0;
        const char* end = text.data() + kV3CodeLength;
        // For "0G" the conversion stops at the G, short of `end`. `code` is then 0, which is
        // itself a listed code, so the search alone would accept the pair.
        const bool isHex = std::from_chars(text.data(), end, code, 16).ptr == end;
        const SuiteId* id = std::ranges::find(kV3Coded, code, v3Code);
        if (!isHex || id == std::end(kV3Coded)) throw ZELSSLException(Error::BadV3Cipher, "");
        // Every id in `kV3Coded` needs a row in the suite table, since the pointer is used without
        // a test.
        names.emplace_back(findSuite(*id)->name);
    }
    return names;
}

Names parse_oldAPI_V2(std::string_view text) {
    ZEL_TRACE_FUNCTION("CipherSuite::parse_oldAPI_V2");
    Names names;
    for (const char digit : text) {
        const auto kind = std::ranges::find_if(
            suiteTable(), [digit](const SuiteInfo& row) { return row.isV2CipherKind() && v2Digit(row) == digit; });
        if (kind == suiteTable().end()) throw ZELSSLException(Error::BadV2Cipher, "");
        names.emplace_back(kind->name);
    }
    return names;
}

/// The codes of the Diffie-Hellman suites are read, but never written.
std::string unparse_oldAPI_V3(const Suites& suites) {
    // The whole id is compared, not its low byte: 0xC02F also ends in 2F, but must not be written
    // as the code of 0x002F.
    ZEL_TRACE_FUNCTION("CipherSuite::unparse_oldAPI_V3");
    std::string text;
    for (const SuiteInfo* suite : suites)
        if (suite->keyExchange == KeyExchange::Rsa && std::ranges::count(kV3Coded, suite->id) != 0)
            text += toHex(v3Code(suite->id), kV3CodeLength);
    return text;
}

std::string unparse_oldAPI_V2(const Suites& suites) {
    ZEL_TRACE_FUNCTION("CipherSuite::unparse_oldAPI_V2");
    std::string text;
    for (const SuiteInfo* suite : suites)
        if (suite->isV2CipherKind()) text += v2Digit(*suite);
    return text;
}

std::string unparse(const Suites& suites, SuiteTextForm form) {
    if (form == SuiteTextForm::V3Codes) return unparse_oldAPI_V3(suites);
    if (form == SuiteTextForm::V2Digits) return unparse_oldAPI_V2(suites);
    ZEL_TRACE_FUNCTION("CipherSuite::unparse");
    return joinNames(suites, nameOf);
}

}  // namespace

Names CipherSuite::parse(std::string_view text, SuiteTextForm form) {
    if (isNoneOrEmpty(text)) return Names();
    if (form == SuiteTextForm::V3Codes) return parse_oldAPI_V3(text);
    if (form == SuiteTextForm::V2Digits) return parse_oldAPI_V2(text);
    ZEL_TRACE_FUNCTION("CipherSuite::parse");
    return parseNames(text);
}

const std::string& CipherSuite::getCipherString(Protocol version, SuiteTextForm form) const {
    // Each pair of form and version has its own slot, so asking for one never overwrites the text
    // lent for another. Form 1 at list index 2 uses slot `kSuiteListCount` + 2.
    const size_t slot = static_cast<size_t>(form) * kSuiteListCount + suiteListIndex(version);
    return texts_.keep(unparse(getCipherSpecs(version), form), slot);
}

std::string CipherSuite::getAllowedCipherString(Protocol version) {
    return joinNames(allowedSuites(version), nameOf);
}

std::optional<std::string> CipherSuite::getCipherSpecName(SuiteId id) {
    ZEL_TRACE_FUNCTION("CipherSuite::getCipherSpecName");
    const SuiteInfo* suite = findSuite(id);
    if (!suite || suite->isV2CipherKind()) return std::nullopt;
    std::string name(suite->name);
    // Only the copy is changed; the name in the suite table keeps its case.
    if (suite->allowed.has(Protocol::Tls13)) std::ranges::transform(name, name.begin(), toLowerAscii);
    return name;
}

}  // namespace zel
