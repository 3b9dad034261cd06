/*
 * Tests the parts of the post-quantum mode without a connection: the mark in a hello's random
 * value, ML-DSA signatures under borrowed scheme numbers, and the sealing of key shares. Fixed
 * inputs are checked against known answers, and values made on the spot are then taken through a
 * round trip and spoiled. The known answers tie down the wire format, so code that merely agrees
 * with itself does not pass.
 */
#include <gtest/gtest.h>

#include "common/exception.h"
#include "support/hex.h"
#include "support/pki.h"
#include "tls13/crypto/signature_schemes.h"
#include "tls13/post_quantum/double_authentication.h"
#include "tls13/post_quantum/hello_mark.h"
#include "tls13/post_quantum/key_encapsulation.h"

// The known answers were worked out in Python. Peers of other releases rely on them.

namespace zel::test {
namespace {

TEST(HelloMark, IsRecognisedMadeAndRemovedInTheHeadAlone) {
    CryptoMASH marker(defaultAlgorithmFactory());
    Bytes known = fromHex("00000000000000000000000000000000000000000000b26caaaaaaaaaaaaaaaa");
    EXPECT_TRUE(marker.checkMarked(known));
    // The value is 32 bytes: a head of 24 and a tail of 8. Cutting it to 23 leaves the head
    // incomplete, which must give false and not a read past the end, as must an empty view.
    EXPECT_FALSE(marker.checkMarked(ByteView(known).first(23)));
    EXPECT_FALSE(marker.checkMarked({}));
    // The tail is never rewritten, but the mark depends on it, so one changed bit there is enough
    // to lose the mark.
    known.back() ^= 1;
    EXPECT_FALSE(marker.checkMarked(known));

    for (uint8_t fill = 0; fill < 4; ++fill) {
        HelloRandom original;
        original.fill(fill);
        HelloRandom value = original;
        // Removing a mark that is absent must change nothing. This holds because none of the four
        // fills happens to carry the mark.
        marker.unmarkValue(value);
        EXPECT_EQ(value, original);
        marker.markRandom(value);
        EXPECT_TRUE(marker.checkMarked(value));
        marker.unmarkValue(value);
        EXPECT_FALSE(marker.checkMarked(value));
        EXPECT_TRUE(sameBytes(ByteView(value).last(8), ByteView(original).last(8)));
    }
}

// The mode lends Dilithium the names of three classical schemes, and verifies it under every code point that names
// none. Each key keeps to its own algorithm.
TEST(DilithiumSchemes, AreTheKeysToDecideUnderTheLentNames) {
    using namespace signature_scheme;
    const Identity& dilithium = sharedIdentity(KeyKind::MlDsa87);
    const Identity& ec = sharedIdentity(KeyKind::P256);
    const ByteView content = asBytes("content");
    const Bytes signature = dilithium.key()->sign(kMlDsaSignature, content);
    // An empty reported means that verifyWithDilithium gives no result for the scheme. refusedToEc
    // tells whether an EC key gets a failed result instead of none: that happens only for the code
    // points that name no scheme, as under a lent name the key may be a real classical one.
    struct Case {
        uint16_t scheme;
        bool signs;
        std::optional<bool> reported;
        bool refusedToEc = false;
    };
    const Case cases[] = {
        {kEcdsaSecp256r1Sha256, true, false},
        {kRsaPssRsaeSha256, true, true},
        {kRsaPssPssSha256, true, true},
        {kRsaPssRsaeSha384, false, std::nullopt},
        {kEcdsaSecp384r1Sha384, false, std::nullopt},
        {kRsaPkcs1Sha256, false, std::nullopt},
        {kEd25519, false, std::nullopt},
        {0x0900, false, false, true},
        {0xFFFF, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        const auto made = signWithDilithium(*dilithium.key(), c.scheme, content);
        EXPECT_EQ(made.has_value(), c.signs);
        if (made) {
            EXPECT_TRUE(dilithium.parsed()->publicKey()->verify(kMlDsaSignature, content, *made));
        }
        EXPECT_FALSE(signWithDilithium(*ec.key(), c.scheme, content));

        const auto checked = verifyWithDilithium(*dilithium.parsed()->publicKey(), c.scheme, signature, content);
        ASSERT_EQ(checked.has_value(), c.reported.has_value());
        if (checked) {
            EXPECT_TRUE(checked->verified);
            EXPECT_EQ(checked->reported, *c.reported);
            // The content stands in for a signature here: a bad signature must give a result that
            // says so, not an empty one.
            EXPECT_FALSE(verifyWithDilithium(*dilithium.parsed()->publicKey(), c.scheme, content, content)->verified);
        }
        const auto byEc = verifyWithDilithium(*ec.parsed()->publicKey(), c.scheme, signature, content);
        EXPECT_EQ(byEc.has_value(), c.refusedToEc);
        if (byEc) {
            EXPECT_FALSE(byEc->verified);
        }
    }
}

// Both roles start from the same fixed secrets, so their keys match. The sealed values below
// depend on these inputs and on the hash.
tls13CryptoPQCKeySchedule scheduleOf(bool isServer) {
    tls13CryptoPQCKeySchedule schedule(defaultAlgorithmFactory(), isServer);
    schedule.makeHandshakeSecrets(HashAlgorithm::Sha384, Bytes(32, 1), Bytes(48, 2));
    return schedule;
}

TEST(ShareProtection, OpensWhatThePeerSealedAndNothingElse) {
    const auto client = scheduleOf(false), server = scheduleOf(true);
    // The first value was sealed by a client and the second by a server. Each is 33 bytes: 5 of
    // text and 28 of overhead.
    EXPECT_EQ(asText(server.decrypt(fromHex("000000000000000000000000f6545f445aea571b123a3e1f74900ae0dc65cf54a1"))),
              "share");
    EXPECT_EQ(asText(client.decrypt(fromHex("000000000000000000000000959713bde44ebc88c09fcf481c45a89225c5f16e48"))),
              "share");

    const Bytes sealed = client.encrypt(asBytes("share"));
    EXPECT_EQ(asText(server.decrypt(sealed)), "share");
    EXPECT_NE(sealed, client.encrypt(asBytes("share")));
    // Each direction has its own key, so an end cannot open what it sealed itself, and a share
    // sent back to its sender is refused.
    EXPECT_THROW(client.decrypt(sealed), ZELSSLException);
    // Changes one bit in each byte in turn, and cuts the value to every shorter length, down to
    // empty.
    for (size_t i = 0; i < sealed.size(); ++i) {
        Bytes changed = sealed;
        changed[i] ^= 1;
        EXPECT_THROW(server.decrypt(changed), ZELSSLException) << i;
        EXPECT_THROW(server.decrypt(ByteView(sealed).first(i)), ZELSSLException) << i;
    }
}

}  // namespace
}  // namespace zel::test
