#include <gtest/gtest.h>

#include "common/exception.h"
#include "support/hex.h"
#include "tls13/post_quantum/hello_mark.h"
#include "tls13/post_quantum/key_encapsulation.h"

// The known answers were worked out in Python. Peers of other releases rely on them.

namespace zel::test {
namespace {

TEST(HelloMark, IsRecognisedMadeAndRemovedInTheHeadAlone) {
    CryptoMASH marker(defaultAlgorithmFactory());
    Bytes known = fromHex("00000000000000000000000000000000000000000000b26caaaaaaaaaaaaaaaa");
    EXPECT_TRUE(marker.checkMarked(known));
    EXPECT_FALSE(marker.checkMarked(ByteView(known).first(23)));
    EXPECT_FALSE(marker.checkMarked({}));
    known.back() ^= 1;
    EXPECT_FALSE(marker.checkMarked(known));

    for (uint8_t fill = 0; fill < 4; ++fill) {
        HelloRandom original;
        original.fill(fill);
        HelloRandom value = original;
        marker.unmarkValue(value);
        EXPECT_EQ(value, original);
        marker.markRandom(value);
        EXPECT_TRUE(marker.checkMarked(value));
        marker.unmarkValue(value);
        EXPECT_FALSE(marker.checkMarked(value));
        EXPECT_TRUE(sameBytes(ByteView(value).last(8), ByteView(original).last(8)));
    }
}

tls13CryptoPQCKeySchedule scheduleOf(bool isServer) {
    tls13CryptoPQCKeySchedule schedule(defaultAlgorithmFactory(), isServer);
    schedule.makeHandshakeSecrets(HashAlgorithm::Sha384, Bytes(32, 1), Bytes(48, 2));
    return schedule;
}

TEST(ShareProtection, OpensWhatThePeerSealedAndNothingElse) {
    const auto client = scheduleOf(false), server = scheduleOf(true);
    EXPECT_EQ(asText(server.decrypt(fromHex("000000000000000000000000f6545f445aea571b123a3e1f74900ae0dc65cf54a1"))),
              "share");
    EXPECT_EQ(asText(client.decrypt(fromHex("000000000000000000000000959713bde44ebc88c09fcf481c45a89225c5f16e48"))),
              "share");

    const Bytes sealed = client.encrypt(asBytes("share"));
    EXPECT_EQ(asText(server.decrypt(sealed)), "share");
    EXPECT_NE(sealed, client.encrypt(asBytes("share")));
    EXPECT_THROW(client.decrypt(sealed), ZELSSLException);
    for (size_t i = 0; i < sealed.size(); ++i) {
        Bytes changed = sealed;
        changed[i] ^= 1;
        EXPECT_THROW(server.decrypt(changed), ZELSSLException) << i;
        EXPECT_THROW(server.decrypt(ByteView(sealed).first(i)), ZELSSLException) << i;
    }
}

}  // namespace
}  // namespace zel::test
