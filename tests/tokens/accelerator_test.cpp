/*
 * Moves TLS crypto work onto a SoftHSM token and checks it against software, both in whole
 * conversations and in single operations. The fixture replaces entries of the driver's function
 * table with wrappers that count a call and pass it on to the saved original table, so the counts
 * show which work reached the token. The counters are static and outlive a test, so each
 * measurement starts with countCalls. The base fixture puts the table back when a test ends.
 */
#include <gmock/gmock.h>

#include <atomic>

#include "platform/crypto/cipher.h"
#include "platform/crypto/key_agreement.h"
#include "platform/helpers.h"
#include "platform/pkcs11/token.h"
#include "support/suites.h"
#include "tokens/soft_token.h"

namespace zel::test {
namespace {

using Api = CK_FUNCTION_LIST;

class TokenAccelerator : public SoftTokens {
protected:
    TokenAccelerator() { makeToken("hsm"); }

    template <auto Function>
    static inline std::atomic<int> calls;

    template <auto... Functions>
    static void countCalls() {
        (countCallsOf<Functions>(), ...);
    }

    template <auto Function>
    static void countCallsOf() {
        calls<Function> = 0;
        // The lambda captures nothing because the table holds plain C function pointers, and
        // Function, a template argument, needs no capture. It forwards through original(): going
        // through driver() would call this wrapper again without end.
        driver().*Function = [](auto... arguments) -> CK_RV {
            ++calls<Function>;
            return (original().*Function)(arguments...);
        };
    }

    /// With a server that uses the token in these modes, and a client that works in software.
    static void converse(const char* suite, Protocol version, std::initializer_list<int> modes) {
        SCOPED_TRACE(suite);
        SuiteEnds ends(suite, version);
        useToken(ends.servers, "hsm");
        for (const int mode : modes) ends.servers.set(ZEL_PKCS11_ACCELERATOR_MODE, mode);
        ConnectionPair pair(ends.clients, ends.servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_TRUE(pair.exchange());
        // A TLS record holds at most 16384 bytes of plaintext, so 20000 bytes need at least two
        // records and the cipher has to carry on from one to the next.
        EXPECT_TRUE(pair.exchange(std::string(20000, 'x')));
    }

    static ZELKRYCompositeAlgorithmFactory acceleratedFactory() {
        const auto connection = ZELPKCS11Manager::connectPKCS11(ZELSSL_SOFTHSM, {});
        const Token tokens[] = {connection->openToken(connection->slots().front())};
        ZELKRYCompositeAlgorithmFactory factory;
        // The two options turned on serve the two tests that use this factory: AES-GCM records for
        // one, ephemeral EC keys for the other.
        factory.attachImpl(Token::accelerator(tokens, {.symmetricCipher = true, .publicKeyGeneration = true}));
        return factory;
    }
};

TEST_F(TokenAccelerator, EachModeMovesItsOwnWorkAndNoOther) {
    const int modes[] = {ZEL_PKCS11_SYMMETRIC_CIPHER_ON, ZEL_PKCS11_DIGEST_ON, ZEL_PKCS11_RANDOMDATAGEN_ON,
                         ZEL_PKCS11_PUBLICKEYGEN_ON, ZEL_PKCS11_DIGEST_OFF};
    for (const int mode : modes) {
        // Reset for each mode, or the calls of the previous one would count against this one.
        countCalls<&Api::C_Encrypt, &Api::C_Digest, &Api::C_GenerateRandom, &Api::C_DeriveKey>();
        converse(kEcdheSuite, Protocol::Tls12, {mode});
        // Each check works both ways: the matching mode must raise its count and the others must
        // leave it at zero. With the digest mode only C_Digest may be called; the last mode
        // matches none of the four, so all counts stay zero.
        EXPECT_EQ(calls<&Api::C_Encrypt> > 0, mode == modes[0]);
        EXPECT_EQ(calls<&Api::C_Digest> > 0, mode == modes[1]);
        EXPECT_EQ(calls<&Api::C_GenerateRandom> > 0, mode == modes[2]);
        EXPECT_EQ(calls<&Api::C_DeriveKey> > 0, mode == modes[3]);
    }
}

TEST_F(TokenAccelerator, AgreesWithSoftwareAndLeavesNoKeyBehind) {
    const std::pair<const char*, Protocol> cases[] = {
        {"TLS_AES_256_GCM_SHA384", Protocol::Tls13},
        {"TLS_CHACHA20_POLY1305_SHA256", Protocol::Tls13},
        {kEcdheSuite, Protocol::Tls12},
        {"TLS_RSA_WITH_AES_256_CBC_SHA256", Protocol::Tls12},
        {kRsaSuite, Protocol::Tls10},
        {"TLS_RSA_WITH_3DES_EDE_CBC_SHA", Protocol::Ssl3},
    };
    countCalls<&Api::C_CreateObject, &Api::C_GenerateKeyPair, &Api::C_DeriveKey, &Api::C_DestroyObject>();
    for (const auto& [suite, version] : cases) {
        converse(suite, version,
                 {ZEL_PKCS11_SYMMETRIC_CIPHER_ON, ZEL_PKCS11_DIGEST_ON, ZEL_PKCS11_RANDOMDATAGEN_ON,
                  ZEL_PKCS11_PUBLICKEYGEN_ON});
    }
    // A create or derive call makes one object and a key pair makes two, so 3 creates, 2 pairs and
    // 2 derivations need 3 + 4 + 2 = 9 destroy calls. The totals run over all the suites.
    EXPECT_EQ(calls<&Api::C_DestroyObject>,
              calls<&Api::C_CreateObject> + 2 * calls<&Api::C_GenerateKeyPair> + calls<&Api::C_DeriveKey>);
    // The module answers this way only once it has been finalized, so the last user must already
    // have shut it down.
    EXPECT_EQ(driver().C_Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED) << "something outlived the environments";
}

TEST_F(TokenAccelerator, RefusesAForgedRecordAndGoesOn) {
    const ZELKRYCompositeAlgorithmFactory factory = acceleratedFactory();
    const Bytes key(16, 1), nonce(Aead::kNonceSize, 2), header(5, 3);
    Aead software(defaultAlgorithmFactory(), AeadAlgorithm::AesGcm, CipherDirection::Encrypt, key);
    Aead sealer(factory, AeadAlgorithm::AesGcm, CipherDirection::Encrypt, key);
    Aead opener(factory, AeadAlgorithm::AesGcm, CipherDirection::Decrypt, key);
    for (const size_t size : {0, 1, 100}) {
        const Bytes message(size, 4);
        Bytes expected(size + 16), sealed(size + 16), opened(size);
        software.seal(nonce, header, message, expected.data());
        sealer.seal(nonce, header, message, sealed.data());
        EXPECT_EQ(sealed, expected);
        // The last byte belongs to the 16-byte tag, even for the empty message, whose sealed form
        // is nothing but the tag.
        sealed.back() ^= 1;
        EXPECT_FALSE(opener.open(nonce, header, sealed, opened.data()));
        // The same opener then takes the intact record, so a refusal must not spoil it for later
        // ones.
        EXPECT_TRUE(opener.open(nonce, header, expected, opened.data()));
        EXPECT_EQ(opened, message);
    }
}

TEST_F(TokenAccelerator, NeverSeesAPointOffTheCurve) {
    const ZELKRYCompositeAlgorithmFactory factory = acceleratedFactory();
    for (const Curve curve : {Curve::Secp256r1, Curve::Secp384r1, Curve::Secp521r1}) {
        countCalls<&Api::C_DeriveKey>();
        const auto ours = EphemeralKey::generate(factory, curve);
        const auto theirs = EphemeralKey::generate(defaultAlgorithmFactory(), curve);
        EXPECT_EQ(ours->agree(theirs->publicValue()), theirs->agree(ours->publicValue()));
        Bytes bad = toBytes(theirs->publicValue());
        // One flipped bit keeps the length, so a length check alone can't catch the bad value.
        bad.back() ^= 1;
        EXPECT_EQ(errorOf([&] { ours->agree(bad); }), PlatformError::BadPeerValue);
        // The one call comes from the good agreement above. The bad value has to be refused before
        // it gets to the token.
        EXPECT_EQ(calls<&Api::C_DeriveKey>, 1);
    }
}

}  // namespace
}  // namespace zel::test
