/*
 * Checks the secrets, record keys and Finished values of TLS 1.3 against fixed values, and a
 * change of keys by sealing and opening a record. The schedule turns a shared secret and a
 * transcript hash into a pair of traffic secrets. From these a processor for each side, or a
 * single keyed direction, derives its keys through an HKDF expander. One expander can serve
 * several users, because each gives it the secret to work from. The stages of the schedule must
 * run in order, and the last test holds it to that.
 */
#include <gtest/gtest.h>

#include "common/exception.h"
#include "record/record_header.h"
#include "support/hex.h"
#include "tls13/crypto/crypto_processor.h"

namespace zel::test {
namespace {

// The simple 1-RTT handshake of RFC 8448 section 3 (TLS_AES_128_GCM_SHA256, X25519).
constexpr std::string_view kSharedSecret = "8bd9d4e44b70e354a3942f8208004029a4efab25ea5b33ea3e6e0fd2087652f8";
// The transcript hash up to ServerHello, which binds both handshake secrets to this one exchange.
constexpr std::string_view kHelloHash = "860c06edc07858ee8e78f0e7428c58edd6b43f2ca3e6e95f02ed063cf0e1cad8";
constexpr std::string_view kClientHandshakeSecret = "b3e83ff79522caccdb8f33867a4584613fe335495d39359278f4854fe3703351";
constexpr std::string_view kServerHandshakeSecret = "b6718aec4baa835f692d371ec253a095c1ca29ddc245f6ae7c9eab0384ac8ddc";
// The transcript hash up to CertificateVerify, which is what the server's Finished covers.
constexpr std::string_view kCertificateVerifyHash = "edb7725fa7a3473b031ec8ef65a2485493900138a2b91291407d7951a06110ed";
constexpr std::string_view kServerFinished = "9b9b141d906337fbd2cbdce71df4deda4ab42c309572cb7fffee5454b78f0718";

std::string hexOf(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : bytes) {
        // High half first and in lower case, as the expected values are written: 0x3f gives "3f".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

const tls13CipherSuite& suite(uint16_t code) {
    return tls13CipherSuite::decode(code);
}

TEST(Tls13KeySchedule, GivesTheSecretsKeysAndFinishedOfAKnownHandshake) {
    const ZELKRYCompositeAlgorithmFactory& factory = defaultAlgorithmFactory();
    tls13CryptoKeySchedule schedule(factory, suite(0x1301), {});
    schedule.makeHandshakeSecrets(fromHex(kSharedSecret), fromHex(kHelloHash));
    EXPECT_EQ(hexOf(schedule.handshakeTraffic().client.view()), kClientHandshakeSecret);
    EXPECT_EQ(hexOf(schedule.handshakeTraffic().server.view()), kServerHandshakeSecret);

    tls13CryptoHKDFInstance server(factory, HashAlgorithm::Sha256, fromHex(kServerHandshakeSecret));
    // The context is empty, as it is for every TLS 1.3 traffic key; 16 and 12 bytes are the key
    // and nonce sizes of AES-128-GCM.
    EXPECT_EQ(hexOf(server.expandLabel("key", {}, 16).view()), "3fce516009c21727d0f2e4e86ee403bc");
    EXPECT_EQ(hexOf(server.expandLabel("iv", {}, 12).view()), "5d313eb2671276ee13000b30");

    // Each side keys its own Finished with the secret it writes under, and the peer's with the one it reads under,
    // whether through the schedule's expander, which each use gives another secret, or through an instance of its own.
    tls13CryptoProcessor serverSide(factory, true);
    tls13CryptoProcessor clientSide(factory, false);
    // Both sides are handed the same pair of secrets. Which one is for reading and which for
    // writing follows from the flag given to the constructor.
    for (tls13CryptoProcessor* side : {&serverSide, &clientSide}) {
        side->setCipherSuite(suite(0x1301));
        side->advanceReadKeys(KeyPhase::Handshake, schedule.handshakeTraffic(), schedule.expander());
        side->advanceWriteKeys(KeyPhase::Handshake, schedule.handshakeTraffic(), schedule.expander());
    }
    const Bytes hash = fromHex(kCertificateVerifyHash);
    EXPECT_EQ(hexOf(serverSide.finishedVerify(hash, &schedule.expander()).view()), kServerFinished);
    EXPECT_EQ(hexOf(clientSide.finishedVerifyDecode(hash, &schedule.expander()).view()), kServerFinished);
    EXPECT_EQ(hexOf(serverSide.finishedVerify(hash, nullptr).view()), kServerFinished);
    // The client's own Finished is keyed with the client's secret, so over the same hash it must
    // differ. Equal values would mean that the two directions are mixed up.
    EXPECT_NE(hexOf(clientSide.finishedVerify(hash, &schedule.expander()).view()), kServerFinished);
}

// A direction that moves on to later keys keys its cipher again in place; what it seals must open under a fresh one.
TEST(Tls13KeySchedule, KeysOfALaterPhaseSealAsFreshOnesDo) {
    const ZELKRYCompositeAlgorithmFactory& factory = defaultAlgorithmFactory();
    const DigestValue first(fromHex(kClientHandshakeSecret));
    const DigestValue second(fromHex(kServerHandshakeSecret));
    for (const uint16_t code : {0x1301, 0x1302, 0x1303, 0x1304, 0x1305}) {
        SCOPED_TRACE(code);
        const tls13CipherSuite& cipherSuite = suite(code);
        // Starts without a secret, since advanceKeys() is given the one to expand.
        tls13CryptoHKDFInstance expander(factory, cipherSuite.hash, {});
        tls13KRY sealer(factory, CipherDirection::Encrypt);
        sealer.advanceKeys(KeyPhase::Handshake, cipherSuite, first, expander);
        sealer.advanceKeys(KeyPhase::Application, cipherSuite, second, expander);
        tls13KRY opener(factory, CipherDirection::Decrypt);
        // The opener has never held the first secret, so it can open the record only if the sealer
        // has fully left the handshake keys behind.
        opener.advanceKeys(KeyPhase::Application, cipherSuite, second, expander);

        const Bytes content = fromHex("0102030405");
        // TLS 1.3 appends the real content type to the plaintext, hence the extra byte. With a
        // 16-byte tag this makes 5 + 5 + 1 + 16 = 27 bytes.
        Bytes record(kRecordHeaderLength + content.size() + 1 + sealer.tagLength());
        sealer.Encrypt(ContentType::ApplicationData, content, record);
        tls13Plaintext opened;
        ASSERT_TRUE(opener.Decrypt(ContentType::ApplicationData, MutableByteView(record).subspan(kRecordHeaderLength),
                                   0, opened));
        EXPECT_EQ(toBytes(opened.content), content);
    }
}

// RFC 8446 section 7.2, over a known secret; the value comes from an independent HKDF.
TEST(Tls13KeySchedule, KeyUpdateMovesToTheNextSecretAndCountsAgain) {
    tls13KRY keys(defaultAlgorithmFactory(), CipherDirection::Encrypt);
    tls13CryptoHKDFInstance expander(defaultAlgorithmFactory(), HashAlgorithm::Sha256, {});
    keys.advanceKeys(KeyPhase::Application, suite(0x1301), DigestValue(fromHex(kServerHandshakeSecret)), expander);
    // A count other than 0 lets the check below tell a restart from a count that never moved.
    keys.setSequence(7);
    keys.keyUpdate();
    EXPECT_EQ(hexOf(keys.trafficSecret().view()), "c58fcf0a1e17a5fc117460e6c8a20f662dade34b3eb8170c1c255112a7c7df54");
    EXPECT_EQ(keys.sequence(), 0U);
}

// SHA-384 runs the same schedule over 48-byte zeros; the values come from an independent HKDF.
TEST(Tls13KeySchedule, RunsOverTheSuitesOwnHash) {
    tls13CryptoKeySchedule schedule(defaultAlgorithmFactory(), suite(0x1302), {});
    // The hash and the secrets are 48 bytes here, or 96 hex digits. The shared secret stays at 32,
    // because its size comes from the key exchange and not from the suite's hash.
    schedule.makeHandshakeSecrets(fromHex(kSharedSecret),
                                  fromHex("59e1748777448c69de6b800d7a33bbfb9ff1b463e44354c3553bcdb9c666fa90"
                                          "125a3c79f90397bdf5f6a13de828684f"));
    EXPECT_EQ(hexOf(schedule.handshakeTraffic().client.view()),
              "113cb3181643578c6de99ada9899ee56f3c0fed7328779e729836183cd828b08"
              "d39590860e294fda62fa22c9e1f2717f");
    EXPECT_EQ(hexOf(schedule.handshakeTraffic().server.view()),
              "66c17580e3be3b7330eef4452fb45709b93f20c9c0ebce54e76d79e9c12a5332"
              "e5ed7ade881eab01b03d70ed7c26a6d9");
}

TEST(Tls13KeySchedule, RefusesStagesOutOfOrder) {
    tls13CryptoKeySchedule schedule(defaultAlgorithmFactory(), suite(0x1301), {});
    // Gives 0 when nothing is thrown, so a step that goes through fails the comparison.
    const auto errorOf = [](auto&& step) {
        try {
            step();
        } catch (const ZELException& exception) {
            return exception.getError();
        }
        return 0;
    };
    const int invalidState = static_cast<int>(Error::InvalidState);
    EXPECT_EQ(errorOf([&] { schedule.makeMasterSecrets({}); }), invalidState);
    EXPECT_EQ(errorOf([&] { schedule.makeResumptionMasterSecret({}); }), invalidState);
    // This stage may come first, as it does in the tests above; here it is given neither a shared
    // secret nor a hash.
    EXPECT_EQ(errorOf([&] { schedule.makeHandshakeSecrets({}, {}); }), invalidState);
    EXPECT_EQ(errorOf([] { suite(0x1306); }), invalidState);
}

}  // namespace
}  // namespace zel::test
