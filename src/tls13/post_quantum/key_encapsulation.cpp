/*
 * Holds one side's ML-KEM results and encrypts data under keys derived from the shared secret. The
 * client generates a key pair, the server encapsulates to its public key, and the client
 * decapsulates the ciphertext, which gives both the same secret. `makeHandshakeSecrets` turns that
 * into one secret for each direction, and must run before `encrypt` and `decrypt`, which take
 * their AES keys from there.
 */
#include "tls13/post_quantum/key_encapsulation.h"

#include "common/exception.h"
#include "common/trace.h"
#include "platform/crypto/cipher.h"

namespace zel {
namespace {

constexpr size_t kAesKeySize = 32;
constexpr std::string_view kAdditionalData = "zelssl key share";

ByteView whenMade(ByteView value) {
    // An empty buffer stands for a step that has not run yet.
    if (value.empty()) throw ZELSSLException(Error::InvalidState, "bad sequence of calls");
    return value;
}

Aead cipherFor(const ZELKRYCompositeAlgorithmFactory& factory, CipherDirection direction, ByteView secret) {
    // The first 32 bytes of the traffic secret are the key itself, with no further expansion; a
    // 48-byte SHA-384 secret leaves 16 unused.
    return Aead(factory, AeadAlgorithm::AesGcm, direction, whenMade(secret).first(kAesKeySize));
}

}  // namespace

tls13KyberCrypto::tls13KyberCrypto(const ZELKRYCompositeAlgorithmFactory& factory) : factory_(factory) {
    // This also keeps a `tls13PQCCryptoProcessor` from being built, since it has one of these as a
    // member.
    if (factory.isFips()) throw ZELException(PlatformError::AlgorithmUnavailable, "the fips provider has no ML-KEM");
}

void tls13KyberCrypto::generateKeyPair() {
    keyPair_ = mlkem::generateKeyPair(factory_.randomSecret(mlkem::kSeedSize));
}

void tls13KyberCrypto::encapsulate(ByteView publicKey) {
    mlkem::Encapsulation made = mlkem::encapsulate(publicKey, factory_.randomSecret(mlkem::kEntropySize));
    ciphertext_ = std::move(made.ciphertext);
    sharedSecret_ = std::move(made.sharedSecret);
}

void tls13KyberCrypto::decapsulate(ByteView ciphertext) {
    // ML-KEM answers an altered ciphertext of the right length with a different secret and no
    // error, so the mismatch shows later, when `decrypt` fails.
    sharedSecret_ = mlkem::decapsulate(whenMade(keyPair_.privateKey), ciphertext);
}

ByteView tls13KyberCrypto::publicKey() const {
    return whenMade(keyPair_.publicKey);
}

ByteView tls13KyberCrypto::ciphertext() const {
    return whenMade(ciphertext_);
}

ByteView tls13KyberCrypto::getSharedSecret() const {
    return whenMade(sharedSecret_);
}

void tls13CryptoPQCKeySchedule::makeHandshakeSecrets(HashAlgorithm hash, ByteView sharedSecret,
                                                     ByteView transcriptHash) {
    ZEL_TRACE_FUNCTION("tls13CryptoPQCKeySchedule::makeHandshakeSecrets");
    // No ticket's key goes in: the client cannot know yet whether the server will take it.
    tls13CryptoHKDFInstance stage(factory_, hash, tls13CryptoHKDFInstance::derivedWithoutKey(hash));
    stage.extract(sharedSecret);
    traffic_ = {stage.expandLabel("c hs quvpqc", transcriptHash), stage.expandLabel("s hs quvpqc", transcriptHash)};
}

Bytes tls13CryptoPQCKeySchedule::encrypt(ByteView data) const {
    Aead cipher = cipherFor(factory_, CipherDirection::Encrypt, traffic_.of(isServer_));
    Bytes sealed(Aead::kNonceSize + data.size() + cipher.tagSize());
    const MutableByteView iv = MutableByteView(sealed).first(Aead::kNonceSize);
    // The key is the same for each call and no counter is kept, so the random IV is what keeps
    // nonces apart.
    factory_.randomBytes(iv);
    cipher.seal(iv, asBytes(kAdditionalData), data, sealed.data() + iv.size());
    return sealed;
}

Bytes tls13CryptoPQCKeySchedule::decrypt(ByteView data) const {
    Aead cipher = cipherFor(factory_, CipherDirection::Decrypt, traffic_.of(!isServer_));
    const size_t overhead = Aead::kNonceSize + cipher.tagSize();
    // Tested before the subtraction, which would wrap around for shorter data. A length equal to
    // the overhead gives an empty plaintext.
    if (data.size() >= overhead) {
        Bytes plain(data.size() - overhead);
        const ByteView iv = data.first(Aead::kNonceSize);
        if (cipher.open(iv, asBytes(kAdditionalData), data.subspan(iv.size()), plain.data())) return plain;
    }
    throw ZELSSLException(Error::Crypto, "bad data");
}

}  // namespace zel
