/*
 * Checks that a CipherSuite holds one ordered suite list per protocol version, through setting and
 * pruning the lists, writing them as text, searching a peer's offer and building an offer of its
 * own. Helpers reduce lists to ids or lengths and exceptions to numbers, so that expectations are
 * plain literals. Within a test, later statements often rely on the lists that earlier ones left.
 */
#include "negotiation/cipher_suite.h"

#include <gmock/gmock.h>

#include "common/exception.h"
#include "support/hex.h"
#include "zelssl.h"

namespace zel::test {
namespace {

using enum Protocol;
using enum SuiteTextForm;
using testing::ElementsAre;

const std::string kRsaAes128 = "TLS_RSA_WITH_AES_128_CBC_SHA";
const std::string kRsaAes256 = "TLS_RSA_WITH_AES_256_CBC_SHA";
const std::string kRsaRc4 = "TLS_RSA_WITH_RC4_128_SHA";
const std::string kEcdheRsaGcm = "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256";

std::vector<SuiteId> ids(const CipherSuite& suites, Protocol version) {
    std::vector<SuiteId> list;
    for (const SuiteInfo* suite : suites.getCipherSpecs(version)) list.push_back(suite->id);
    return list;
}

/// The lengths of the lists, from SSL 2.0 to TLS 1.3 and then DTLS 1.0 and 1.2.
std::vector<size_t> sizes(const CipherSuite& suites) {
    std::vector<size_t> list;
    for (const Protocol version : {Ssl2, Ssl3, Tls10, Tls11, Tls12, Tls13, Dtls10, Dtls12})
        list.push_back(suites.getCipherSpecs(version).size());
    return list;
}

// Starts each version from its full allowed list, since the defaults leave a prune little to
// remove: SSL 2.0 grows from 0 suites to 6, TLS 1.2 from 17 to 54.
CipherSuite everything() {
    CipherSuite suites;
    for (const VersionTraits& version : kVersions)
        suites.setCipherString(version.protocol, parseNames(CipherSuite::getAllowedCipherString(version.protocol)));
    return suites;
}

/// The code of a library exception, or a bare number.
template <class Call>
int thrownCode(Call call) {
    try {
        call();
    } catch (const ZELException& exception) {
        return exception.getError();
    } catch (const int number) {
        return number;
    }
    return 0;
}

// Opposite prunes check each other: of 54 TLS 1.2 suites, 31 remain without ECC and 23 with ECC
// alone, which adds up. In SSL 3.0 the same pair leaves 15 and 2 of 15, so two suites pass both.
// The sixth column, TLS 1.3, changes only under the three FIPS operations.
TEST(CipherSuite, RestrictingAndPruningEverythingAllowed) {
    EXPECT_THAT(sizes(CipherSuite()), ElementsAre(0, 3, 3, 3, 17, 3, 3, 17));
    const struct {
        void (CipherSuite::*operation)();
        std::vector<size_t> left;
    } cases[] = {
        {&CipherSuite::clearCipherSpecs, {0, 0, 0, 0, 0, 5, 0, 0}},
        {&CipherSuite::setStepUpCipherSpecs, {0, 3, 3, 0, 0, 5, 0, 0}},
        {&CipherSuite::setSuiteBCipherSpecs, {6, 15, 13, 9, 2, 5, 7, 2}},
        {&CipherSuite::setSuiteB192BitCipherSpecs, {6, 15, 13, 9, 1, 5, 7, 1}},
        {&CipherSuite::setFIPSCipherSpecs, {0, 0, 3, 3, 21, 2, 3, 21}},
        {&CipherSuite::setFIPSCipherSpecsNoTDEA, {0, 0, 2, 2, 18, 2, 2, 18}},
        {&CipherSuite::pruneNonFIPSCipherSpecs, {0, 0, 3, 3, 44, 4, 3, 44}},
        {&CipherSuite::pruneNonLTSCipherSpecs, {6, 15, 13, 9, 5, 5, 7, 5}},
        {&CipherSuite::pruneOffWeakCipherSpecs, {6, 4, 3, 3, 46, 5, 3, 46}},
        {&CipherSuite::pruneOffDSSCipherSpecs, {6, 15, 13, 9, 54, 5, 7, 51}},
        {&CipherSuite::pruneOffNonDSSCipherSpecs, {6, 2, 0, 0, 0, 5, 0, 0}},
        {&CipherSuite::pruneOffECWithDSACipherSpecs, {6, 15, 13, 9, 43, 5, 7, 41}},
        {&CipherSuite::pruneOffECWithRSACipherSpecs, {6, 15, 13, 9, 44, 5, 7, 42}},
        {&CipherSuite::pruneOffECCCipherSpecs, {6, 15, 13, 9, 31, 5, 7, 30}},
        {&CipherSuite::pruneOffNonECCCipherSpecs, {6, 2, 0, 0, 23, 5, 0, 21}},
    };
    const CipherSuite original = everything();
    for (const auto& c : cases) {
        CipherSuite copy = original;
        (copy.*c.operation)();
        EXPECT_EQ(sizes(copy), c.left) << "case " << &c - cases;
    }
    EXPECT_THAT(sizes(original), ElementsAre(6, 15, 13, 9, 54, 5, 7, 51));
}

TEST(CipherSuite, SetterKeepsTheGivenOrderAndRefusesBadListsWhole) {
    CipherSuite suites;
    suites.setCipherString(Tls12, {kRsaAes256, kRsaAes128});
    // Each refusal has its own cause: no names, a repeat, the wrong case, a suite that TLS 1.2
    // does not take beside a good one, and a keyword that is not first. The list set before must
    // survive all five.
    for (const Names& bad : {Names{}, Names{kRsaAes128, kRsaAes128}, Names{"tls_rsa_with_aes_128_cbc_sha"},
                             Names{kRsaAes128, "TLS_RSA_WITH_RC4_128_MD5"}, Names{kRsaAes128, "default"}})
        EXPECT_EQ(thrownCode([&] { suites.setCipherString(Tls12, bad); }), 13);
    EXPECT_THAT(ids(suites, Tls12), ElementsAre(0x35, 0x2F));

    // A keyword in first place counts in upper or lower case, and the names after it are not
    // examined.
    suites.setCipherString(Tls13, {"ALLOWED", "ignored"});
    EXPECT_THAT(ids(suites, Tls13), ElementsAre(0x1305, 0x1304, 0x1301, 0x1302, 0x1303));
    suites.clearCipherSpecList(Tls12);
    suites.setCipherString(Tls12, {"Default"});
    EXPECT_EQ(ids(suites, Tls12), ids(CipherSuite(), Tls12));
    EXPECT_EQ(thrownCode([&] { suites.setCipherString(Dtls12, {"default"}); }), 13);
}

TEST(CipherSuite, CombinedSettersDropWhatAVersionDoesNotAllow) {
    CipherSuite suites;
    // TLS 1.2 keeps C02F, 05 and 2F in the given order; DTLS 1.0 keeps 2F alone. The TLS setter
    // also fills the SSL 3.0 list, and no dropped name raises an exception.
    const Names names = {kEcdheRsaGcm, "nonsense", kRsaRc4, "TLS_RSA_WITH_DES_CBC_SHA", kRsaAes128};
    suites.setTLSV12TLSV11TLSV10CipherString(names);
    suites.setDTLSV12DTLSV10CipherString(names);
    EXPECT_THAT(ids(suites, Tls12), ElementsAre(0xC02F, 0x05, 0x2F));
    EXPECT_THAT(ids(suites, Ssl3), ElementsAre(0x05, 0x2F));
    EXPECT_THAT(ids(suites, Dtls10), ElementsAre(0x2F));

    suites.pruneNonFIPSCipherSpecs();
    // Pruning to FIPS suites also reorders: 2F now precedes C02F, the reverse of the configured
    // order.
    EXPECT_THAT(ids(suites, Tls12), ElementsAre(0x2F, 0xC02F));
}

TEST(CipherSuite, TextForms) {
    EXPECT_EQ(CipherSuite::parse(" a,,b  c, ", SuiteNames), (Names{"a", "b", "c"}));
    EXPECT_EQ(CipherSuite::parse("None", V3Codes), Names());
    // The length is checked before the digits, so 0G2 reports its odd length and not the G.
    for (const char* odd : {"0A2", "0G2", "5"})
        EXPECT_EQ(thrownCode([&] { CipherSuite::parse(odd, V3Codes); }), ZEL_ATTRIBUTE_INVALID_LENGTH) << odd;
    // Codes are read two digits at a time, so C02F means the codes C0 and 2F, not one suite.
    for (const char* bad : {"0G", "07", "08", "C02F", " 5", "-5"})
        EXPECT_EQ(thrownCode([&] { CipherSuite::parse(bad, V3Codes); }), -41) << bad;
    for (const char* bad : {"5", "0", "1 2"})
        EXPECT_EQ(thrownCode([&] { CipherSuite::parse(bad, V2Digits); }), -40) << bad;

    CipherSuite suites;
    suites.setCipherString(Ssl2, CipherSuite::parse("7126", V2Digits));
    suites.setCipherString(Ssl3, CipherSuite::parse("ff0a00", V3Codes));
    suites.setCipherString(Tls12, CipherSuite::parse("672F9E35", V3Codes));
    EXPECT_EQ(suites.getCipherString(Ssl2, V2Digits), "7126");
    EXPECT_EQ(suites.getCipherString(Ssl3, V3Codes), "FF0A00");
    EXPECT_EQ(suites.getCipherString(Tls12, V3Codes), "2F35");
    EXPECT_EQ(CipherSuite::getCipherSpecName(0x1301), "tls_aes_128_gcm_sha256");
    EXPECT_EQ(CipherSuite::getCipherSpecName(0x010080), std::nullopt);
}

TEST(CipherSuite, ALentTextStaysPutWhileItsListIsUnchanged) {
    const CipherSuite suites;
    const char* lent = suites.getCipherString(Tls11, SuiteNames).data();
    EXPECT_EQ(suites.getCipherString(Tls11, V3Codes), "2F350A");
    // The V3Codes text made in between must neither overwrite nor move the names.
    EXPECT_EQ(static_cast<const void*>(suites.getCipherString(Tls11, SuiteNames).data()), lent);
    EXPECT_EQ(lent, kRsaAes128 + "," + kRsaAes256 + ",TLS_RSA_WITH_3DES_EDE_CBC_SHA");
}

TEST(CipherSuite, TheOwnOrderWinsAmongTheSuitesThatTheKeyCanServe) {
    const CipherSuite suites;
    // The client puts C02F first and ends with half an entry, the byte 00, which must not be read
    // as an id.
    const Bytes offer = fromHex("C02F C02B 0035 1302 00");
    EXPECT_EQ(suites.search_V3Suite(Tls12, offer), 0x35u);
    EXPECT_EQ(suites.search_V3Suite(Tls12, offer, ServerKeyKind::Ec), 0xC02Bu);
    EXPECT_EQ(suites.search_V3Suite(Tls12, offer, ServerKeyKind::Dsa), kNoSuite);
    EXPECT_EQ(suites.search_V3Suite(Tls13, offer, ServerKeyKind::Ec), 0x1302u);
    EXPECT_EQ(suites.search_V3Suite(Dtls12, fromHex("C02F C02B"), ServerKeyKind::Rsa), 0xC02Fu);
    EXPECT_EQ(suites.search_V3Suite(Tls12, fromHex("0100 2F01")), kNoSuite) << "an id across two entries";
    // Entries take three bytes here, and 0A is chosen although the default list puts 9C ahead of
    // it.
    EXPECT_EQ(suites.search_V2Suite(Tls12, fromHex("00009C 00C02F 00000A")), 0x0Au);
}

TEST(CipherSuite, OffersNameEachSuiteOnceAndEmptyTheDisabledVersionsForGood) {
    CipherSuite suites;
    suites.setCipherString(Ssl2, {"SSL_CK_RC4_128_WITH_MD5"});
    // Building an offer empties the lists of versions outside the mask, here TLS 1.0 and 1.3 among
    // them. The temporary copy takes that loss, so that the next offer can still name 1301.
    EXPECT_EQ(CipherSuite(suites).getSSLV2StyleCipherSpec(ProtocolMask::of(Ssl2, Ssl3, Tls11, Tls12)),
              fromHex("00002F 000035 00000A 010080"));
    EXPECT_EQ(
        suites.getSSLV3StyleCipherSpec(ProtocolMask::of(Tls10, Tls12, Tls13)),
        fromHex("1301 1302 1303 009C 009D 003C 003D 002F 0035 000A C009 C00A C023 C024 C027 C028 C02B C02C C02F C030"));
    EXPECT_TRUE(suites.hasECCCipherSuite(ProtocolMask::of(Tls12)));
    EXPECT_FALSE(suites.hasECCCipherSuite(ProtocolMask::of(Tls10, Tls13)));
    // TLS 1.1 was outside the mask of the previous offer, so its list is empty and nothing is left
    // to offer.
    EXPECT_EQ(thrownCode([&] { suites.getSSLV3StyleCipherSpec(ProtocolMask::of(Tls11)); }), -10001);

    // 00FF and 5600 are signalling values for renegotiation and fallback, not suites to negotiate.
    EXPECT_EQ(ssl_GetV3SpecialCipherSuite(ProtocolMask::of(Tls12), true, true), fromHex("00FF 5600"));
    EXPECT_EQ(ssl_GetV3SpecialCipherSuite(ProtocolMask::of(Ssl3, Tls13), true, true), Bytes());
}

}  // namespace
}  // namespace zel::test
