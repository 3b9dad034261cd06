/*
 * Checks the TLS 1.3 codecs byte for byte, from short hex strings in which spaces only group the
 * fields. Two tables drive `recode`, one with inputs that must survive decoding and encoding and
 * one with inputs that must fail with a given error. The remaining tests build messages or
 * extensions directly, or run handshake bytes through `textOf` and compare the trace text. The
 * tests share nothing but constants, so they can run in any order.
 */
#include <gmock/gmock.h>

#include "support/hex.h"
#include "wire/recoding.h"
#include "wire/tls13/messages.h"
#include "wire/tls13/record.h"
#include "wire/tls13/transcript.h"

namespace zel::test {
namespace {

using namespace zelsslTLS13;
using enum DissectorError;
using testing::EndsWith;
using testing::HasSubstr;

// This is hex text, not bytes: 64 digits decode to the 32 bytes of a hello's random, each 0x55.
// Being text, it can be joined to other hex or cut, as in `substr(0, 40)`, which leaves 20 bytes.
const std::string kRandom(64, '5');

// Where `output` is left out it equals `input`, so the round trip must change nothing. Rows with
// both show what encoding normalises: bytes after the structure are dropped, and an absent
// extension block is written as an empty one. The certificate list `000004 000001 aa` thus comes
// back as `000006 000001 aa 0000`, its length grown by the two new bytes.
TEST(Tls13Codecs, DecodeAndEncodeAgain) {
    // Each `recode<Format>` has the same signature, so a plain function pointer lets one table
    // cover unrelated formats.
    const struct {
        Bytes (*recode)(ByteView);
        std::string input;
        std::string output = input;
    } cases[] = {
        {recode<TLSV13RecordHeader>, "14 0000 ffff"},
        // What follows the record is not its own.
        {recode<TLSV13Record>, "16 0303 0002 0102 ff", "16 0303 0002 0102"},
        {recode<TLSV13Record>, "17 0303 0000"},
        {recode<TLSV13Extension_SupportedVersions_ClientHello>, "06 0304 0303 7a7a"},
        {recode<TLSV13Extension_SupportedVersions_ServerHello>, "0304 ff", "0304"},
        {recode<TLSV13Extension_Supported_Groups>, "0006 001d 0017 001d"},
        {recode<TLSV13Extension_Supported_Groups>, "0000"},
        {recode<TLSV13Extension_Signature_Schemes_Certificate>, "0004 0403 0804 ff", "0004 0403 0804"},
        {recode<TLSV13Extension_KeyShare_ClientHello>, "0008 001d 0004 aabbccdd"},
        {recode<TLSV13Extension_KeyShare_ClientHello>, "0000"},
        {recode<TLSV13Extension_KeyShare_ServerHello>, "0017 0000"},
        {recode<TLSV13Extension_KeyShare_HelloRetryRequest>, "0018 ff", "0018"},
        {recode<TLSV13Extension_Cookie>, "0000"},
        {recode<TLSV13Extension_PQCKeyShare>, "0002 aabb ff", "0002 aabb"},
        {recode<TLSV13Extension_SNI>, "0005 00 0002 6162"},
        // Counts and minimum lengths are for the caller to judge.
        {recode<TLSV13Extension_PreSharedKey_ClientHello>, "0000 0000 ff", "0000 0000"},
        {recode<TLSV13Extension_PreSharedKey_ClientHello>, "000e 0000 00000000 0002 aabb 00000007 0002 01 cc"},
        {recode<TLSV13Extension_PreSharedKey_ServerHello>, "0001 ff", "0001"},
        {recode<TLSV13Extension_PSKKeyExchangeMode>, "03 00 01 07"},
        {recode<TLSV13Extension_CertificateAuthorities>, "0006 0000 0002 3000 ff", "0006 0000 0002 3000"},
        {recode<TLSV13Extension_PostHandshakeAuth>, ""},
        {recode<TLSV13Extension_PostHandshakeAuth>, "aabbcc"},
        {recode<TLSV13Extension_StatusRequest_CertificateEntry>, "02 000001 aa 000002 bbcc"},
        {recode<TLSV13ClientHello>, "0303" + kRandom + "00 0002 1301 01 00",
         "0303" + kRandom + "00 0002 1301 01 00 0000"},
        {recode<TLSV13ServerHello>, "0303" + kRandom + "01 aa 1301 00 0000 ff",
         "0303" + kRandom + "01 aa 1301 00 0000"},
        {recode<TLSV13EncryptedExtensions>, "0000"},
        {recode<TLSV13Certificate>, "00 000000"},
        {recode<TLSV13Certificate>, "02 0102 00000c 000001 aa 0000 000001 bb 0000"},
        {recode<TLSV13Certificate>, "00 000004 000001 aa", "00 000006 000001 aa 0000"},
        {recode<TLSV13CertificateRequest>, "00 0000"},
        {recode<TLSV13CertificateVerify>, "0804 0000"},
        {recode<TLSV13PQCCertificate>, "00 000000 00 000000"},
        {recode<TLSV13Finished>, ""},
        {recode<TLSV13NewSessionTicket>, "0000003c 00000001 01 00 0003 aabbcc 0000"},
        {recode<TLSV13NewSessionTicket>, "0000003c 00000001 00 0000", "0000003c 00000001 00 0000 0000"},
        {recode<TLSV13KeyUpdate>, "02"},
    };
    for (const auto& test : cases) {
        // The inner check compares the bytes. The outer one turns a dissector exception into a
        // failure of this row, named by its input, so that the rows after it still run.
        EXPECT_EQ(errorOf([&] { EXPECT_EQ(test.recode(fromHex(test.input)), fromHex(test.output)) << test.input; }),
                  std::nullopt)
            << test.input;
    }
}

// The expected error depends on the layer. A record or handshake header that promises more than
// has arrived gives `NeedMore`: `17 0303 000a` announces 10 bytes and 6 follow. Inside a message
// or extension the same shortage is a `ShortField`, as in `0004 001d`, where a list of 4 bytes
// holds 2. Content types such as 0x13 and 0x19 are `Malformed` even though the header is complete.
TEST(Tls13Codecs, RefuseShortAndMalformedInput) {
    const struct {
        Bytes (*recode)(ByteView);
        std::string input;
        DissectorError error;
    } cases[] = {
        {recode<TLSV13RecordHeader>, "", NeedMore},
        {recode<TLSV13RecordHeader>, "16 0303 00", NeedMore},
        {recode<TLSV13RecordHeader>, "00 0303 0000", Malformed},
        {recode<TLSV13RecordHeader>, "13 0303 0000", Malformed},
        {recode<TLSV13RecordHeader>, "19 0303 0000", Malformed},
        {recode<TLSV13Record>, "17 0303 000a 010203040506", NeedMore},
        {recode<TLSV13Record>, "18 0303 0001 00", Malformed},
        {recode<TLSV13Handshake>, "14 000020 aa", NeedMore},
        {recode<TLSV13Extension_SupportedVersions_ClientHello>, "03 0304 03", ShortField},
        {recode<TLSV13Extension_SupportedVersions_ServerHello>, "03", ShortField},
        {recode<TLSV13Extension_Signature_Schemes>, "0003 0403 08", ShortField},
        {recode<TLSV13Extension_Supported_Groups>, "0004 001d", ShortField},
        {recode<TLSV13Extension_KeyShare_ClientHello>, "0006 001d 0001 aa 00", ShortField},
        {recode<TLSV13Extension_KeyShare_ServerHello>, "0017 0002 aa", ShortField},
        {recode<TLSV13Extension_KeyShare_HelloRetryRequest>, "00", ShortField},
        {recode<TLSV13Extension_Cookie>, "0003 aabb", ShortField},
        {recode<TLSV13Extension_PQCKeyShare>, "00", ShortField},
        {recode<TLSV13Extension_SNI>, "", ShortField},
        {recode<TLSV13Extension_PreSharedKey_ClientHello>, "0005 0001 aa 0000 0000", ShortField},
        {recode<TLSV13Extension_PreSharedKey_ClientHello>, "0000", ShortField},
        {recode<TLSV13Extension_PreSharedKey_ServerHello>, "00", ShortField},
        {recode<TLSV13Extension_PSKKeyExchangeMode>, "02 00", ShortField},
        {recode<TLSV13Extension_CertificateAuthorities>, "0004 0003 aa", ShortField},
        {recode<TLSV13Extension_OIDFilters>, "0004 03 aabb", ShortField},
        {recode<TLSV13Extension_StatusRequest_CertificateEntry>, "03", Malformed},
        {recode<TLSV13Extension_StatusRequest_CertificateEntry>, "01 000003 aa", ShortField},
        {recode<TLSV13Extension_EarlyDataIndication>, "0000", ShortField},
        {recode<TLSV13Extension_TicketRequest>, "", Malformed},
        {recode<TLSV13ClientHello>, "0303" + kRandom.substr(0, 40), ShortField},
        {recode<TLSV13ClientHello>, "0303" + kRandom + "00 0002 1301 01 00 0005 0000 00", ShortField},
        {recode<TLSV13HelloExtensions>, "0003 0000 00", ShortField},
        {recode<TLSV13HelloExtensions>, "00", ShortField},
        {recode<TLSV13Certificate>, "00 000004 000005 aa", ShortField},
        {recode<TLSV13CertificateVerify>, "08", ShortField},
        {recode<TLSV13NewSessionTicket>, "0000003c 00000001 00 0004 aa", ShortField},
        {recode<TLSV13KeyUpdate>, "", ShortField},
    };
    for (const auto& test : cases) {
        // An input that decodes without error yields an empty optional, which equals no error, so
        // wrongly accepted input fails here too.
        EXPECT_EQ(errorOf([&] { test.recode(fromHex(test.input)); }), test.error) << test.input;
    }
    // The three forms of key_share share a code; the post-quantum one has its own.
    const TLSV13SingleExtension share{ExtensionType::KeyShare, fromHex("0000")};
    EXPECT_EQ(errorOf([&] { share.as<TLSV13Extension_PQCKeyShare>(); }), Malformed);
    // The bytes `0000` decode as supported groups in the first table, so this refusal comes from
    // the extension's code and not from its content.
    EXPECT_EQ(errorOf([&] { share.as<TLSV13Extension_Supported_Groups>(); }), Malformed);
}

TEST(Tls13Codecs, ARetryRequestAlwaysCarriesItsRandom) {
    TLSV13HelloRetryRequest request;
    // Any value other than the retry one will do: the check below can then pass only if encoding
    // puts the proper random in place of this one.
    request.random = fromHex(kRandom);
    // Decoded as a ServerHello because the two messages share one wire form and are told apart by
    // the random alone.
    const auto sent = decodeWire<TLSV13ServerHello>(encodeWire(request));
    EXPECT_TRUE(sent.isHelloRetryRequest());
}

using Transcript = TLSV13HandshakeTransscriptDissector;

// The lengths in these messages are written by hand and must be updated with the content.
// `serverHello` is 38 bytes, so an empty extension block of 2 makes 40, or 0x28, and a block with
// 6 bytes of extensions makes 46, or 0x2e.
TEST(Tls13Codecs, ShowTheHellosExtensionsByTheirKind) {
    const std::string serverHello = "0303" + kRandom + "00 1301 00 ";
    EXPECT_THAT(textOf<Transcript>("02 000028 " + serverHello + "0000"),
                EndsWith("\n Extensions\n Length: 00\n  Extension Count: 0\n"));
    // Only the random makes a retry request; any other type 6 is shown as a ServerHello.
    EXPECT_THAT(textOf<Transcript>("06 000030 " + serverHello + "0008 0033 0004 0017 0000"),
                HasSubstr("\n <unknown>\n legacy_version \n"));
    // In a ServerHello, extension 0x0029 holds one index of two bytes and is shown as plain hex.
    // The ClientHello below carries the same code with two lists.
    EXPECT_THAT(textOf<Transcript>("02 00002e " + serverHello + "0006 0029 0002 0000"),
                EndsWith("  pre_shared_key\n   0000\n"));

    const std::string clientHello =
        textOf<Transcript>("01 000039 0303" + kRandom + "00 0002 1301 01 00 000e 1234 0002 0102 0029 0004 0000 0000");
    // 0x1234 is 4660 in decimal: in a ClientHello the code is shown beside the name, even for an
    // extension that has none. Both lists of the pre-shared key are empty, so only their headings
    // appear.
    EXPECT_THAT(clientHello,
                EndsWith("  unknown 4660\n   0102\n  pre_shared_key 41\n   identity_list:\n   binder_list:\n"));

    // Four extensions fill the 0x14 bytes: server_name without content, server_name with a stray
    // byte, a cookie and an unknown code.
    const std::string encrypted =
        textOf<Transcript>("08 000016 0014 0000 0000 0000 0001 aa 002c 0002 0000 9a9a 0001 ee");
    // The server's server_name answer is valid only when empty, hence one of each verdict. The
    // unknown code is shown without its number here, unlike in the ClientHello.
    EXPECT_THAT(encrypted, EndsWith("  Extension Count: 4\n  server_name\n   Valid\n  server_name\n   Invalid\n"
                                    "  cookie\n   0000\n  unknown\n   EE\n"));
}

TEST(Tls13Codecs, ShowATranscriptOfOddMessages) {
    // A message type without a known meaning adds no text and raises no error.
    EXPECT_EQ(textOf<Transcript>("fe 000000"), "");
    EXPECT_THAT(textOf<Transcript>("00 000000"), HasSubstr("\n <hello_request>\n   msg_type\n"));
    std::string updates;
    // Each update is a whole message: type 0x18, a length of 1 and one byte of content.
    for (int i = 0; i < 150; ++i) updates += "18 000001 00";
    // The text stops at 100 messages, so the last 50 of the 150 leave no trace in it.
    EXPECT_EQ(occurrences(textOf<Transcript>(updates), "<key_update>"), 100u);
    // A known type with a broken body does throw: the certificate list claims 5 bytes, but the
    // message ends right after that length.
    EXPECT_THROW(textOf<Transcript>("0b 000004 00 000005"), zelsslDissectorException);
}

}  // namespace
}  // namespace zel::test
