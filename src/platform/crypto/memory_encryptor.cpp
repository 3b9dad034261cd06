/*
 * Seals small secrets under a key derived once in the constructor. `encrypt` puts its random nonce
 * in front of the output, and `decrypt` takes it back from there, so a sealed value needs nothing
 * beside it but the key.
 */
#include "platform/crypto/memory_encryptor.h"

#include "platform/crypto/cipher.h"

// The output is a random nonce, the AES-256-GCM ciphertext and the tag.
namespace zel {

ZELMemoryEncryptor::ZELMemoryEncryptor(ByteView keyMaterial, const ZELKRYCompositeAlgorithmFactory& factory)
    : factory_(factory),
      key_(hkdfExtract(factory, HashAlgorithm::Sha256, asBytes("zelssl memory encryptor"), keyMaterial)) {}

Bytes ZELMemoryEncryptor::encrypt(ByteView plaintext) const {
    Aead aead(factory_, AeadAlgorithm::AesGcm, CipherDirection::Encrypt, key_);
    Bytes sealed(Aead::kNonceSize + plaintext.size() + aead.tagSize());
    const MutableByteView nonce(sealed.data(), Aead::kNonceSize);
    factory_.randomBytes(nonce);
    aead.seal(nonce, {}, plaintext, sealed.data() + nonce.size());
    return sealed;
}

std::optional<SecretBytes> ZELMemoryEncryptor::decrypt(ByteView sealed) const {
    Aead aead(factory_, AeadAlgorithm::AesGcm, CipherDirection::Decrypt, key_);
    // Must precede the subtraction below, which would wrap around for shorter input. Exactly nonce
    // plus tag passes: that is a sealed empty plaintext.
    if (sealed.size() < Aead::kNonceSize + aead.tagSize()) return std::nullopt;
    SecretBytes plaintext(sealed.size() - Aead::kNonceSize - aead.tagSize());
    if (!aead.open(sealed.first(Aead::kNonceSize), {}, sealed.subspan(Aead::kNonceSize), plaintext.data())) {
        return std::nullopt;
    }
    return plaintext;
}

}  // namespace zel
