/*
 * Checks key derivation against fixed answers, then against its own options. Each row of the table
 * runs the whole chain: a constant pre-master secret becomes a master secret, which gives the
 * client's Finished and the key block, and the key block gives the protections that open and seal
 * one record. The other tests compare master secrets made under different options, and separate
 * the suites that are refused when decoded from those refused only when keys are made.
 */
#include <gtest/gtest.h>

#include "platform/base/text.h"
#include "support/hex.h"
#include "tls12/keys/key_derivation.h"

namespace zel::test {
namespace {

using enum Protocol;

// A row holds one value, so the table never combines the two extensions. Encrypt-then-MAC reaches
// only the record protections, and the extended master secret only MakeMasterSecret.
enum class Extra { None, EncryptThenMac, ExtendedMasterSecret };

// The rows share their secret, randoms and transcript, so these fields alone tell them apart. A
// record can be read against its suite: 0x003B encrypts nothing, so its 35 bytes are 61 62 63
// followed by a 32-byte MAC.
struct KnownAnswer {
    Protocol version;
    SuiteId suite;
    Extra extra;
    // Hex of 36 bytes under Ssl3 and of 12 under the TLS versions. Rows of one version agree
    // unless the suite or the extra changes the derivation, as 0xFEFF does under Ssl3 and 0xC028
    // under Tls12.
    std::string_view clientFinished;
    /// The body of the server's record "abc".
    std::string_view record;
};

// Computed apart from this library, with Scapy's key derivation and the ciphers of Python and the openssl command.
constexpr KnownAnswer kAnswers[] = {
    {Ssl3, 0x0003, Extra::None, "f83fc3c68e9968b6d05b43f5cc8233d1bb755c4081ba7feae69871549797066e01c27424",
     "b7c8428399e12b54b2182e0ec58e32de3aeb61"},
    {Ssl3, 0x0006, Extra::None, "f83fc3c68e9968b6d05b43f5cc8233d1bb755c4081ba7feae69871549797066e01c27424",
     "4c5af6593f9975c576a237991c4998e9820460308ed7421c"},
    {Ssl3, 0x0035, Extra::None, "f83fc3c68e9968b6d05b43f5cc8233d1bb755c4081ba7feae69871549797066e01c27424",
     "50621959e686970b00bfb5d9397d4dae26572412e6211e32eaadc602c6066358"},
    {Ssl3, 0xFEFF, Extra::None, "0356003a0af2bb8de46d01a8619b758f7aae7655ec3e3bb94f6dfe5bc235651efd04db8e",
     "dfaee04a1f9420685700c39ec9a41498afe5aec615fe805c"},
    {Tls10, 0x0006, Extra::None, "e822217fde39c478f670e5cd", "2e5d4420217a0cb1c5faa58ddfe7fbdcf92e95c067f9b9be"},
    {Tls10, 0x0062, Extra::None, "e822217fde39c478f670e5cd", "fa5e729f2fb172dff73d47c495478c0adbd2a659ca6176d3"},
    {Tls10, 0x0064, Extra::None, "e822217fde39c478f670e5cd", "c9e9845b87145c5d9893d4a6369f8249863883ee32820d"},
    {Tls10, 0x002F, Extra::EncryptThenMac, "e822217fde39c478f670e5cd",
     "e1ec39732178d4c0623a2b8a41049dc266c205559a7e65a0c05094c64ec8d78b7b6e65fb"},
    {Tls11, 0x000A, Extra::ExtendedMasterSecret, "50bcd97bb108daabc1f0effc",
     "44444444444444443ef8380bbfac29119e3a1dabe90707bea13c68a678789070"},
    {Tls12, 0x003B, Extra::None, "1579e777ed9796f024467fdd",
     "616263f16aa7700afaac6af2506dc2abb98f7950d224e618172348dc494442764dc644"},
    {Tls12, 0xC028, Extra::None, "e295777fa464a91ffaa4621d",
     "44444444444444444444444444444444348f7accf9cefd2646d85218b0a2525a929e0e8d21a43106be173c052ca73313"
     "3141ca1f66fd484b8fbf00d55ade6a31e73fff64456c2b9b3dd74810324becef"},
    {Tls12, 0x003C, Extra::EncryptThenMac, "1579e777ed9796f024467fdd",
     "44444444444444444444444444444444e9b50a84eebc17027730f09dd43a2b7acc4efee721016d1aa63b572fc2ec14e0"
     "d43f9e2ba909686f2361f33d9bc8f73b"},
    {Tls12, 0xC030, Extra::ExtendedMasterSecret, "484a3997d639ce07a583bc5e",
     "00000000000000009f350e2cba6452700d613862d6a6161968ca72"},
    {Tls12, 0xC0A0, Extra::None, "1579e777ed9796f024467fdd", "0000000000000000f9a90410af8c198c96dadb"},
    {Tls12, 0xCCA8, Extra::None, "1579e777ed9796f024467fdd", "889760b167b8165f89adc1845686d3e91334d8"},
};

HelloRandom randomOf(uint8_t byte) {
    HelloRandom random;
    random.fill(byte);
    return random;
}

TEST(KnownAnswers, FromPreMasterSecretToFinishedAndRecord) {
    // Two different values, so that swapping the client's random with the server's would change
    // the derived bytes.
    const HelloRandom clientRandom = randomOf(0x22), serverRandom = randomOf(0x33);
    const ByteView transcript = asBytes("transcript");
    for (const KnownAnswer& answer : kAnswers) {
        const VersionTraits& version = traitsOf(answer.version);
        SCOPED_TRACE(concat("version ", version.wire.minor, ", ", findSuite(answer.suite)->name));
        // value() throws for a suite that the version does not know, so a bad row cannot go on
        // with an empty spec.
        const SSLCipherSpec spec = DecodeCipherSuite(answer.suite, version).value();
        const KeyDerivation derivation(defaultAlgorithmFactory(), version, spec, clientRandom, serverRandom);

        const SecretBytes master = derivation.MakeMasterSecret(
            Bytes(48, 0x11),
            {.transcript = transcript, .extendedMasterSecret = answer.extra == Extra::ExtendedMasterSecret});
        EXPECT_EQ(toBytes(derivation.MakeFinishMessage(master, transcript, false)), fromHex(answer.clientFinished));

        KeyBlock keys;
        ASSERT_TRUE(derivation.MakeReadWriteKeys(master, keys).ok());
        // The server's Finished goes first and covers less; the client's must not hash that part twice.
        derivation.MakeFinishMessage(master, transcript.first(5), true, &keys);
        // The server's call covered "trans", so this one has "cript" left to add, and must still
        // equal the Finished made without keys above.
        EXPECT_EQ(toBytes(derivation.MakeFinishMessage(master, transcript, false, &keys)),
                  fromHex(answer.clientFinished));
        const bool encryptThenMac = answer.extra == Extra::EncryptThenMac;
        // The five low bytes of the sequence number all differ, so taking them in the wrong order
        // would show.
        const RecordContext context{0x0102030405, ContentType::ApplicationData, version.wire};
        Bytes record = fromHex(answer.record);
        // Here false stands for the client's side, and true for the server's side at the writer
        // below, so both work with the keys that the server writes with.
        const auto opened = derivation.makeReadProtection(keys, false, encryptThenMac).open(context, record, true);
        EXPECT_EQ(opened.verdict, RecordProtection::Verdict::Ok);
        EXPECT_EQ(asText(opened.plaintext), "abc");

        RecordProtection writer = derivation.makeWriteProtection(keys, true, encryptThenMac);
        Bytes sealed(3 + RecordProtection::kMaxExpansion);
        sealed.resize(writer.seal(context, asBytes("abc"), sealed));
        EXPECT_EQ(sealed.size(), record.size());
        // An explicit IV is the writer's own and need not be the one in the table, so in that case
        // only the size is compared. The answer is decoded afresh because record was handed to
        // open, which may change it.
        if (writer.explicitIvLength() == 0) {
            EXPECT_EQ(sealed, fromHex(answer.record));
        }
    }
}

// The random doubles as the pre-master secret, since only equality between the results matters
// here. A serverExtendedRandom must change the secret under both versions.
TEST(KeyDerivation, LongTermSupportExtendsTheMasterSecretOnlyUnderTls12) {
    const HelloRandom random = randomOf(1);
    for (const Protocol protocol : {Tls11, Tls12}) {
        const SSLCipherSpec spec = DecodeCipherSuite(0x002F, traitsOf(protocol)).value();
        const KeyDerivation derivation(defaultAlgorithmFactory(), traitsOf(protocol), spec, random, random);
        const SecretBytes plain = derivation.MakeMasterSecret(random, {});
        const SecretBytes extended = derivation.MakeMasterSecret(random, {.extendedMasterSecret = true});
        EXPECT_EQ(derivation.MakeMasterSecret(random, {.longTermSupport = true}), protocol == Tls12 ? extended : plain);
        EXPECT_NE(derivation.MakeMasterSecret(random, {.serverExtendedRandom = random}), plain);
    }
}

// The suite decodes under Tls11, so the refusal comes from MakeReadWriteKeys, as a returned error.
// Under Tls10 the same suite has a row in the table above. An empty master secret throws instead
// of returning an error.
TEST(KeyDerivation, RefusesExportSuitesAboveTls10AndAMissingMasterSecret) {
    const HelloRandom random = randomOf(1);
    const SSLCipherSpec spec = DecodeCipherSuite(0x0064, traitsOf(Tls11)).value();
    const KeyDerivation derivation(defaultAlgorithmFactory(), traitsOf(Tls11), spec, random, random);
    KeyBlock keys;
    EXPECT_EQ(derivation.MakeReadWriteKeys(Bytes(48), keys), Error::CoreNoCiphers);
    EXPECT_ANY_THROW((void)derivation.MakeReadWriteKeys({}, keys));
}

TEST(CipherSpec, EachVersionKnowsItsOwnSuites) {
    const auto decodes = [](SuiteId suite, Protocol version) {
        return DecodeCipherSuite(suite, traitsOf(version)).has_value();
    };
    EXPECT_TRUE(decodes(0xFEFE, Ssl3));
    EXPECT_FALSE(decodes(0xFEFE, Tls10));
    EXPECT_TRUE(decodes(0xC013, Dtls12));
    EXPECT_FALSE(decodes(0xC013, Tls11));
    // 0x1301 belongs to TLS 1.3 and 0x010080 is a three-byte code of SSL 2.0. The latter needs a
    // SuiteId wider than 16 bits, or it would be looked up as 0x0080.
    for (const SuiteId suite : {0x0007, 0x1301, 0x010080}) EXPECT_FALSE(decodes(suite, Tls12)) << suite;
}

}  // namespace
}  // namespace zel::test
