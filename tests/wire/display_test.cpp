/*
 * Checks the text in which handshake messages and certificates are shown. The transcript tests
 * turn hex into text and compare it literally, with its odd spacing and spelling, so any change of
 * layout appears here. One compares a short text in full, the others look for parts of long ones
 * or feed in broken input. For certificates, a real one is taken apart and rebuilt with chosen
 * extensions and a chosen outer algorithm, and only the summary behind the dump is compared.
 */
#include <gmock/gmock.h>

#include "captures.h"
#include "platform/asn1/der.h"
#include "platform/asn1/oid.h"
#include "support/hex.h"
#include "support/pki.h"
#include "wire/recoding.h"
#include "wire/tls13/transcript.h"

namespace zel::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using Tls12Transcript = zelsslProtocolDissector::SSLV3HandshakeTransscriptDissector;
using Tls13Transcript = zelsslTLS13::TLSV13HandshakeTransscriptDissector;

/// `certificate` with its extensions and the algorithm beside its signature replaced by these encodings.
Bytes rebuilt(ByteView certificate, ByteView extensions, ByteView outerAlgorithm) {
    // The reader moves forward only, so the order counts: entering the signed part steps over it,
    // the next read skips the old algorithm, and the one after that gives the signature.
    der::Reader fields = der::Reader::open(certificate);
    der::Reader signedFields = fields.enter();
    fields.read();
    const ByteView signature = fields.read().encoding;
    der::Writer out;
    out.nest(der::kSequence, [&] {
        out.nest(der::kSequence, [&] {
            while (!signedFields.atEnd()) {
                const der::Element field = signedFields.read();
                // X.509 keeps the extensions under the explicit tag 3. The other signed fields are
                // copied as they were encoded.
                if (field.tag == der::explicitTag(3)) {
                    out.write(field.tag, extensions);
                } else {
                    out.writeEncoded(field.encoding);
                }
            }
        });
        // The old signature no longer matches the changed content. The tests only show the
        // certificate, so its form is enough.
        out.writeEncoded(outerAlgorithm).writeEncoded(signature);
    });
    return toBytes(out.view());
}

/// What `showCertificate` writes after the certificate's dump and the empty line behind it.
std::string summaryOf(ByteView certificate) {
    Display out(1);
    zelsslProtocolDissector::showCertificate(out, certificate);
    // Keeps what follows the first empty line, and skips the two line ends themselves.
    return out.text().substr(out.text().find("\n\n") + 2);
}

TEST(Display, LaysOutAMessageAndWhatFollowsIt) {
    // The first message is whole. The second claims 0x100 bytes and has 13, so it is dumped raw
    // with its 4 header bytes: 17 in all, as a row of 16 and a row of 1. Bytes that cannot be
    // printed become dots. The text column stays in line: a full row takes 47 characters and 5
    // spaces, a single byte 2 and 50.
    EXPECT_EQ(textOf<Tls13Transcript>("18 000001 01  ff 000100 41424344 0a7f80 303132333435"),
              "\n"
              " <key_update> [DecryptedHandshake]\n"
              "   msg_type\n   18\n   unknown\n\n"
              "   zelsslDissector_24Bits\n   00000001\n\n"
              "   body\n      Length: 01\n"
              "   01                                                  .\n\n"
              " request_update: update_requested\n 01\n"
              "Indecipherable...\n"
              " Length: 17\n"
              " FF 00 01 00 41 42 43 44 0A 7F 80 30 31 32 33 34     ....ABCD...01234\n"
              " 35                                                  5\n");
}

TEST(Display, Tls12Transcript) {
    const std::string text = textOf<Tls12Transcript>(kOpensslTls12);
    for (const char* expected : {
             "\n <client_hello>\n client_version \n 03\n 03\n TLSV12\n TLSV12\n random \n   zelsslDissector_32Bits\n",
             ",tls_ri_scsv\n",
             "  server_name 0\n   capture.test\n",
             "  application_layer_protocol_negotiation 16\n   h2,http/1.1\n",
             "   ecdsa:sha256,ecdsa:sha384,",
             " cipher_suite \n c02c\n tls_ecdhe_ecdsa_with_aes_256_gcm_sha384\n\n",
             "   Version 3\n   Subject[CN=capture.test]\n   Issuer[CN=capture.test]\n   Serial# 0x1234\n",
             "   extnID: 2.5.29.15 critical:  extnValue: 03 02 07 80 ",
             "   ECDHServerKeyExchange\n     ServerECDHParams\n       ECParameters\n         ECCurveType\n",
             "   TLSV12SignatureAndHashAlgorithm\n",
         }) {
        EXPECT_THAT(text, HasSubstr(expected));
    }
    // The client sent a certificate in this capture, so it had been asked for one. The request is
    // not shown under this label.
    EXPECT_THAT(text, Not(HasSubstr("<certificate_request>")));
}

TEST(Display, Tls13Transcript) {
    const std::string retried = textOf<Tls13Transcript>(kGnutlsTls13);
    EXPECT_EQ(occurrences(retried, "<hello_retry_request>"), 2u);
    // In a retry the key share is a bare group, so its number is shown. In a ServerHello, checked
    // next, it is a point on the curve: 97 bytes are the leading 04 and two coordinates of 48.
    EXPECT_THAT(retried, HasSubstr("  key_share\n   secp384r1 : 0018\n\n"));
    EXPECT_THAT(retried, HasSubstr("  key_share\n   secp384r1 : Length: 97\n04 "));
    EXPECT_THAT(retried, HasSubstr("  supported_versions 43\n   TLSV13,TLSV12"));
    EXPECT_THAT(retried, HasSubstr(" certificate_Enrties \n certificate_entries\n"));
    // A binder is as long as the hash of its suite, here 48 bytes for SHA-384.
    EXPECT_THAT(textOf<Tls13Transcript>(kOpensslTls13Resumed), HasSubstr("\n   binder_list: Length: 48\n"));
}

TEST(Display, OddTranscripts) {
    // An SSL 2 hello has no handshake header, and its suites take 3 bytes: a length of 6 gives
    // 00000a and 010080, and the single aa is the challenge. The display must find where it ends
    // to show the next message.
    EXPECT_THAT(textOf<Tls12Transcript>("01 0301 0006 0000 0001 00000a 010080 aa  0e 000000"),
                testing::AllOf(HasSubstr(" tls_rsa_with_3des_ede_cbc_sha,ssl_ck_rc4_128_with_md5\n"),
                               HasSubstr("<server_hello_done>")));
    // A record header where a message should be. Read as one, it has type 16 and a length of
    // 0x030100, far more than is there. The older transcript dumps the 5 bytes, the TLS 1.3 one
    // shows nothing.
    EXPECT_THAT(textOf<Tls12Transcript>("16 0301 0005"), HasSubstr("Indecipherable...\n Length: 05\n"));
    EXPECT_EQ(textOf<Tls13Transcript>("16 0301 0005"), "");
    // The framing is right but the certificate is the single byte 41, which is no DER. That is
    // reported in the text and does not throw.
    EXPECT_THAT(textOf<Tls12Transcript>("0b 000007 000004 000001 41"), HasSubstr("Version Parse Error"));
    // 808 zeros are 404 bytes, or 101 empty messages of 4 bytes. The display stops after 100.
    EXPECT_EQ(occurrences(textOf<Tls12Transcript>(std::string(101 * 8, '0')), "<hello_request>"), 100u);
    // The length matches the one byte present, so the message is whole, but its body is too short
    // for the format. This does throw.
    EXPECT_THROW(textOf<Tls12Transcript>("14 000001 aa"), zelsslDissectorException);
}

TEST(Display, ACertificateSummaryIsWholeOrAParseError) {
    const Bytes certificate = makeSelfSigned({.key = KeyKind::P256}).certificate;
    der::Writer extensions;
    // The first extension has no critical flag and an empty value; the second is critical and
    // holds one byte. Together they cover both forms of each line.
    extensions.nest(der::kSequence, [&] {
        extensions.nest(der::kSequence, [&] { extensions.writeObjectId("1.2.3.4").writeOctets({}); });
        extensions.nest(der::kSequence,
                        [&] { extensions.writeObjectId("1.2.3.5").writeBoolean(true).writeOctets(asBytes("A")); });
    });
    der::Writer algorithm, noAlgorithm;
    algorithm.nest(der::kSequence, [&] { algorithm.writeObjectId(oid::kEcdsaWithSha256); });
    // A sequence without the object identifier that an algorithm must begin with, so reading it
    // fails.
    noAlgorithm.write(der::kSequence, {});

    // An empty value ends the line of its label; a value with bytes starts its rows there, and an empty line follows.
    EXPECT_THAT(summaryOf(rebuilt(certificate, extensions.view(), algorithm.view())),
                testing::EndsWith(" extnID: 1.2.3.4 ~critical:  extnValue: \n"
                                  " extnID: 1.2.3.5 critical:  extnValue: 41" +
                                  std::string(50, ' ') + "A\n \n \n"));
    // The algorithm beside the signature is read last, and takes back all that was shown before it.
    EXPECT_EQ(summaryOf(rebuilt(certificate, extensions.view(), noAlgorithm.view())), " Version Parse Error\n \n");
}

}  // namespace
}  // namespace zel::test
