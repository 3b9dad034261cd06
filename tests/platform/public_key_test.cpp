/*
 * Checks signatures, bare RSA operations and key agreement against a peer written directly on
 * libcrypto. One side of an exchange is the project's code and the other is peerVerifies or
 * expectAgreement, so an error shared by both directions of the project's code would still show.
 * Further tests feed wrong methods, malformed points and unsuitable groups, and expect a defined
 * error code or a plain false. Some end by checking that libcrypto's error queue is empty, because
 * a leftover entry could be taken for the failure of a later call.
 */
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>
#include <thread>

#include "platform/asn1/der.h"
#include "platform/crypto/crypto_library.h"
#include "platform/crypto/key_agreement.h"
#include "platform/crypto/libcrypto.h"
#include "platform/helpers.h"
#include "support/pki.h"

// These operations are randomised, so their check is a peer that uses libcrypto in the plain way.
namespace zel::test {
namespace {

using enum HashAlgorithm;

const ZELKRYCompositeAlgorithmFactory& factory() {
    return defaultAlgorithmFactory();
}

bool peerVerifies(const Certificate& certificate, SignatureMethod method, ByteView data, ByteView signature) {
    // d2i_PUBKEY moves the pointer it is given, hence the separate variable.
    const uint8_t* next = certificate.subjectPublicKeyInfo().data();
    const OwnedKey key(d2i_PUBKEY(nullptr, &next, static_cast<long>(certificate.subjectPublicKeyInfo().size())));
    const Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    // Belongs to the digest context, which frees it, so it must not get an owner of its own.
    EVP_PKEY_CTX* options = nullptr;
    EVP_DigestVerifyInit_ex(context.get(), &options, hashName(method.hash), nullptr, nullptr, key.get(), nullptr);
    // RSA keys use PKCS#1 v1.5 padding unless told otherwise. For PSS the peer insists on a salt
    // as long as the digest.
    if (method.kind == SignatureKind::RsaPss) {
        EVP_PKEY_CTX_set_rsa_padding(options, RSA_PKCS1_PSS_PADDING);
        EVP_PKEY_CTX_set_rsa_pss_saltlen(options, static_cast<int>(digestSize(method.hash)));
    }
    // A wrong signature gives 0 and some errors give a negative number, so only 1 counts as
    // success.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

TEST(Signatures, EachMethodWorksWithItsKeysAndNoOther) {
    // Key, expected size and method. For P521 the size that bits() must report is 512. The methods
    // are pairwise different, which the inner loop below relies on.
    const std::tuple<KeyKind, unsigned, SignatureMethod> kCases[] = {
        {KeyKind::Rsa2048, 2048, {SignatureKind::RsaPkcs1, Md5}},
        {KeyKind::Rsa2048, 2048, {SignatureKind::RsaPkcs1, Md5Sha1}},
        {KeyKind::Rsa2048, 2048, {SignatureKind::RsaPkcs1, Sha256}},
        {KeyKind::Rsa2048, 2048, {SignatureKind::RsaPss, Sha512}},
        {KeyKind::RsaPss2048, 2048, {SignatureKind::RsaPss, Sha256}},
        {KeyKind::Dsa1024, 1024, {SignatureKind::Dsa, Sha1}},
        {KeyKind::Dsa2048, 2048, {SignatureKind::Dsa, Sha384}},
        {KeyKind::P256, 256, {SignatureKind::Ecdsa, Sha512}},
        {KeyKind::P384, 384, {SignatureKind::Ecdsa, Sha224}},
        {KeyKind::P521, 512, {SignatureKind::Ecdsa, Sha256}},
    };
    const ByteView data = asBytes("to be signed");
    for (const auto& [kind, bits, method] : kCases) {
        SCOPED_TRACE(concat(kind, ' ', hashName(method.hash)));
        const CertificatePtr certificate = sharedIdentity(kind).parsed();
        const PublicKey& publicKey = *certificate->publicKey();
        const PrivateKeyPtr key = sharedIdentity(kind).key();
        EXPECT_EQ(publicKey.bits(), bits);
        EXPECT_EQ(key->bits(), bits);
        EXPECT_TRUE(key->matches(publicKey));
        // The root has a key of its own, so it serves as the one that does not match.
        EXPECT_FALSE(key->matches(*sharedRoot().parsed()->publicKey()));

        const Bytes signature = key->sign(method, data);
        EXPECT_TRUE(peerVerifies(*certificate, method, data, signature));
        EXPECT_FALSE(publicKey.verify(method, data.subspan(1), signature));
        EXPECT_FALSE(publicKey.verify(method, data, ByteView(signature).subspan(1)));
        EXPECT_FALSE(publicKey.verify(method, data, {}));
        // Tries every method of the table on this signature. A method for another type of key must
        // give false and not throw: a P256 key asked about RsaPss, for example.
        for (const auto& [otherKind, otherBits, other] : kCases) {
            EXPECT_EQ(publicKey.verify(other, data, signature), other == method);
        }
    }
    // Signing, unlike verifying, throws when the method does not suit the key.
    const auto misuse = [&] { sharedIdentity(KeyKind::P256).key()->sign({SignatureKind::RsaPss, Sha256}, data); };
    EXPECT_EQ(errorOf(misuse), PlatformError::CryptoFailed);
    // The queue belongs to the thread and outlives the call, so the failures above must have
    // cleared it.
    EXPECT_EQ(ERR_peek_error(), 0U);
}

// A randomised signature starts with a zero byte once in 256; libcrypto alone would take it without that byte.
TEST(Signatures, AnRsaSignatureHasTheLengthOfItsModulus) {
    const SignatureMethod method{SignatureKind::RsaPss, Sha256};
    const ByteView data = asBytes("to be signed");
    const PrivateKeyPtr key = sharedIdentity(KeyKind::RsaPss2048).key();
    Bytes signature;
    // The random salt makes each signature different, so the loop ends after about 256 attempts on
    // average.
    do {
        signature = key->sign(method, data);
    } while (signature[0] != 0);
    const PublicKey& publicKey = *sharedIdentity(KeyKind::RsaPss2048).parsed()->publicKey();
    EXPECT_TRUE(publicKey.verify(method, data, signature));
    // Without the zero octet the number is the same, but the signature is one octet shorter than
    // the modulus and must be refused.
    EXPECT_FALSE(publicKey.verify(method, data, ByteView(signature).subspan(1)));
}

TEST(Signatures, OneKeyServesManyThreads) {
    const std::pair<KeyKind, std::array<SignatureKind, 2>> kCases[] = {
        {KeyKind::Rsa2048, {SignatureKind::RsaPkcs1, SignatureKind::RsaPss}},
        {KeyKind::P256, {SignatureKind::Ecdsa, SignatureKind::Ecdsa}},
    };
    for (const auto& [kind, kinds] : kCases) {
        const PrivateKeyPtr key = sharedIdentity(kind).key();
        const PublicKeyPtr publicKey = sharedIdentity(kind).parsed()->publicKey();
        // Declared after the keys, so it is destroyed first: each jthread joins there, before the
        // keys that its thread uses are released.
        std::vector<std::jthread> threads;
        for (uint8_t id = 0; id < 4; ++id) {
            // The id is captured by value because the loop variable changes while the threads run.
            // Even and odd ids pick different entries, so for RSA both paddings run on one key at
            // the same time.
            threads.emplace_back([&, id] {
                const SignatureMethod method{kinds[id % 2], Sha256};
                for (uint8_t i = 0; i < 20; ++i) {
                    EXPECT_TRUE(publicKey->verify(method, Bytes{id, i}, key->sign(method, Bytes{id, i})));
                    EXPECT_TRUE(key->matches(*publicKey));
                }
            });
        }
    }
}

/// The subjectPublicKeyInfo of `certificate` with another value in its BIT STRING.
Bytes withKeyValue(const Certificate& certificate, ByteView value) {
    // A BIT STRING starts with the number of unused bits, here none.
    Bytes bits = {0};
    append(bits, value);
    der::Writer writer;
    writer.nest(der::kSequence, [&] {
        // Copies the first element, the algorithm with its curve, unchanged, so that nothing but
        // the key value differs.
        writer.writeEncoded(der::Reader::open(certificate.subjectPublicKeyInfo()).read().encoding);
        writer.write(der::kBitString, bits);
    });
    return writer.bytes();
}

TEST(Signatures, AnEcKeyDecodesInEitherFormAndOnlyOnItsCurve) {
    const ByteView data = asBytes("to be signed");
    const SignatureMethod method{SignatureKind::Ecdsa, Sha256};
    for (const KeyKind kind : {KeyKind::P256, KeyKind::P384, KeyKind::P521}) {
        SCOPED_TRACE(concat(kind));
        const Certificate& certificate = *sharedIdentity(kind).parsed();
        const Bytes signature = sharedIdentity(kind).key()->sign(method, data);
        const ByteView point = certificate.subjectPublicKey();
        // An uncompressed point is 04, X and Y. For P256 it has 65 octets, and 65 / 2 = 32 is the
        // length of one coordinate.
        const size_t size = point.size() / 2;
        // The compressed form keeps X and the parity of Y: 02 for an even Y, 03 for an odd one.
        Bytes compressed = {static_cast<uint8_t>(2 + (point.back() & 1))};
        append(compressed, point.subspan(1, size));
        Bytes offTheCurve = toBytes(point);
        // For a given X, no Y other than the two solutions y and p - y lies on the curve, so
        // flipping the lowest bit leaves it.
        offTheCurve.back() ^= 1;

        for (const ByteView form : {point, ByteView(compressed)}) {
            const PublicKeyPtr key = PublicKey::fromSubjectPublicKeyInfo(factory(), withKeyValue(certificate, form));
            EXPECT_EQ(key->bits(), certificate.keyBits());
            EXPECT_TRUE(key->verify(method, data, signature));
        }
        // Keys of one curve are made alike, and must not share their points.
        const PublicKeyPtr other = makeRoot({.key = kind}).parsed()->publicKey();
        EXPECT_FALSE(other->verify(method, data, signature));
        EXPECT_TRUE(certificate.publicKey()->verify(method, data, signature));
        // A point off the curve, the form octet alone, a point that lacks its last octet, and no
        // value at all.
        for (const ByteView bad : {ByteView(offTheCurve), point.first(1), point.first(point.size() - 1), ByteView()}) {
            const auto decode = [&] { PublicKey::fromSubjectPublicKeyInfo(factory(), withKeyValue(certificate, bad)); };
            EXPECT_EQ(errorOf(decode), PlatformError::CryptoFailed) << toHex(bad);
        }
    }
    EXPECT_EQ(ERR_peek_error(), 0U);
}

TEST(Rsa, PaddedAndBareOperationsOnAnExportKey) {
    const auto [generated, key] = generateRsaKeyPair(factory(), 512);
    const auto [modulus, exponent] = generated->rsaNumbers();
    // Rebuilt from its two numbers, so the operations below also test that way of making a key.
    const PublicKeyPtr publicKey = PublicKey::fromRsaNumbers(factory(), modulus, exponent);

    const Bytes secret(48, 's');
    const Bytes ciphertext = publicKey->rsaEncrypt(secret);
    EXPECT_EQ(toBytes(key->rsaDecrypt(ciphertext)), secret);
    const SecretBytes block = key->rsaDecryptRaw(ciphertext);
    // The raw result keeps its padding: 00 02, 13 random octets, a zero and the 48 octets of the
    // secret make 64, the length of a 512-bit modulus.
    ASSERT_EQ(block.size(), 64U);
    EXPECT_EQ(readBigEndian(ByteView(block).first(2)), 2U);
    EXPECT_EQ(toBytes(ByteView(block).last(48)), secret);
    // The padding is already in the block, so the bare public operation is deterministic and gives
    // the same ciphertext again.
    EXPECT_EQ(publicKey->rsaPublicRaw(block), ciphertext);
    // RSA input must be smaller than the modulus, and the modulus itself is the first value that
    // is not.
    EXPECT_EQ(errorOf([&] { key->rsaDecryptRaw(modulus); }), PlatformError::CryptoFailed);

    // MD5 and SHA-1 together give 16 + 20 = 36 octets. They are signed without a header that names
    // the hash, so recovery returns exactly these octets.
    const Bytes hashes(36, 'h');
    EXPECT_EQ(publicKey->rsaRecover(key->signDigest({SignatureKind::RsaPkcs1, Md5Sha1}, hashes)), hashes);
    EXPECT_EQ(errorOf([&] { publicKey->rsaRecover(ciphertext); }), PlatformError::CryptoFailed);
    EXPECT_EQ(errorOf([&] { PublicKey::fromRsaNumbers(factory(), {}, exponent); }), PlatformError::CryptoFailed);
}

// The peer makes its own key in the same group, each side computes the secret from the other's
// public value, and the two results must be equal. The function returns void because ASSERT macros
// need that.
void expectAgreement(const EphemeralKey& ours, const char* algorithm, const char* group) {
    const OwnedKeyContext generator = newKeyContext(nullptr, algorithm);
    EVP_PKEY* raw = nullptr;
    EVP_PKEY_keygen_init(generator.get());
    EVP_PKEY_CTX_set_group_name(generator.get(), group);
    ASSERT_EQ(EVP_PKEY_generate(generator.get(), &raw), 1);
    const OwnedKey theirs(raw), oursAsSeen(EVP_PKEY_new());
    // An encoded public value says nothing about its group, so the empty key first takes the
    // parameters from the peer's key.
    EVP_PKEY_copy_parameters(oursAsSeen.get(), raw);
    ASSERT_EQ(EVP_PKEY_set1_encoded_public_key(oursAsSeen.get(), ours.publicValue().data(), ours.publicValue().size()),
              1);

    const OwnedKeyContext exchange(EVP_PKEY_CTX_new(raw, nullptr));
    Bytes value(512), secret(512);
    size_t valueSize = 0, secretSize = secret.size();
    EVP_PKEY_get_octet_string_param(raw, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, value.data(), value.size(), &valueSize);
    EVP_PKEY_derive_init(exchange.get());
    // Keeps leading zeros, so that the secret is as long as the prime. Without it the peer's
    // result would now and then be shorter than ours.
    if (EVP_PKEY_is_a(raw, "DH")) EVP_PKEY_CTX_set_dh_pad(exchange.get(), 1);
    EVP_PKEY_derive_set_peer(exchange.get(), oursAsSeen.get());
    ASSERT_EQ(EVP_PKEY_derive(exchange.get(), secret.data(), &secretSize), 1);
    EXPECT_EQ(toHex(ours.agree({value.data(), valueSize})), toHex({secret.data(), secretSize})) << group;
}

void expectRefused(const EphemeralKey& key, std::initializer_list<Bytes> values) {
    for (const Bytes& value : values) {
        EXPECT_EQ(errorOf([&] { key.agree(value); }), PlatformError::BadPeerValue) << toHex(value);
    }
}

TEST(KeyAgreement, CurvesAgreeWithAPeerAndRefuseBadValues) {
    for (const Curve curve : {Curve::Secp256r1, Curve::Secp384r1, Curve::Secp521r1, Curve::X25519, Curve::X448}) {
        const auto key = EphemeralKey::generate(factory(), curve);
        // Relies on the order of the enumerators: the curves with points come before X25519.
        const bool hasPoints = curve < Curve::X25519;
        expectAgreement(*key, hasPoints ? "EC" : curveName(curve), curveName(curve));

        const Bytes good = toBytes(EphemeralKey::generate(factory(), curve)->publicValue());
        EXPECT_NE(toHex(good), toHex(key->publicValue())) << "two keys from one draw";
        Bytes longer = good;
        longer.push_back(0);
        // Nothing, a single zero, one octet too many, one too few, and the right length filled
        // with zeros.
        expectRefused(*key, {{}, {0}, longer, Bytes(good.begin(), good.end() - 1), Bytes(good.size())});
        if (!hasPoints) continue;
        // Taking size / 2 + 1 octets leaves the form octet and X: 33 of 65 for P-256.
        Bytes offCurve = good, hybrid = good, compressed(good.begin(), good.begin() + good.size() / 2 + 1);
        offCurve.back() ^= 1;
        // Hybrid and compressed forms describe the same good point as before, but key agreement
        // accepts the uncompressed form alone. A certificate's key, by contrast, may be
        // compressed.
        hybrid.front() = 6 | (good.back() & 1);
        compressed.front() = 2 | (good.back() & 1);
        expectRefused(*key, {offCurve, hybrid, compressed});
    }
}

TEST(KeyAgreement, FiniteFieldsAgreeWithAPeerAndRefuseBadValues) {
    const DhParameters group = DhParameters::generate(factory(), 2048);
    const auto key = EphemeralKey::generate(factory(), group);
    expectAgreement(*key, "DH", "ffdhe2048");
    Bytes minusOne = group.p;
    // The prime is odd, so its last octet is at least 1 and no borrow is needed.
    --minusOne.back();
    // The values 0, 1 and p - 1 would confine the secret to a few known results. The prime itself
    // is out of range, and 257 octets are more than a 2048-bit prime has.
    expectRefused(*key, {{}, {0}, {1}, minusOne, group.p, Bytes(257, 1)});

    const DhParameters unnamed = DhParameters::decode(dhParameters(1024)).value();
    // Both sides are the project's own here, so the check is that the two directions agree.
    const auto first = EphemeralKey::generate(factory(), unnamed), second = EphemeralKey::generate(factory(), unnamed);
    EXPECT_EQ(first->agree(second->publicValue()), second->agree(first->publicValue()));

    // In order: no numbers, a tiny prime, an even modulus, the generators 1 and p - 1, which
    // produce at most two different values, and a modulus of 16000 bits.
    for (const DhParameters& bad : {DhParameters{},
                                    {{23}, {5}},
                                    {minusOne, {2}},
                                    {group.p, {1}},
                                    {group.p, minusOne},
                                    {Bytes(2000, 0xFF), {2}}}) {
        EXPECT_EQ(errorOf([&] { EphemeralKey::generate(factory(), bad); }), PlatformError::CryptoFailed);
    }
}

}  // namespace
}  // namespace zel::test
