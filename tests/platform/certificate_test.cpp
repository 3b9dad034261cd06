/*
 * Checks the layers that certificate handling rests on: DER reading and writing, distinguished
 * names, then whole certificates. The lower tests compare fixed octets with values, mostly in both
 * directions, and feed inputs that must end in AsnMalformed. The certificate tests take identities
 * issued under a test root, parse them through the default algorithm factory, and compare fields,
 * damaged copies and libcrypto's view with the original bytes. Identities are shared between
 * tests, so a test that alters a certificate works on its own copy of the bytes.
 */
#include <gmock/gmock.h>

#include "platform/base/clock.h"
#include "platform/crypto/digest.h"
#include "platform/helpers.h"
#include "platform/x509/stand_in_key.h"
#include "support/pki.h"

namespace zel::test {
namespace {

using testing::ElementsAre;

TEST(Der, WritesAndReadsBack) {
    // The values sit where the length of a two's complement integer changes: 127 fits one octet,
    // but 128 needs a zero in front because 80 alone means -128, and -129 needs ff in front of 7f.
    const std::pair<int64_t, const char*> kIntegers[] = {{0, "020100"},      {127, "02017f"},
                                                         {128, "02020080"},  {-128, "020180"},
                                                         {-129, "0202ff7f"}, {INT64_MIN, "02088000000000000000"}};
    for (const auto& [value, hex] : kIntegers) {
        EXPECT_EQ(der::Writer().writeInteger(value).bytes(), fromHex(hex));
        EXPECT_EQ(der::Reader(fromHex(hex)).readInteger(), value);
    }
    // The first two arcs share one number, 40 times the first plus the second: 1.2 gives 42, or
    // 2a, and 2.999 gives 1079, which takes two base-128 octets, 88 37.
    const std::pair<const char*, const char*> kIds[] = {
        {"1.2.840.113549", "06062a864886f70d"},
        {"2.999.3", "0603883703"},
        // The longest text for its octets: four characters each.
        {"2.47.127.127.127", "06047f7f7f7f"},
        {"2.25.329800735698586629295641978511506172918", "06146983f09da7ebcfdee0c7a1a7b2c0948cc8f9d776"}};
    for (const auto& [dotted, hex] : kIds) {
        EXPECT_EQ(der::Writer().writeObjectId(dotted).bytes(), fromHex(hex));
        EXPECT_EQ(der::Reader(fromHex(hex)).readObjectId(), dotted);
    }
    der::Writer writer;
    // The inner length 255 needs the long form 81 FF, which makes the inner element 1 + 2 + 255 =
    // 258 octets, so the outer length becomes 82 01 02. The outer length is thus known only after
    // the callback has written its content.
    writer.nest(der::explicitTag(3), [&] { writer.writeOctets(Bytes(255), der::implicitTag(1)); });
    EXPECT_THAT(toHex(writer.view()), testing::StartsWith("A38201028181FF00"));
}

TEST(Der, RefusesMalformedInput) {
    // In order: nothing at all, no length, content cut short, the indefinite length that DER
    // forbids, a length that is itself cut short, a length of nearly 4 GiB, five length octets,
    // and a tag number in the multi-octet form.
    for (const char* hex : {"", "04", "0402aa", "0480", "0482ff", "0484ffffffff00", "04850000000000", "1f0100"}) {
        EXPECT_EQ(errorOf([&] { der::Reader(fromHex(hex)).read(); }), PlatformError::AsnMalformed) << hex;
    }
    // The second would otherwise be another spelling of 2.5.29.19.
    for (const char* hex : {"0600", "060455801d13", "06025581", "0615ffffffffffffffffffffffffffffffffffffffff7f"}) {
        // The others are an empty identifier, a last octet that still announces another one, and a
        // single number spread over 21 octets, which is 147 bits.
        EXPECT_EQ(errorOf([&] { der::Reader(fromHex(hex)).readObjectId(); }), PlatformError::AsnMalformed) << hex;
    }
}

TEST(Der, ReadsTimes) {
    // Writing and reading stay in one expression, so the temporary writer lives as long as the
    // reader needs its view.
    const auto read = [](der::Tag tag, const char* text) {
        return der::Reader(der::Writer().write(tag, asBytes(text)).view()).readTime();
    };
    // UTCTime has two digits for the year: 49 means 2049 and 50 means 1950, which is before the
    // epoch and so gives a negative time.
    EXPECT_EQ(read(der::kUtcTime, "491231235959Z"), 2524607999);
    EXPECT_EQ(read(der::kUtcTime, "500101000000Z"), -631152000);
    EXPECT_EQ(read(der::kGeneralizedTime, "99991231235959Z"), 253402300799);
    // 2023 has no 29 February, hours end at 23, seconds are required, a space is no digit, and the
    // time must end in Z.
    for (const char* bad : {"230229000000Z", "230101240000Z", "2301010000Z", "23010100000 Z", "230101000000+"}) {
        EXPECT_EQ(errorOf([&] { read(der::kUtcTime, bad); }), PlatformError::AsnMalformed) << bad;
    }
}

TEST(DistinguishedName, ConvertsBothWays) {
    // The text names the last attribute first, so the encoding starts with C and ends with CN. The
    // country becomes a PrintableString (13), the common name a UTF8String (0c).
    EXPECT_EQ(toBytes(DistinguishedName::fromString("CN=a,C=US").der()),
              fromHex("3019310b3009060355040613025553310a300806035504030c0161"));
    // Each text is paired with its normal form. The parts of a multi-valued element change places
    // because DER sorts a SET OF by encoding: OU=Sales starts with 30 0C and the longer CN=J.
    // Smith with 30 0F. A zero octet stays visible as \00, so the name cannot seem to end there,
    // and a value of an unknown type keeps its hexadecimal form.
    const std::pair<const char*, const char*> kTexts[] = {
        {"", ""},
        {"cn = Steve Kille ; o=Isode Limited, C=GB", "CN=Steve Kille,O=Isode Limited,C=GB"},
        {"CN=J. Smith+OU=Sales,O=Widget Inc.", "OU=Sales+CN=J. Smith,O=Widget Inc."},
        {R"(O="Sue, Grabbit and Runn")", R"(O=Sue\, Grabbit and Runn)"},
        {R"(CN=\ #a\ ,O=\#b)", R"(CN=\ #a\ ,O=\#b)"},
        {R"(CN=good.example\00.evil.example)", R"(CN=good.example\00.evil.example)"},
        {"OID.1.3.6.1.4.1.1466.0=#04024869", "1.3.6.1.4.1.1466.0=#04024869"},
        {"CN=#1e0400e920ac", "CN=é€"},
        {"emailAddress=a@b,PC=12", "EMAIL=a@b,POSTALCODE=12"},
    };
    for (const auto& [text, normal] : kTexts) EXPECT_EQ(DistinguishedName::fromString(text).toString(), normal);
    // In order: no equals sign, a dangling comma, an unknown keyword, a dangling backslash, an
    // open quote, a tag without a length, digits that are not hexadecimal, and an unfinished
    // object identifier.
    for (const char* bad : {"CN", "CN=a,", "XX=a", "CN=a\\", "CN=\"a", "CN=#0c", "CN=#0c0161zz", "1.=a"}) {
        EXPECT_EQ(errorOf([&] { DistinguishedName::fromString(bad); }), PlatformError::AsnMalformed) << bad;
    }
}

TEST(DistinguishedName, ComparesAndSearchesByWholeAttributes) {
    const auto name = DistinguishedName::fromString;
    // Equality ignores case, the length of a run of spaces and the string type: the hexadecimal
    // form is a PrintableString holding "some ca".
    EXPECT_EQ(name("CN=Some  CA,O=x"), name("CN=#1307736f6d65206361,O=X"));
    // Order, grouping into one element, the presence of a space and the number of attributes all
    // still count.
    for (const char* other : {"O=x,CN=Some CA", "CN=Some CA+O=x", "CN=SomeCA,O=x", "CN=Some CA"}) {
        EXPECT_NE(name("CN=Some CA,O=x"), name(other)) << other;
    }
    // A plain substring search for C= would stop inside DC=. The search must therefore match a
    // whole attribute type, and it undoes the escapes in what it returns except for the zero
    // octet.
    const char* text = R"(DC=a,O=b\,C\=XX,CN=c\00d,C=DE)";
    EXPECT_EQ(findRfc2253Value(text, "C="), "DE");
    EXPECT_EQ(findRfc2253Value(text, "O="), "b,C=XX");
    EXPECT_EQ(findRfc2253Value(text, "CN="), R"(c\00d)");
    EXPECT_EQ(findRfc2253Value(text, "L="), "");
}

const Identity& richIdentity() {
    // Issued on first use and then kept for the whole run, since several tests read it. A change
    // to an extension here must be followed in HandsOutItsFields, which checks their decoded
    // values.
    static const Identity identity = sharedRoot().issue({
        .key = KeyKind::P384,
        .hash = "SHA384",
        .signWithPss = true,
        .extensions = {{"subjectAltName", "DNS:a.example,IP:10.1.2.3,otherName:1.3.6.1.5.5.7.8.7;IA5:_x.example"},
                       {"keyUsage", "critical,digitalSignature,keyAgreement,decipherOnly"},
                       {"extendedKeyUsage", "serverAuth,1.2.3"},
                       {"basicConstraints", "CA:TRUE,pathlen:3"},
                       {"certificatePolicies", "1.2.4,1.2.5"},
                       {"crlDistributionPoints", "URI:http://a.example/crl"},
                       {"authorityInfoAccess", "OCSP;URI:http://a.example/ocsp"},
                       {"tlsfeature", "status_request"}},
    });
    return identity;
}

TEST(Certificate, HandsOutItsFields) {
    const CertificatePtr certificate = richIdentity().parsed();
    // The result of the lookup is dereferenced unchecked, so this is for extensions that
    // richIdentity puts in.
    const auto value = [&](std::string_view id) { return certificate->findExtension(id)->value; };
    EXPECT_EQ(certificate->version(), 3);
    EXPECT_EQ(certificate->issuer().toString(), "CN=Test Root,O=zelssl");
    // Validity starts an hour before issue; the 120 seconds allow for the time between issue and
    // this check.
    EXPECT_NEAR(certificate->notBefore(), currentTime() - 3600, 120);
    EXPECT_EQ(certificate->signatureMethod(), (SignatureMethod{SignatureKind::RsaPss, HashAlgorithm::Sha384}));
    EXPECT_EQ(oid::displayName(certificate->signatureAlgorithm().id), "rsassaPss");
    EXPECT_EQ(certificate->namedCurve(), oid::kSecp384r1);
    EXPECT_EQ(certificate->publicKey()->curve(), Curve::Secp384r1);
    // Bit 8 is decipherOnly, the one key usage that falls into the second octet of the BIT STRING,
    // so a decoder that reads one octet would lose it.
    EXPECT_EQ(certificate->keyUsage(), key_usage::kDigitalSignature | key_usage::kKeyAgreement | 1U << 8);
    EXPECT_EQ(certificate->basicConstraints()->pathLength, 3);
    EXPECT_THAT(*certificate->extendedKeyUsage(), ElementsAre(oid::kServerAuth, "1.2.3"));
    EXPECT_THAT(decodeCertificatePolicies(value(oid::kCertificatePolicies)), ElementsAre("1.2.4", "1.2.5"));
    EXPECT_EQ(decodeCrlDistributionPoints(value(oid::kCrlDistributionPoints)).at(0).text(), "http://a.example/crl");
    EXPECT_EQ(decodeAuthorityInfoAccess(value(oid::kAuthorityInfoAccess)).at(0).method, oid::kAccessOcsp);
    // status_request is number 5 among the TLS extensions.
    EXPECT_THAT(decodeTlsFeatures(value(oid::kTlsFeature)), ElementsAre(5));

    const std::vector<GeneralName> names = certificate->subjectAltNames();
    ASSERT_EQ(names.size(), 3U);
    EXPECT_EQ(names[0].text(), "a.example");
    EXPECT_EQ(toHex(names[1].value), "0A010203");
    EXPECT_EQ(names[2].otherType + names[2].text(), concat(oid::kDnsSrvName, "_x.example"));
    // A dNSName of three octets with a zero in the middle: the text must show it as \00 and go on
    // to the b.
    EXPECT_EQ(decodeGeneralNames(fromHex("30058203610062")).at(0).text(), R"(a\00b)");
}

TEST(Certificate, NoCutOrChangedByteGoesUnnoticed) {
    const Bytes& good = richIdentity().certificate;
    const CertificatePtr root = sharedRoot().parsed();
    // Without this check the loop below would prove nothing, because isSignedBy could be false for
    // the intact certificate too.
    ASSERT_TRUE(richIdentity().parsed()->isSignedBy(*root));
    for (size_t i = 0; i < good.size(); ++i) {
        const auto cut = [&] { Certificate::parse(defaultAlgorithmFactory(), ByteView(good).first(i)); };
        EXPECT_EQ(errorOf(cut), PlatformError::AsnMalformed);

        Bytes garbled = good;
        // One bit flips per round, and its place moves with the index: bit 0 in octet 0, bit 1 in
        // octet 9.
        garbled[i] ^= static_cast<uint8_t>(1 << i % 8);
        // A ZELException at any step is an acceptable answer, so the returned code is dropped. An
        // exception of another type passes through errorOf and fails the test. The calls after the
        // signature check make the decoders work on damaged fields as well.
        errorOf([&] {
            const CertificatePtr certificate = Certificate::parse(defaultAlgorithmFactory(), garbled);
            EXPECT_FALSE(certificate->isSignedBy(*root)) << i;
            certificate->describe();
            for (const GeneralName& name : certificate->subjectAltNames()) name.text();
            certificate->publicKey();
        });
    }
}

TEST(Certificate, OneThatLibcryptoRefusesHasNoNativeForm) {
    // The serial number gains a needless leading zero, which DER forbids and libcrypto refuses; ours reads it.
    for (const KeyKind key : {KeyKind::Rsa2048, KeyKind::P256}) {
        Bytes der = sharedIdentity(key).certificate;
        constexpr size_t kSerial = 13;  // After the certificate's and the signed part's headers and the version.
        // The fixed offset of the serial number holds only while both outer headers have two
        // length octets, hence these checks.
        ASSERT_EQ(der[0] << 8 | der[1], 0x3082);
        ASSERT_EQ(der[4] << 8 | der[5], 0x3082);
        ASSERT_EQ(der[kSerial], 0x02);
        // With a first octet of 80 or more, a zero in front would be needed for the sign and would
        // not be a fault in the encoding.
        ASSERT_LT(der[kSerial + 2], 0x80);
        der.insert(der.begin() + kSerial + 2, 0);
        ++der[kSerial + 1];
        // Both enclosing elements grow by the inserted octet. The length is read and written as
        // one number so that a carry works: 01FF becomes 0200.
        for (const size_t length : {size_t{2}, size_t{6}})
            writeBigEndian(MutableByteView(der).subspan(length, 2),
                           readBigEndian(ByteView(der).subspan(length, 2)) + 1);
        const CertificatePtr certificate = Certificate::parse(defaultAlgorithmFactory(), der);
        EXPECT_EQ(certificate->native(), nullptr);
    }
}

// The path checks see a key of the certificate's own type in a certificate that encodes as the original does, and so
// has its fingerprint. A stand-in that libcrypto cannot encode would leave every certificate to its slow decoders.
TEST(Certificate, ItsNativeFormHasAStandInKeyOfItsTypeAndItsOwnEncoding) {
    const std::pair<KeyKind, int> kCases[] = {
        {KeyKind::Rsa2048, EVP_PKEY_RSA},
        {KeyKind::P256, EVP_PKEY_EC},
        {KeyKind::P384, EVP_PKEY_EC},
        {KeyKind::P521, EVP_PKEY_EC},
    };
    for (const auto& [kind, type] : kCases) {
        SCOPED_TRACE(concat(kind));
        const Bytes& der = sharedIdentity(kind).certificate;
        const OwnedCertificate native = decodeWithStandInKey(der, sharedIdentity(kind).parsed()->keyType());
        ASSERT_NE(native, nullptr);
        // The base id names the family alone, so the three curves share EVP_PKEY_EC and their
        // difference is not checked here.
        EXPECT_EQ(EVP_PKEY_get_base_id(X509_get0_pubkey(native.get())), type);

        // A null pointer makes i2d_X509 allocate the buffer, which the caller must free with
        // OPENSSL_free.
        uint8_t* encoding = nullptr;
        const int size = i2d_X509(native.get(), &encoding);
        ASSERT_GT(size, 0);
        EXPECT_EQ(toHex({encoding, static_cast<size_t>(size)}), toHex(der));
        OPENSSL_free(encoding);
        uint8_t fingerprint[EVP_MAX_MD_SIZE];
        unsigned fingerprintSize = 0;
        ASSERT_EQ(X509_digest(native.get(), EVP_sha1(), fingerprint, &fingerprintSize), 1);
        EXPECT_EQ(toHex({fingerprint, fingerprintSize}),
                  toHex(digestData(defaultAlgorithmFactory(), HashAlgorithm::Sha1, der)));
    }
}

TEST(Certificate, ParseCacheSharesRecentOnesAndForgetsOldOnes) {
    Bytes der = sharedIdentity().certificate;
    // A weak pointer does not keep the certificate alive, so the match on the next line shows that
    // the cache itself holds it.
    const std::weak_ptr<const Certificate> first = Certificate::parse(defaultAlgorithmFactory(), der);
    EXPECT_EQ(Certificate::parse(defaultAlgorithmFactory(), der), first.lock());
    for (unsigned i = 0; i < 3000; ++i) {
        // The last eight octets belong to the signature value, so every round gives a different
        // certificate that still parses.
        writeBigEndian(MutableByteView(der).last(8), i);
        // Comparing the octets shows that a lookup never confuses two inputs that differ in a few
        // places near the end.
        ASSERT_TRUE(sameBytes(Certificate::parse(defaultAlgorithmFactory(), der)->der(), der));
    }
    EXPECT_TRUE(first.expired());
}

}  // namespace
}  // namespace zel::test
