/*
 * Checks the message formats against captured handshakes of TLS 1.0, 1.2 and 1.3. Each test splits
 * a transcript into message bodies with bodiesOf, then picks them by position, so the indices are
 * the order in which the messages were sent. The helpers build on one another: a body goes through
 * expectExact, with its extension block marked as optional where it has one, and the extensions
 * that come back are looked up by type and put through expectExact in turn.
 */
#include <gtest/gtest.h>

#include <set>

#include "captures.h"
#include "support/hex.h"
#include "wire/tls12/key_exchange.h"
#include "wire/tls12/ticket.h"
#include "wire/tls13/messages.h"

namespace zel::test {
namespace {

using namespace zelsslProtocolDissector;
using namespace zelsslTLS13;

// The message carries the parameters and the signature over them one after the other. Joined in
// one format, they can be tested as a whole body.
struct SignedEcdhParams {
    ServerECDHParams params;
    TLSV12DigitallySignedStruct signature;
    ZEL_FIELDS(params, signature)
};

/// The bytes decode and encode back to themselves, and no shorter run of them decodes, except at the lengths
/// where something optional starts.
template <class Format>
Format expectExact(ByteView bytes, const std::set<size_t>& optionalAt = {}) {
    const auto format = decodeWire<Format>(bytes);
    EXPECT_EQ(encodeWire(format), toBytes(bytes));
    for (size_t length = 0; length < bytes.size(); ++length) {
        // Such a cut is skipped, not expected to decode, so the test says nothing about it either
        // way.
        if (optionalAt.contains(length)) continue;
        // A buffer of its own lets a sanitizer see a read past the cut.
        EXPECT_THROW(decodeWire<Format>(toBytes(bytes.first(length))), zelsslDissectorException) << "cut at " << length;
    }
    return format;
}

template <class Message>
SSLV3ExtensionList expectExactWithExtensions(ByteView body) {
    // The extension block comes last, so it starts at the body's size less its own encoded size.
    // In a body of 200 bytes with a block of 60, a cut at 140 leaves a whole message without
    // extensions.
    const size_t blockStart = body.size() - wireLength(decodeWire<Message>(body).extensions);
    return expectExact<Message>(body, {blockStart}).extensions;
}

template <class... Bodies>
void expectExactBodies(const SSLV3ExtensionList& extensions) {
    // Run once for each type in the pack. A failed ASSERT returns from the lambda alone, so the
    // remaining types are still checked.
    const auto expectBody = [&]<class Body>() {
        const auto* extension = extensions.find(Body::kType);
        ASSERT_NE(extension, nullptr) << "extension " << toWire(Body::kType);
        // These two may decode even when the data is too short for a list, so the cuts at 0, 1 and
        // 2 bytes are left out for them.
        const bool shortIsEmpty = Body::kType == ExtensionType::Alpn || Body::kType == ExtensionType::StatusRequest;
        expectExact<Body>(extension->extension_data, shortIsEmpty ? std::set<size_t>{0, 1, 2} : std::set<size_t>{});
    };
    (expectBody.template operator()<Bodies>(), ...);
}

/// The message bodies of a capture, whose framing has proved exact.
std::vector<Bytes> bodiesOf(std::string_view capture) {
    const Bytes transcript = fromHex(capture);
    const auto messages = decodeWire<SSLV3HandshakeDissector>(transcript);
    EXPECT_EQ(encodeWire(messages), transcript);
    std::vector<Bytes> bodies;
    for (const auto& message : messages) {
        // Encoded again with its header, so the cuts fall in the type and length as well as in the
        // body.
        expectExact<SSLV3Handshake>(encodeWire(message));
        bodies.push_back(toBytes(message.body));
    }
    return bodies;
}

TEST(CapturedMessages, Tls12Handshake) {
    const auto bodies = bodiesOf(kOpensslTls12);
    // The indices below rely on this count, so a wrong one ends the test before any access.
    ASSERT_EQ(bodies.size(), 12u);

    const auto offers = expectExactWithExtensions<SSLV3ClientHello>(bodies[0]);
    expectExactBodies<SSLV3Extension_SNI, SSLV3Extension_ALPN, SSLV3Extension_ECURVES, SSLV3Extension_EPOINTS,
                      SSLV3Extension_SA, SSLV3Extension_CSR, SSLV3Extension_ST, SSLV3Extension_EMS>(offers);
    EXPECT_EQ(offers.find(ExtensionType::ServerName)->as<SSLV3Extension_SNI>().server_name_list.at(0).host_name,
              "capture.test");
    EXPECT_EQ(offers.find(ExtensionType::Alpn)->as<SSLV3Extension_ALPN>().names,
              (std::vector<std::string>{"h2", "http/1.1"}));

    expectExactWithExtensions<SSLV3ServerHello>(bodies[1]);
    // Position 2 is the server's certificate and 6 the client's.
    for (const size_t certificate : {2, 6})
        EXPECT_EQ(expectExact<SSLV3Certificate>(bodies[certificate]).certificate_list.size(), 1u);
    EXPECT_EQ(expectExact<SignedEcdhParams>(bodies[3]).params.namedcurve, NamedGroup::Secp384r1);
    expectExact<ECPoint>(bodies[7]);
    expectExact<TLSV12CertificateVerify>(bodies[8]);
    // The client's comes first, at 9. The server sends its ticket, at 10, before its own at 11.
    for (const size_t finished : {9, 11}) expectExact<TLSV10Finished>(bodies[finished]);
    EXPECT_EQ(expectExact<TLSV10NewSessionTicket>(bodies[10]).ticket_lifetime_hint, 7200u);
}

TEST(CapturedMessages, Tls10HandshakeWithRsaKeyExchange) {
    const auto bodies = bodiesOf(kOpensslTls10);
    // Two fewer than in the TLS 1.2 capture. With RSA key exchange the server sends no key
    // exchange message, so the client's certificate moves up to position 5.
    ASSERT_EQ(bodies.size(), 10u);

    const auto offers = expectExactWithExtensions<SSLV3ClientHello>(bodies[0]);
    expectExactBodies<SSLV3Extension_SNI, SSLV3Extension_ETM, SSLV3Extension_EMS>(offers);
    expectExactBodies<SSLV3Extension_ETM, SSLV3Extension_EMS>(expectExactWithExtensions<SSLV3ServerHello>(bodies[1]));
    for (const size_t certificate : {2, 5})
        EXPECT_EQ(expectExact<SSLV3Certificate>(bodies[certificate]).certificate_list.size(), 1u);
    // The secret is encrypted to the server's RSA key, so its size is that of the modulus: 128
    // bytes for 1024 bits.
    EXPECT_EQ(expectExact<zelsslDissector_Length2ByteVector>(bodies[6]).size(), 128u) << "encrypted pre-master secret";
    EXPECT_EQ(expectExact<SSLV3CertificateVerify>(bodies[7]).signature.size(), 128u);
    for (const size_t finished : {8, 9}) expectExact<TLSV10Finished>(bodies[finished]);
}

TEST(CapturedMessages, Tls13HandshakeWithRetry) {
    const auto bodies = bodiesOf(kGnutlsTls13);
    ASSERT_EQ(bodies.size(), 12u);

    expectExactBodies<TLSV13Extension_SupportedVersions_ClientHello, TLSV13Extension_KeyShare_ClientHello,
                      TLSV13Extension_Supported_Groups, TLSV13Extension_Signature_Schemes,
                      TLSV13Extension_PSKKeyExchangeMode>(expectExactWithExtensions<TLSV13ClientHello>(bodies[0]));
    // The key share extension has one type number but a different body in each message. A retry
    // names only a group, while the ServerHello at position 3 carries a key.
    expectExactBodies<TLSV13Extension_SupportedVersions_ServerHello, TLSV13Extension_KeyShare_HelloRetryRequest>(
        expectExactWithExtensions<TLSV13ServerHello>(bodies[1]));
    expectExactBodies<TLSV13Extension_KeyShare_ServerHello>(expectExactWithExtensions<TLSV13ServerHello>(bodies[3]));
    // TLS 1.3 sends a retry as a ServerHello with a fixed random value, so both decode as the same
    // format and only the content tells them apart.
    EXPECT_TRUE(decodeWire<TLSV13ServerHello>(bodies[1]).isHelloRetryRequest());
    EXPECT_FALSE(decodeWire<TLSV13ServerHello>(bodies[3]).isHelloRetryRequest());

    expectExactWithExtensions<TLSV13EncryptedExtensions>(bodies[4]);
    expectExactBodies<TLSV13Extension_Signature_Schemes, TLSV13Extension_CertificateAuthorities>(
        expectExactWithExtensions<TLSV13CertificateRequest>(bodies[5]));
    EXPECT_EQ(expectExact<TLSV13Certificate>(bodies[6]).certificate_list.size(), 1u);
    expectExact<TLSV13CertificateVerify>(bodies[7]);
    // The message has no length of its own: whatever is in the body is the data. A shorter cut
    // would decode as well, so expectExact does not fit here.
    EXPECT_EQ(decodeWire<TLSV13Finished>(bodies[8]).verify_data, bodies[8]);
}

TEST(CapturedMessages, Tls13Resumption) {
    const auto bodies = bodiesOf(kOpensslTls13Resumed);
    // Far fewer than in a full handshake, since a resumed one sends no certificates.
    ASSERT_EQ(bodies.size(), 7u);

    expectExactBodies<TLSV13Extension_PreSharedKey_ClientHello, TLSV13Extension_PostHandshakeAuth>(
        expectExactWithExtensions<TLSV13ClientHello>(bodies[0]));
    expectExactBodies<TLSV13Extension_PreSharedKey_ServerHello>(
        expectExactWithExtensions<TLSV13ServerHello>(bodies[1]));
    expectExactWithExtensions<TLSV13NewSessionTicket>(bodies[5]);
    // This value asks the peer to change its sending keys too.
    EXPECT_EQ(expectExact<TLSV13KeyUpdate>(bodies[6]).request_update, KeyUpdateRequest::Requested);
}

}  // namespace
}  // namespace zel::test
