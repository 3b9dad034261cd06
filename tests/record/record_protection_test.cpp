/*
 * Seals, opens and forges records under fixed keys to pin down what is accepted and with which
 * verdict the rest is refused. Keyed holds a version, a suite and key material, and builds a new
 * protection on each call of make. A test therefore either keeps one writer and one reader for a
 * series, or uses the helpers that start again at record 0. CBC records with chosen padding are
 * put together by hand from the MAC and the bulk cipher. The block count of the MAC is checked by
 * itself at the end.
 */
#include "record/record_protection.h"

#include <gtest/gtest.h>

#include "negotiation/built_in_suites.h"
#include "platform/base/text.h"

namespace zel::test {
namespace {

using enum Protocol;
using Verdict = RecordProtection::Verdict;

constexpr SuiteId kAes128Sha = 0x002F;
// Its MAC takes 48 bytes against 20 for kAes128Sha, which moves the padding to other offsets.
constexpr SuiteId kAes256Sha384 = 0xC028;

// Gives 1, 8, 15 and so on modulo 256. As 7 is odd, no value returns within 256 bytes, so data
// shifted by less than that does not compare equal.
Bytes counting(size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

/// One suite with fixed keys.
struct Keyed {
    Keyed(Protocol protocol, SuiteId suite, bool etm = false)
        : version(traitsOf(protocol)), spec(DecodeCipherSuite(suite, version).value()), encryptThenMac(etm) {
        // An export cipher gets 8 key bytes for DES and 16 otherwise, whatever keySize says.
        // resize adds zeros to a shorter key.
        if (spec.isExport()) key.resize(spec.cipherAlgorithm == CipherKind::Des ? 8 : 16);
    }

    // Each call starts with fresh cipher state and counters, so a series of records needs one
    // object kept throughout.
    RecordProtection make(CipherDirection direction) const {
        return {defaultAlgorithmFactory(), version, spec, direction, {macSecret, key, iv}, encryptThenMac};
    }
    RecordContext context(uint64_t sequence = 0) const {
        return {sequence, ContentType::ApplicationData, version.wire};
    }
    Bytes sealFirst(ByteView plaintext, CbcPadding padding = {}) const {
        Bytes body(plaintext.size() + RecordProtection::kMaxExpansion);
        body.resize(make(CipherDirection::Encrypt).seal(context(), plaintext, body, padding));
        return body;
    }
    // The body is a copy because open may change it and callers use the same record again. Only
    // the verdict is returned, as the plaintext may refer to that copy.
    Verdict openFirst(Bytes body, RecordContext as, bool strict = true) const {
        return make(CipherDirection::Decrypt).open(as, body, strict).verdict;
    }

    /// A TLS 1.2 CBC record with a good MAC and whatever `padding` says, as a peer that has the keys could make it.
    Bytes forgeCbc(ByteView content, ByteView padding) const {
        RecordMac mac(defaultAlgorithmFactory(), hashOf(spec.macAlgorithm), macSecret, false);
        // This block of zeros is encrypted with the rest. The reader drops the first block as the
        // explicit IV, so its content does not matter.
        Bytes body(spec.ivSize);
        append(body, content);
        if (!encryptThenMac) append(body, mac.CalcMAC(context(), content));
        // The cipher takes whole blocks, so callers must pick lengths that make content, padding
        // and any MAC inside the encryption fill them.
        append(body, padding);
        makeBulkCipher(defaultAlgorithmFactory(), spec.cipherAlgorithm, CipherDirection::Encrypt, key, iv)
            ->process(body);
        // This MAC covers the IV and the ciphertext, so it is good whatever the padding says.
        if (encryptThenMac) append(body, mac.CalcMAC(context(), body));
        return body;
    }

    // The order matters: members are initialised as declared, and macSecret, key and iv read their
    // sizes from spec, which in turn needs version.
    const VersionTraits& version;
    SSLCipherSpec spec;
    bool encryptThenMac;
    Bytes macSecret = counting(spec.Hash_Size);
    Bytes key = counting(spec.keySize);
    Bytes iv = counting(spec.ivSize);
};

// A return or a failed ASSERT inside check leaves only that call, so the remaining suites still
// run.
template <class Check>
void forEverySuite(std::initializer_list<Protocol> versions, Check check) {
    for (const Protocol version : versions) {
        for (const SuiteInfo* suite : allowedSuites(version)) {
            for (const bool etm : {false, true}) {
                // Encrypt-then-MAC applies to block ciphers only, and not to SSL 3.0.
                if (etm && (suite->cipher.type != CipherType::Block || version == Ssl3)) continue;
                SCOPED_TRACE(concat("protocol ", version, ' ', suite->name, etm ? " encrypt-then-MAC" : ""));
                check(Keyed(version, suite->id, etm));
            }
        }
    }
}

TEST(RecordProtection, EverySuiteCarriesASeriesOfRecordsWithinTheFragmentLength) {
    forEverySuite({Ssl3, Tls10, Tls11, Tls12, Dtls10, Dtls12}, [](const Keyed& keyed) {
        RecordProtection writer = keyed.make(CipherDirection::Encrypt), reader = keyed.make(CipherDirection::Decrypt);
        uint64_t sequence = 0;
        // The lengths lie on both sides of a 16-byte block, include an empty record, and take the
        // largest plaintext that the writer says will fit in 512 bytes.
        for (const size_t length : std::initializer_list<size_t>{1, 0, 15, 16, 17, writer.plaintextLimit(512), 3}) {
            const Bytes plaintext = counting(length);
            Bytes body(length + RecordProtection::kMaxExpansion);
            body.resize(writer.seal(keyed.context(sequence), plaintext, body));
            EXPECT_LE(body.size(), 512u);
            const auto opened = reader.open(keyed.context(sequence++), body, true);
            ASSERT_EQ(opened.verdict, Verdict::Ok) << length;
            EXPECT_EQ(toBytes(opened.plaintext), plaintext);
        }
    });
}

TEST(RecordProtection, NoAlteredCutRenumberedOrRelabelledRecordOpens) {
    forEverySuite({Tls10, Tls12}, [](const Keyed& keyed) {
        // With neither a MAC nor an AEAD cipher nothing would reveal a change, so such suites are
        // left out.
        if (keyed.spec.macAlgorithm == MacAlgorithm::None && keyed.spec.cipherType != CipherType::Aead) return;
        const Bytes good = keyed.sealFirst(counting(21));
        for (size_t i = 0; i < good.size(); ++i) {
            Bytes altered = good;
            altered[i] ^= 0x10;
            EXPECT_EQ(keyed.openFirst(altered, keyed.context()), Verdict::BadAuthentication) << "byte " << i;
            // A cut may leave an impossible length or merely a wrong MAC, so either refusal will
            // do.
            EXPECT_NE(keyed.openFirst(toBytes(ByteView(good).first(i)), keyed.context()), Verdict::Ok)
                << "cut at " << i;
        }
        // The sequence number and the content type are not in the body, but they are
        // authenticated: the same bytes must fail under another context.
        EXPECT_EQ(keyed.openFirst(good, keyed.context(1)), Verdict::BadAuthentication);
        EXPECT_EQ(keyed.openFirst(good, {0, ContentType::Alert, keyed.version.wire}), Verdict::BadAuthentication);
    });
}

TEST(RecordProtection, EveryCbcPaddingLengthOpensAndOneWrongByteDoesNot) {
    for (const Keyed& keyed : {Keyed(Tls12, kAes128Sha), Keyed(Tls12, kAes256Sha384), Keyed(Tls12, kAes128Sha, true)}) {
        for (size_t length = 0; length <= 255; ++length) {
            // Whatever goes through the cipher after the IV adds up to 320 bytes, or 20 blocks.
            // With a 20-byte MAC inside, padding length 0 leaves 299 bytes of content and 255
            // leaves 44.
            const Bytes content = counting(320 - (keyed.encryptThenMac ? 0 : keyed.spec.Hash_Size) - 1 - length);
            Bytes padding(length + 1, static_cast<uint8_t>(length));
            Bytes body = keyed.forgeCbc(content, padding);
            EXPECT_EQ(toBytes(keyed.make(CipherDirection::Decrypt).open(keyed.context(), body, true).plaintext),
                      content);
            // At length 0 the only padding byte is the length byte itself, so there is no filler
            // to spoil.
            if (length == 0) continue;

            // The byte farthest from the length byte is changed. The MAC stays good, so the
            // verdict depends on strict alone.
            padding.front() ^= 1;
            body = keyed.forgeCbc(content, padding);
            EXPECT_EQ(keyed.openFirst(body, keyed.context(), true), Verdict::BadAuthentication) << length;
            EXPECT_EQ(keyed.openFirst(body, keyed.context(), false), Verdict::Ok) << length;
        }
    }
}

// In the first case 11 bytes of content, a 20-byte MAC and one length byte make 32. The value 12
// claims 13 bytes of padding, which with the MAC needs 33, one more than there are.
TEST(RecordProtection, PaddingLongerThanTheRecordIsRefusedEvenUnderAGoodMac) {
    const Keyed macFirst(Tls12, kAes128Sha), encryptFirst(Tls12, kAes128Sha, true);
    for (const bool strict : {false, true}) {
        // Without its length byte this record ends in a good MAC, which must not be enough.
        EXPECT_EQ(macFirst.openFirst(macFirst.forgeCbc(counting(11), Bytes{12}), macFirst.context(), strict),
                  Verdict::BadAuthentication);
        // The value 16 claims 17 bytes where 16 exist, 255 claims 256, and the empty padding
        // leaves not even a length byte.
        for (const Bytes& padding : {Bytes(16, 16), Bytes(16, 255), Bytes()})
            EXPECT_EQ(encryptFirst.openFirst(encryptFirst.forgeCbc({}, padding), encryptFirst.context(), strict),
                      Verdict::BadAuthentication);
    }
}

// The smallest CBC record here is 48 bytes: a 16-byte IV, then 20 of MAC and at least one of
// padding, rounded up to 32. So 40 is no whole number of blocks and 32 is too short, while RC4
// needs 20 bytes for its MAC. A GCM record that is too short counts as a forgery instead.
TEST(RecordProtection, ImpossibleLengthsAreToldFromForgeries) {
    const Keyed cbc(Tls11, kAes128Sha), rc4(Tls11, 0x0005), gcm(Tls12, 0x009C);
    EXPECT_EQ(cbc.openFirst(Bytes(40), cbc.context()), Verdict::BadLength);
    EXPECT_EQ(cbc.openFirst(Bytes(32), cbc.context()), Verdict::BadLength);
    EXPECT_EQ(cbc.openFirst(Bytes(48), cbc.context()), Verdict::BadAuthentication);
    EXPECT_EQ(rc4.openFirst(Bytes(19), rc4.context()), Verdict::BadLength);
    EXPECT_EQ(gcm.openFirst(Bytes(10), gcm.context()), Verdict::BadAuthentication);
}

// Short GCM records are sealed and opened whole, longer ones through separate calls. Nothing sent may tell them apart:
// the explicit nonce counts the records, and the reader finds the plaintext wherever it was put.
TEST(RecordProtection, GcmRecordsOfAnyLengthAreThoseOfTheSeparateCalls) {
    for (const auto& [protocol, suite] : {std::pair{Tls12, SuiteId{0x009C}}, {Tls12, 0xC030}, {Dtls12, 0xC02B}}) {
        const Keyed keyed(protocol, suite);
        SCOPED_TRACE(concat("protocol ", protocol, ' ', findSuite(suite)->name));
        RecordProtection writer = keyed.make(CipherDirection::Encrypt), reader = keyed.make(CipherDirection::Decrypt);
        Aead reference(defaultAlgorithmFactory(), AeadAlgorithm::AesGcm, CipherDirection::Encrypt, keyed.key);
        uint64_t count = 0;
        for (const size_t length : {0, 1, 64, 256, 257, 1024, 1025, 16384, 3, 300, 2}) {
            // DTLS numbers its records with the epoch in front; the explicit nonce still counts from 0.
            const RecordContext context = keyed.context(count + (protocol == Dtls12 ? uint64_t{1} << 48 : 0));
            const Bytes plaintext = counting(length);
            Bytes body(length + RecordProtection::kMaxExpansion);
            body.resize(writer.seal(context, plaintext, body));

            // The full nonce is the fixed iv followed by the 8-byte count. Only the count is sent,
            // ahead of the ciphertext and the tag.
            Bytes nonce = keyed.iv, expected;
            appendBigEndian(nonce, count++, 8);
            append(expected, ByteView(nonce).last(8));
            expected.resize(8 + length + keyed.spec.tagLength);
            reference.seal(nonce, context.encode(length), plaintext, expected.data() + 8);
            ASSERT_EQ(toHex(body), toHex(expected)) << length;

            // No room, exactly enough and one byte to spare must all give the same plaintext.
            for (const size_t room : {size_t{0}, length, length + 1}) {
                Bytes received = body, destination(room);
                const auto opened = reader.open(context, received, true, destination);
                ASSERT_EQ(opened.verdict, Verdict::Ok) << length << " into " << room;
                EXPECT_EQ(toBytes(opened.plaintext), plaintext);
                // Restored first, since open may have changed it. The middle is at offset 12 or
                // later, so the altered bit falls in the ciphertext or the tag and not in the
                // 8-byte nonce.
                received = body;
                received[received.size() / 2] ^= 1;
                EXPECT_EQ(reader.open(context, received, true, destination).verdict, Verdict::BadAuthentication);
            }
        }
    }
}

TEST(RecordProtection, PaddingModes) {
    const Keyed keyed(Tls11, kAes128Sha);
    // 100 bytes, a 20-byte MAC and the length byte make 121, rounded up to 128, and the IV brings
    // that to 144.
    EXPECT_EQ(keyed.sealFirst(Bytes(100)).size(), 144u);
    // At most 256 bytes of padding may follow the 120 of content and MAC. 248 is the most that
    // ends on a block, which gives 368, or 384 with the IV.
    EXPECT_EQ(keyed.sealFirst(Bytes(100), {.max = true}).size(), 384u);
    // With both set, smart takes precedence over max.
    EXPECT_EQ(keyed.sealFirst(Bytes(100), {.smart = true, .max = true}).size(), 256u);
    EXPECT_EQ(keyed.openFirst(keyed.sealFirst(Bytes(100), {.flip = true}), keyed.context()),
              Verdict::BadAuthentication);
}

// The time that CBC padding could give away is made up by this count, so it has to be exact where a block fills up.
TEST(RecordMac, KnowsHowManyBlocksItsHashCompresses) {
    // The bytes hashed ahead of the content: for HMAC a whole block of padded key and a 13-byte
    // header, for SSL 3.0 the secret, its pad of 40 or 48 bytes and an 11-byte header without the
    // version.
    const struct {
        HashAlgorithm hash;
        bool ssl3;
        size_t before, block, lengthField;
    } cases[] = {
        {HashAlgorithm::Sha1, false, 64 + 13, 64, 8},
        {HashAlgorithm::Sha384, false, 128 + 13, 128, 16},
        {HashAlgorithm::Sha1, true, 20 + 40 + 11, 64, 8},
        {HashAlgorithm::Md5, true, 16 + 48 + 11, 64, 8},
    };
    for (const auto& c : cases) {
        const RecordMac mac(defaultAlgorithmFactory(), c.hash, Bytes(digestSize(c.hash)), c.ssl3);
        for (size_t length = 0; length < 400; ++length) {
            // The hash appends one marker byte and its length field, then fills the block. For
            // HMAC with SHA-1, 42 bytes of content give 77 + 42 + 1 + 8 = 128, which is two
            // blocks, and 43 bytes need a third.
            size_t padded = c.before + length + 1 + c.lengthField;
            while (padded % c.block != 0) ++padded;
            ASSERT_EQ(mac.hashBlocks(length), padded / c.block) << length;
        }
    }
}

}  // namespace
}  // namespace zel::test
