/*
 * Checks the wire formats on small inputs written by hand: what decodes, what it encodes to, and
 * which error a bad input gives. Two tables drive most formats through the same decode-and-encode
 * function. The tests after them look at single rules: reading again after an incomplete message,
 * length prefixes that are too small, who owns the bytes of extensions, how much padding is added,
 * and what a ticket's MAC covers.
 */
#include <gtest/gtest.h>

#include <utility>

#include "support/hex.h"
#include "wire/recoding.h"
#include "wire/tls12/key_exchange.h"
#include "wire/tls12/next_protocol.h"
#include "wire/tls12/ticket.h"
#include "wire/tls13/messages.h"

namespace zel::test {
namespace {

using namespace zelsslProtocolDissector;
using namespace zelsslTLS13;
using enum DissectorError;

TEST(Formats, DecodeAndEncodeAgain) {
    const struct {
        // A plain function pointer, so formats of different types fit into one table.
        Bytes (*recode)(ByteView);
        const char* input;
        // A row without an output expects its input back. The last rows give one, because they
        // accept what is never written. In the ticket row the inner length 0001 comes back as
        // 0009, the true size of its fields: 1 + 4 + 1 + 2 + 1.
        const char* output = input;
    } cases[] = {
        {recode<SSLV3RecordHeader>, "18 0300 ffff"},
        {recode<TLSV13RecordHeader>, "17 ffff 0002"},
        {recode<SSLV3Alert>, "02 28"},
        {recode<SSLV3HeartBeat>, "01 0001 aa 000102030405060708090a0b0c0d0e0f"},
        {recode<SSLV2ClientHello>, "01 0301 0006 0000 0002 00000a 010080 aabb"},
        {recode<TLSV10CertificateStatus>, "01 000002 3000"},
        {recode<TLSV10CertificateStatus>, "02 000001 aa 000000"},
        {recode<SSLV3Extension_TCA>, "00 02 0001 41 01 0002 aabb"},
        {recode<SSLV3Extension_NPN>, "02 6832 00"},
        {recode<SSLV3Extension_PADDING>, "000000"},
        {recode<SSLV3HelloExtensions>, "0008 0017 0000 ff01 0000"},
        {recode<SSLV3Extension_SNI>, "0004 01 0001 61"},
        {recode<TLSV13Extension_OIDFilters>, "0006 03 551d25 0000"},
        {recode<TLSV13Extension_EarlyDataIndication>, ""},
        {recode<TLSV13Extension_EarlyDataIndication>, "00004000"},
        {recode<TLSV13Extension_TicketRequest>, "02"},
        {recode<TLSV13PQCCertificateVerify>, "fe00 0001 aa 0403 0000"},
        // What is tolerated does not come back.
        {recode<SSLV3HelloExtensions>, "0000", ""},
        {recode<TLSV13HelloExtensions>, "", "0000"},
        {recode<SSLV3Extension_EPOINTS>, "01 00 ff", "01 00"},
        {recode<SSLV3Extension_ALPN>, "ffff", "0000"},
        {recode<SSLV3Extension_CSR>, "", "01 0000 0000"},
        {recode<SSLV3Extension_CSRV2>, "0007 01 0004 0000 0000", "0007 02 0004 0000 0000"},
        {recode<zelNewSessionTicket>, "0000003c 0001 00 00000001 00 0000 00", "0000003c 0009 00 00000001 00 0000 00"},
    };
    // The input is printed on failure, since the rows have no names.
    for (const auto& test : cases) EXPECT_EQ(test.recode(fromHex(test.input)), fromHex(test.output)) << test.input;
}

TEST(Formats, TellIncompleteInputFromMalformedInput) {
    // NeedMore means that more bytes could complete the input, as in a handshake header claiming
    // ffffff bytes with one present. ShortField means that a field runs past an end already fixed,
    // as in a suite list of length 3: one suite fits, half of the next is left, and the byte after
    // the list must not be borrowed. Malformed means that a value is wrong whatever follows.
    const struct {
        Bytes (*recode)(ByteView);
        const char* input;
        DissectorError error;
    } cases[] = {
        {recode<SSLV3RecordHeader>, "16 0303 00", NeedMore},
        {recode<SSLV3RecordHeader>, "19 0301 0000", Malformed},
        {recode<SSLV3RecordHeader>, "17 0200 0000", Malformed},
        {recode<TLSV13RecordHeader>, "18 0303 0000", Malformed},
        {recode<SSLV3Handshake>, "01 0000", NeedMore},
        {recode<SSLV3Handshake>, "01 ffffff aa", NeedMore},
        {recode<SSLV3ChangeCipherSpec>, "02", Malformed},
        {recode<SSLV3ChangeCipherSpec>, "01 00", Malformed},
        {recode<SSLV3Alert>, "03 28", Malformed},
        {recode<SSLV3Alert>, "01 00 00", Malformed},
        {recode<SSLV3HeartBeat>, "01 4000 000102030405060708090a0b0c0d0e0f", ShortField},
        {recode<SSLV3HeartBeat>, "01 0000 000102030405060708090a0b0c0d0e", Malformed},
        {recode<SSLV3CipherSuites>, "0003 1301 13 02", ShortField},
        {recode<SSLV2ClientHello>, "01 0301 0004 0000 0000 00000a 01 0080", ShortField},
        // An element ends with its list, whatever follows that.
        {recode<SSLV3Certificate>, "000005 000003 aabb cc", ShortField},
        {recode<SSLV3HelloExtensions>, "0005 000a 0002 00 00", ShortField},
        {recode<TLSV10CertificateStatus>, "03", Malformed},
        {recode<zelNewSessionTicket::myticket>, "00 00000002 00 0000 00", Malformed},
        {recode<SSLV3Extension_ALPN>, "0000 00", ShortField},
        // A vector whose length runs past the extension's data, however short that is.
        {recode<SSLV3Extension_SNI>, "", ShortField},
        {recode<SSLV3Extension_CSR>, "01 0005 00", ShortField},
        {recode<SSLV3Extension_CSRV2>, "00", ShortField},
        {recode<SSLV3Extension_TCA>, "02 0003 41", ShortField},
        {recode<SSLV3Extension_NPN>, "02 6832 05", ShortField},
        {recode<ServerRSADHParams>, "0001 17 0005 00", ShortField},
        {recode<TLSV10Finished>, "00112233445566778899", ShortField},
        {recode<SSLV3Alert>, "02", ShortField},
        {recode<SSLV2ClientHello>, "01 03", NeedMore},
        {recode<SSLV3Extension_LTS>, "00", Malformed},
        {recode<SSLV3Extension_PADDING>, "00 00 01", NonZeroPadding},
        {recode<SSLV3Extension_CSR>, "02 0000 0000", Malformed},
        {recode<SSLV3Extension_CSRV2>, "0007 03 0004 0000 0000", Malformed},
        {recode<SSLV3Extension_TCA>, "05", Malformed},
        {recode<TLSV13Extension_TicketRequest>, "01 02", Malformed},
        {recode<TLSV13PQCCertificate>, "00 000000", ShortField},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(errorOf([&] { test.recode(fromHex(test.input)); }), test.error) << test.input;
    }
    // The bytes are a proper list with one scheme. Only the extension's type differs from the one
    // the format is for, and that alone must be refused.
    const TLSV13SingleExtension schemes{ExtensionType::SignatureAlgorithmsCert, fromHex("0002 0403")};
    EXPECT_EQ(errorOf([&] { schemes.as<TLSV13Extension_Signature_Schemes>(); }), Malformed);
}

TEST(Formats, AnIncompleteMessageCanBeDecodedAgain) {
    const Bytes input = fromHex("0e 000000 14 000003 aabb");
    zelsslData in(input);
    // Takes the first message, 4 bytes with an empty body.
    in.read<SSLV3Handshake>();
    EXPECT_EQ(errorOf([&] { in.read<SSLV3Handshake>(); }), NeedMore);
    // The failed read went back to the start of the second message, so a caller can append bytes
    // and read again.
    EXPECT_EQ(in.getOffset(), 4u);
    // Known from the header alone: 4 bytes and a body of 3, though only 2 of those are there.
    EXPECT_EQ(SSLV3Handshake::sizeOfFirst(in.remaining()), 7u);
    // A check that added the size to the offset would wrap round, since 4 + SIZE_MAX is 3, and
    // would let this pass.
    EXPECT_EQ(errorOf([&] { in.readOpaque(SIZE_MAX); }), ShortField);
}

TEST(Formats, AValueTooLongForItsPrefixIsNeverCutShort) {
    // The largest value that fits: 255 bytes and 1 for the prefix. One byte more must fail, as a
    // prefix of 0 would be written for 256.
    EXPECT_EQ(wireLength(zelsslDissector_Length1ByteVector(Bytes(255))), 256u);
    EXPECT_EQ(errorOf([] { encodeWire(zelsslDissector_Length1ByteVector(Bytes(256))); }), SizeMismatch);
    EXPECT_EQ(errorOf([] { encodeWire(SSLV3Extension_ALPN{{std::string(256, 'a')}}); }), SizeMismatch);
    // One more than the 24-bit length in a handshake header can hold.
    EXPECT_EQ(errorOf([] { encodeHandshake(TLSV13Finished{Bytes(1 << 24)}); }), SizeMismatch);
    // A TLS random has exactly 32 bytes, so this is refused when it is made and not only when it
    // is written.
    EXPECT_EQ(errorOf([] { return TLSV13Random(Bytes(31)); }), SizeMismatch);

    // Each extension fits; their block does not.
    TLSV13HelloExtensions block;
    // A cookie takes 4 bytes of header, 2 of prefix and 40000 of data, so two come to 80012, above
    // the 65535 that the block's own prefix can hold.
    block.add(TLSV13Extension_Cookie{Bytes(40000)});
    block.add(TLSV13Extension_Cookie{Bytes(40000)});
    EXPECT_EQ(errorOf([&] { encodeWire(block); }), SizeMismatch);
}

TEST(Formats, AnEmptyOrAbsentBlockLeavesNoOldExtensions) {
    for (const Bytes& input : {Bytes{}, Bytes{0, 0}}) {
        TLSV13HelloExtensions block;
        // The block already holds something, so a decoder that returned early on empty input would
        // leave it there.
        block.addEmpty(ExtensionType::PreSharedKey);
        zelsslData(input).decode(block);
        EXPECT_TRUE(block.empty());
    }
}

// Decoded extensions share one copy of their block: they must outlive the input, and a change to one must reach
// neither the others nor a copy.
TEST(Formats, DecodedExtensionsOwnTheirBytesTogether) {
    TLSV13HelloExtensions block;
    {
        Bytes input = fromHex("000f 0017 0000 002b 0003 020304 ff01 0000");
        zelsslData(input).decode(block);
        // Overwritten and then freed, so an extension that still pointed into the input would show
        // ee bytes.
        std::ranges::fill(input, 0xee);
    }
    ASSERT_EQ(block.size(), 3u);
    EXPECT_EQ(block[1].extension_data, fromHex("020304"));

    // Taken before the change below. Changing one byte has to give that extension bytes of its own
    // first, or the copy would change with it.
    const TLSV13HelloExtensions copy = block;
    block[1].extension_data.back() ^= 1;
    // This extension is empty, so nothing may be written. A span that reached into the shared
    // block would zero its neighbours.
    std::ranges::fill(std::span(block[0].extension_data), 0);
    EXPECT_EQ(block[1].extension_data, fromHex("020305"));
    EXPECT_EQ(copy[1].extension_data, fromHex("020304"));
    EXPECT_EQ(encodeWire(copy), fromHex("000f 0017 0000 002b 0003 020304 ff01 0000"));
    EXPECT_EQ(encodeWire(block), fromHex("000f 0017 0000 002b 0003 020305 ff01 0000"));

    // A view taken before a change still reads live bytes, even when nothing else holds the block.
    TLSV13HelloExtensions alone;
    zelsslData(fromHex("0007 002b 0003 020304")).decode(alone);
    // std::as_const picks the reading access, so taking the view does not itself count as a
    // change.
    const ByteView before = std::as_const(alone[0].extension_data).view();
    // Being the only holder is no reason to write in place or to free the old bytes, because the
    // view still reads them.
    alone[0].extension_data.back() ^= 1;
    EXPECT_EQ(toBytes(before), fromHex("020304"));
    EXPECT_EQ(alone[0].extension_data, fromHex("020305"));
}

// A built list writes its extensions' data side by side in blocks of its own. The bytes once written must never
// change: not when the list grows past a block, nor when it or a copy of it goes on adding, nor when it is gone.
TEST(Formats, BuiltExtensionsKeepTheirBytes) {
    TLSV13HelloExtensions built;
    built.add(TLSV13Extension_Cookie{fromHex("0102")});
    built.addEmpty(ExtensionType::PostHandshakeAuth);
    const NamedGroup groups[] = {NamedGroup::X25519, NamedGroup::Secp256r1};
    built.addFields(ExtensionType::SupportedGroups, ListView<2, NamedGroup>{groups});
    // The block's length is 0x16, or 22: 8 bytes for the cookie, 4 for the empty extension and 10
    // for the groups.
    const Bytes start = encodeWire(built);
    EXPECT_EQ(start, fromHex("0016 002c 0004 00020102 0031 0000 000a 0006 0004 001d 0017"));

    // The copy and the original have the same extensions from here on, and both go on adding. If
    // each wrote behind the last shared byte, bbbb would land on top of aaaa.
    TLSV13HelloExtensions copy = built;
    const TLSV13SingleExtension kept = built[0];
    copy.add(TLSV13Extension_Cookie{fromHex("aaaa")});
    built.add(TLSV13Extension_Cookie{fromHex("bbbb")});
    built.add(TLSV13Extension_Cookie{Bytes(1000, 0xcc)});  // Past the first block.
    // Goes in at index 1 and moves the later ones up, so the cookie with bbbb is found at 4 and
    // the large one at 5.
    built.insert(built.begin() + 1, built.make(ExtensionType::Cookie, BytesView<2>(fromHex("dddd"))));
    EXPECT_EQ(encodeWire(copy),
              fromHex("001e 002c 0004 00020102 0031 0000 000a 0006 0004 001d 0017 002c 0004 0002aaaa"));
    EXPECT_EQ(built[1].extension_data, fromHex("0002dddd"));
    EXPECT_EQ(built[4].extension_data, fromHex("0002bbbb"));
    EXPECT_EQ(built[5].extension_data.size(), 1002u);

    // Neither list refers to the first cookie any more. The single extension taken from it must
    // keep the bytes alive by itself.
    built = TLSV13HelloExtensions();
    copy.clear();
    EXPECT_EQ(kept.extension_data, fromHex("00020102"));
}

// The count sizes a decoded list, so it must stop at the first extension that runs past the end, and never read there.
TEST(Formats, ExtensionsAreCountedUpToTheFirstThatIsNotWhole) {
    // An extension counts if its 4-byte header and the data it claims are both there. In "0017
    // 0000 ff01 0002 00" the second claims 2 bytes and has 1, so the count is 1.
    const struct {
        const char* list;
        size_t count;
    } cases[] = {
        {"", 0},
        {"0017 00", 0},
        {"0017 0000", 1},
        {"0017 0000 ff01 0001 00", 2},
        {"0017 0000 ff01", 1},
        {"0017 0000 ff01 0002 00", 1},
        {"0017 ffff", 0},
    };
    for (const auto& [list, count] : cases) EXPECT_EQ(countWholeExtensions(fromHex(list)), count) << list;
}

TEST(Formats, Padding) {
    // Only sizes from 256 to 512 get padding, and its length is what is missing to 512: 256 for a
    // hello of 256, and 0 for one of 512.
    EXPECT_FALSE(SSLV3Extension_PADDING::forHello(255));
    EXPECT_EQ(SSLV3Extension_PADDING::forHello(256).value().length, 256u);
    EXPECT_EQ(SSLV3Extension_PADDING::forHello(512).value().length, 0u);
    EXPECT_FALSE(SSLV3Extension_PADDING::forHello(513));

    // The name and the padding each have a length byte. 1 + 29 + 1 is 31, so one byte of padding
    // makes 32. With 30 letters the sum is already 32, and a full 32 bytes are added, as the
    // padding is never empty.
    EXPECT_EQ(wireLength(NextProtocol{std::string(29, 'a')}), 32u);
    EXPECT_EQ(wireLength(NextProtocol{std::string(30, 'a')}), 64u);
}

TEST(Formats, ATicketsMacCoversAllButItselfAndItsKeyNameHasFifteenBytes) {
    // Different bytes in the last three fields show which of them the MAC input contains: 11 and
    // 22 are in it, 33 is not.
    zelNewSessionTicket::myticket ticket{{}, {0x11}, {0x22}, {0x33}};
    // A short name is filled up with zeros: 3 letters and 12 zeros behind the length 0f.
    ticket.setKeyName(asBytes("abc"));
    EXPECT_EQ(ticket.getMACInput(), fromHex("0f 616263000000000000000000000000 00000001 01 11 0001 22"));

    // Sixteen characters are cut to fifteen, and the name compared with is cut in the same way. A
    // difference in the last character is not seen, one in the fifteenth is.
    ticket.setKeyName(asBytes("0123456789abcdef"));
    EXPECT_TRUE(ticket.isKeyName(asBytes("0123456789abcde!")));
    EXPECT_FALSE(ticket.isKeyName(asBytes("0123456789abcd!f")));
}

}  // namespace
}  // namespace zel::test
