/*
 * Checks the cryptography behind a factory: hashes and ciphers against published answers, key
 * agreement and random bytes by comparing two results of their own. The checks run in order and
 * stop at the first that fails.
 */
#include "platform/base/text.h"
#include "platform/crypto/cipher.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/key_agreement.h"

namespace zel {
namespace {

bool is(ByteView bytes, std::string_view hex) {
    return equalsIgnoreCase(toHex(bytes), hex);
}

// FIPS 180-4 examples; RFC 4231, test case 2.
bool hashesWork(const ZELKRYCompositeAlgorithmFactory& factory) {
    return is(digestData(factory, HashAlgorithm::Sha1, asBytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d") &&
           is(digestData(factory, HashAlgorithm::Sha384, asBytes("abc")),
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7") &&
           is(hmacData(factory, HashAlgorithm::Sha256, asBytes("Jefe"), asBytes("what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// Test case 2 of McGrew and Viega's GCM paper, and the hash subkey that it lists.
bool ciphersWork(const ZELKRYCompositeAlgorithmFactory& factory) {
    // One buffer serves as key for both ciphers, and as nonce and plaintext for GCM.
    const Bytes zeros(16);
    Bytes block(16);
    Cipher(factory, CipherAlgorithm::AesCbc, CipherDirection::Encrypt, zeros).process(block);
    // Room for 16 bytes of ciphertext and the 16-byte tag after them.
    Bytes sealed(32);
    Aead(factory, AeadAlgorithm::AesGcm, CipherDirection::Encrypt, zeros)
        .seal(ByteView(zeros).first(Aead::kNonceSize), {}, zeros, sealed.data());
    return is(block, "66e94bd4ef8a2c3b884cfa59ca342b2e") &&
           is(sealed, "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf");
}

// Fresh keys have no published answer, so both sides must reach the same secret. The public values
// must differ, since two equal keys would agree trivially.
bool keyAgreementWorks(const ZELKRYCompositeAlgorithmFactory& factory) {
    const auto first = EphemeralKey::generate(factory, Curve::Secp256r1);
    const auto second = EphemeralKey::generate(factory, Curve::Secp256r1);
    return !sameBytes(first->publicValue(), second->publicValue()) &&
           first->agree(second->publicValue()) == second->agree(first->publicValue());
}

}  // namespace

bool ZELKRYCompositeAlgorithmFactory::selfTest() const {
    // Two honest draws of 16 bytes are equal with a chance of 1 in 2^128.
    return hashesWork(*this) && ciphersWork(*this) && keyAgreementWorks(*this) && randomBytes(16) != randomBytes(16);
}

}  // namespace zel
