/*
 * Pins the stored form of a session from both sides. One test compares encoded bytes with fixed
 * hex and takes a fuller session through decoding and back; the other expects cut or unusable
 * input to be refused. Both start from smallSession, so changing it changes the expected hex.
 */
#include "session/session_codec.h"

#include <gtest/gtest.h>

#include "platform/base/text.h"

namespace zel {
namespace {

ZelSSLSession smallSession() {
    ZelSSLSession session(true, Bytes{0x22});
    session.sessionID = {0x11};
    // One more than 32 bits can hold, so it is written as five bytes: 83 05 01 00 00 00 00.
    session.expiry = 0x1'0000'0000;
    session.masterSecret = {0x44};
    session.setCipher(0xC02F);
    session.setVersion(traitsOf(Protocol::Dtls12).wire);
    session.extendedMasterSecret = true;
    return session;
}

// Other processes, and other releases, read these bytes.
TEST(SessionCodec, WritesTheStoredFormat) {
    ZelSSLSession session = smallSession();
    EXPECT_EQ(toHex(encodeSession(session)),
              "3044800103810111820122830501000000008401448703"
              "00C02F"
              "8801FF8901038A0200FD8B0240008D01008E01008F0100"
              "9001009201009301009401009501FF960100980100");

    session.keyArg = {5};
    session.peerCertChain = {6};
    session.serverName = {12};
    session.signatureAlgorithms = {17};
    session.requestedServerName = {23};
    session.localCertDigest = {25};
    // The ticket is not stored, so it must come back empty.
    session.ticket = {0xEE};
    const SecretBytes full = encodeSession(session);
    for (const char* field : {"850105860106", "8C010C", "910111", "970117", "990119"}) {
        EXPECT_NE(toHex(full).find(field), std::string::npos) << field;
    }

    const auto decoded = decodeSession(full);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(encodeSession(*decoded), full);
    EXPECT_TRUE(decoded->ticket.empty());
}

TEST(SessionCodec, RefusesWhatNoHandshakeCouldUse) {
    const SecretBytes good = encodeSession(smallSession());
    for (size_t size = 0; size < good.size(); ++size) EXPECT_FALSE(decodeSession(ByteView(good).first(size))) << size;

    SecretBytes olderFormat = good;
    // The fifth byte is the value of the first field, 80 01 03.
    olderFormat[4] = 2;
    EXPECT_FALSE(decodeSession(olderFormat));

    ZelSSLSession session = smallSession();
    // Leaves two of the three bytes 00 C0 2F.
    session.cipherSpec.pop_back();
    EXPECT_FALSE(decodeSession(encodeSession(session)));

    session = smallSession();
    session.sessionID.resize(kMaxSessionIdLength + 1);
    EXPECT_FALSE(decodeSession(encodeSession(session)));

    session = smallSession();
    // Not refused: 8192 is read back as 16384.
    session.maxFragmentLength = 8192;
    EXPECT_EQ(decodeSession(encodeSession(session))->maxFragmentLength, 16384u);
}

}  // namespace
}  // namespace zel
