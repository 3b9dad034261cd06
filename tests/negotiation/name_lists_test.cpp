/*
 * Exercises the ordered name lists for application protocols, signature algorithms, signature
 * schemes and named groups. A configured list takes names, refuses them with an exception when one
 * breaks its rule, and gives back text or numeric values in the configured order. The peer's group
 * list differs: it is filled from values and drops those it does not know.
 */
#include <gmock/gmock.h>

#include "negotiation/group_lists.h"
#include "negotiation/protocol_name_list.h"
#include "negotiation/signature_lists.h"

namespace zel::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Built from a count because a string made from a literal would end at its zero byte. Signature
// and group lists without entries return this single byte.
const std::string kZeroByte(1, '\0');

Names prefixed(std::string_view prefix, std::string_view text) {
    Names names = parseNames(text);
    for (std::string& name : names) name.insert(0, prefix);
    return names;
}

TEST(ProtocolNames, OnlyKnownNamesOnceEach) {
    ZELAPIList_ALPN alpn;
    EXPECT_EQ(alpn.getAPIBuffer(), "");
    alpn.setAPIList(parseNames("stun.turn, h2,"));
    // Refused for case, for a repeat, for an unknown name, and for holding no name at all, since
    // parsing drops the empty items around a comma. The copy below shows that refusals leave the
    // list as it was.
    for (const char* bad : {"H2", "h2,h2", "h2,h3", ","})
        EXPECT_THROW(alpn.setAPIList(parseNames(bad)), zelsslAPIListException);
    EXPECT_THROW(ZELAPIList_NPN().setAPIList({"h2"}), zelsslAPIListException);

    ZELAPIList_ALPN copy = alpn;
    alpn.clear();
    EXPECT_THAT(copy.getAPIList(), ElementsAre("stun.turn", "h2"));
    EXPECT_EQ(copy.getAPIBuffer(), "stun.turn,h2");
}

TEST(SignatureAlgorithms, ValuesFollowTheConfiguredOrder) {
    ZELSigAlgList list;
    EXPECT_EQ(list.getAPIBuffer(), kZeroByte);
    list.setSigAlgString(prefixed("ZEL_TLS_SIGALG_", "ECDSA_WITH_SHA384 RSA_WITH_SHA1"));
    for (const char* bad : {"NONE", "rsa_with_sha1", "RSA_WITH_SHA1 RSA_WITH_SHA1"})
        EXPECT_THROW(list.setSigAlgString(prefixed("ZEL_TLS_SIGALG_", bad)), ZELException);
    // In each pair the hash comes first: SHA-384 with ECDSA is 5, 3 and SHA-1 with RSA is 2, 1.
    EXPECT_THAT(list.getSigAlgListValues(), ElementsAre(SigAlgPair{5, 3}, SigAlgPair{2, 1}));

    const SigAlgPair rsaMd5{SigAlgPair::Md5, SigAlgPair::Rsa};
    EXPECT_TRUE(ZELSigAlgList::getDefaultSigAlgListValues().contains(rsaMd5));
    EXPECT_FALSE(ZELSigAlgList::getSecureSigAlgListValues().contains(rsaMd5));
    EXPECT_THAT(ZELSigAlgList::secureDefault().getSigAlgListValues(),
                ElementsAreArray(ZELSigAlgList::getSecureSigAlgListValues()));
}

TEST(SignatureSchemes, EachListHasItsOwnRule) {
    const auto accepts = [](auto list, std::string_view text) {
        try {
            list.setSigAlgString(prefixed("ZEL_TLS_SIG_SCHEME_", text));
            return true;
        } catch (const ZELException&) {
            return false;
        }
    };
    // A scheme that passes in one row shows which one is at fault in another: ECDSA_SHA1 passes
    // alone, so ED25519 is what all three lists refuse. NONE is accepted by the certificate list
    // only.
    const struct {
        std::string_view text;
        bool handshake, certificate, certificateAllowed;
    } cases[] = {
        {"RSA_PSS_RSAE_SHA256 RSA_PKCS1_SHA256", true, true, true},
        {"ECDSA_SHA1", true, true, true},
        {"RSA_PKCS1_SHA256 RSA_PKCS1_SHA1", false, true, true},
        {"NONE", false, true, false},
        {"ECDSA_SHA1 ED25519", false, false, false},
        {"ECDSA_SHA1 ECDSA_SHA1", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accepts(ZELTLSV13SignatureSchemeList(), c.text), c.handshake) << c.text;
        EXPECT_EQ(accepts(ZELTLSV13SignatureSchemeCertificateList(), c.text), c.certificate) << c.text;
        EXPECT_EQ(accepts(ZELTLSV13SignatureSchemeCertificateAllowedList(), c.text), c.certificateAllowed) << c.text;
    }
}

TEST(SignatureSchemes, DefaultsAndTheLongestList) {
    ZELTLSV13SignatureSchemeList list;
    EXPECT_THAT(list.getSigSchemeListValues(),
                ElementsAreArray({0x401, 0x501, 0x601, 0x403, 0x503, 0x603, 0x804, 0x805, 0x806, 0x809, 0x80A, 0x80B}));
    list.setSigAlgString(parseNames(list.allowedNames()));
    EXPECT_EQ(list.getSigSchemeListValues().size(), 14u);
    EXPECT_EQ(list.getAPIBuffer(), list.allowedNames());
    EXPECT_EQ(ZELTLSV13SignatureSchemeCertificateList().getAPIBuffer(), kZeroByte);
    // The lookup by value knows ED25519 although the lists above refuse it; 0x0202 gives NONE
    // instead of an exception.
    EXPECT_EQ(list.getAPIBuffer(0x0807), "ZEL_TLS_SIG_SCHEME_ED25519");
    EXPECT_EQ(list.getAPIBuffer(0x0202), "NONE");
}

TEST(SupportedGroups, Tls12SeesOnlyTheCurves) {
    using enum NamedGroup;
    ZELTLSV13SupportedGroupsList list;
    EXPECT_THAT(list.getNamedGroupListValues(), ElementsAre(X25519, Secp256r1, Secp384r1, Secp521r1, X448));
    list.setNamedGroupString(prefixed("ZEL_TLS_SUPPORTED_GROUP_", "ECDHE_X448 FFDHE2048 ECDHE_SECP384R1"));
    EXPECT_THAT(list.getTLSV12NamedGroupListValues(), ElementsAre(X448, Secp384r1));
    // With both curves gone only FFDHE2048 remains. TLS 1.2 then has no group to use, which raises
    // an exception and does not return an empty list.
    list.remove(X448);
    list.remove(Secp384r1);
    EXPECT_EQ(list.getAPIBuffer(), "ZEL_TLS_SUPPORTED_GROUP_FFDHE2048");
    EXPECT_THROW(list.getTLSV12NamedGroupListValues(), ZELException);
}

TEST(SupportedGroups, ThePeersListKeepsRepeatsAndDropsUnknownGroups) {
    using enum NamedGroup;
    ZELTLSV13PeerSupportedGroupsList peer;
    EXPECT_EQ(peer.getAPIBuffer(), kZeroByte);
    // Nothing is refused here: 0A0A is left out, and both entries of X448 stay.
    peer.setNamedGroupListValues(std::array{NamedGroup{0x0A0A}, X448, X448});
    EXPECT_EQ(peer.getAPIBuffer(), "ZEL_TLS_SUPPORTED_GROUP_ECDHE_X448,ZEL_TLS_SUPPORTED_GROUP_ECDHE_X448");
}

}  // namespace
}  // namespace zel::test
