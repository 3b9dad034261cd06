/*
 * Performs with plain libcrypto calls the key agreement, signing, verification and AES-GCM work
 * that a TLS handshake or record needs. The constructor parses the keys and certificates, prepares
 * the curve and keys two cipher contexts, so that the measured methods pay for none of it. A full
 * handshake runs the key exchange first and then signs and verifies with the chosen server's
 * identity. Sealing and opening share one buffer and the two contexts in the state, so one object
 * must not seal on two threads at once. Each failure ends in an exception.
 */
#include "bare_cryptography.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace zel::bench {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

/// About what a TLS 1.3 CertificateVerify signs: 64 spaces, a context string and a transcript hash.
constexpr size_t kSignedLength = 130;
// This is the nonce length that GCM contexts start with, so no call has to set it.
constexpr size_t kGcmNonceLength = 12;
constexpr size_t kGcmTagLength = 16;
/// What a record's AEAD authenticates besides the data: the sequence number and header before TLS 1.3 (RFC 5246,
/// section 6.2.3.3), the header alone in it (RFC 8446, section 5.2).
constexpr size_t kTls12AdditionalDataLength = 13;
constexpr size_t kTls13AdditionalDataLength = 5;

/// From a key that holds only the curve, as the libraries do; naming the curve each time costs more than the key.
Key generateKey(EVP_PKEY* curve) {
    // The context takes the group from the key it is made with, and generation gives a new,
    // independent pair.
    const KeyContext context(EVP_PKEY_CTX_new(curve, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    require(context && EVP_PKEY_keygen_init(context.get()) == 1 && EVP_PKEY_keygen(context.get(), &key) == 1,
            "bare: key generation");
    return Key(key, EVP_PKEY_free);
}

// X25519 has no separate parameters, so a whole key pair serves as the pattern there; for P-256 an
// object with the parameters alone is enough.
Key curveOf(bool tls13) {
    if (tls13) return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"), EVP_PKEY_free);
    const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* parameters = nullptr;
    require(context && EVP_PKEY_paramgen_init(context.get()) == 1 &&
                EVP_PKEY_CTX_set_group_name(context.get(), "P-256") == 1 &&
                EVP_PKEY_paramgen(context.get(), &parameters) == 1,
            "bare: the curve");
    return Key(parameters, EVP_PKEY_free);
}

void agree(EVP_PKEY* own, EVP_PKEY* peer) {
    const KeyContext context(EVP_PKEY_CTX_new(own, nullptr), EVP_PKEY_CTX_free);
    uint8_t secret[66];
    // Holds the capacity on entry and the secret's length afterwards, which is 32 bytes for X25519
    // and for P-256 alike.
    size_t length = sizeof secret;
    require(context && EVP_PKEY_derive_init(context.get()) == 1 && EVP_PKEY_derive_set_peer(context.get(), peer) == 1 &&
                EVP_PKEY_derive(context.get(), secret, &length) == 1,
            "bare: key agreement");
}

Key privateKeyOf(const test::Identity& identity) {
    // The d2i functions advance the pointer they are given, so they get a local copy.
    const uint8_t* bytes = identity.privateKey.data();
    // Finds out the key's type from the encoding, so one call reads both the P-256 and the RSA
    // keys.
    Key key(d2i_AutoPrivateKey(nullptr, &bytes, static_cast<long>(identity.privateKey.size())), EVP_PKEY_free);
    require(key != nullptr, "bare: the server's key");
    return key;
}

Certificate certificateOf(const Bytes& der) {
    const uint8_t* bytes = der.data();
    Certificate certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free);
    require(certificate != nullptr, "bare: a certificate");
    return certificate;
}

}  // namespace

// An aggregate: the constructor's braces fill the first four members by position, so their order
// here must match the order there.
struct BareCryptography::State {
    bool tls13;
    Key curve;
    /// Of each of the setup's servers.
    std::vector<std::pair<Key, Certificate>> servers;
    Certificate root;
    CipherContext sealer{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
    CipherContext opener{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
    /// With room for the content type that TLS 1.3 encrypts with the data.
    Bytes record = Bytes(kMaxPlaintextLength + 1 + kGcmTagLength);
};

BareCryptography::BareCryptography(const Setup& setup)
    : state_(new State{setup.version == Protocol::Tls13,
                       curveOf(setup.version == Protocol::Tls13),
                       {},
                       certificateOf(setup.root.certificate)}) {
    for (const test::Identity& server : setup.servers)
        state_->servers.emplace_back(privateKeyOf(server), certificateOf(server.certificate));
    // Both contexts need the same key, or opening would fail at the tag.
    const uint8_t key[16] = {1};
    EVP_CIPHER* const gcm = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
    // No nonce is given yet. The expanded key stays in the contexts, and each record then sets
    // only its nonce.
    require(gcm && EVP_EncryptInit_ex2(state_->sealer.get(), gcm, key, nullptr, nullptr) == 1 &&
                EVP_DecryptInit_ex2(state_->opener.get(), gcm, key, nullptr, nullptr) == 1,
            "bare: keying AES-GCM");
    // The contexts hold references of their own to the fetched cipher.
    EVP_CIPHER_free(gcm);
}

// Defined here because deleting the state needs its complete type, which the header only declares.
BareCryptography::~BareCryptography() = default;

void BareCryptography::keyExchange() {
    const Key client = generateKey(state_->curve.get());
    const Key server = generateKey(state_->curve.get());
    agree(server.get(), client.get());
    agree(client.get(), server.get());
}

void BareCryptography::fullHandshake(size_t server) {
    // An index past the setup's servers throws here, before any work is done.
    const auto& [serverKey, leaf] = state_->servers.at(server);
    keyExchange();
    const uint8_t message[kSignedLength] = {};
    uint8_t signature[512];
    // Goes in as the capacity and comes out as the signature's real length, which verification
    // needs: 256 bytes for RSA-2048, at most 72 for ECDSA with P-256.
    size_t length = sizeof signature;
    const DigestContext signer(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const DigestContext verifier(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    require(EVP_DigestSignInit_ex(signer.get(), nullptr, "SHA256", nullptr, nullptr, serverKey.get(), nullptr) == 1 &&
                EVP_DigestSign(signer.get(), signature, &length, message, sizeof message) == 1,
            "bare: signing");
    require(EVP_DigestVerifyInit_ex(verifier.get(), nullptr, "SHA256", nullptr, nullptr, X509_get0_pubkey(leaf.get()),
                                    nullptr) == 1 &&
                EVP_DigestVerify(verifier.get(), signature, length, message, sizeof message) == 1,
            "bare: verifying the signature");
    // Checks only the root's signature on the leaf; no chain is built and no dates are compared.
    require(X509_verify(leaf.get(), X509_get0_pubkey(state_->root.get())) == 1, "bare: verifying the certificate");
}

// The size may be at most kMaxPlaintextLength, as the buffer has room for that, one type byte and
// the tag.
void BareCryptography::sealAndOpen(size_t size) {
    uint8_t nonce[kGcmNonceLength] = {};
    const uint8_t additionalData[kTls12AdditionalDataLength] = {};
    const int additionalDataLength = state_->tls13 ? kTls13AdditionalDataLength : kTls12AdditionalDataLength;
    // In TLS 1.3 a 64-byte payload becomes 65 encrypted bytes, with the tag in bytes 65 to 80 of
    // the buffer.
    size += state_->tls13 ? 1 : 0;
    uint8_t* const data = state_->record.data();
    int length = 0;
    EVP_CIPHER_CTX* const sealer = state_->sealer.get();
    EVP_CIPHER_CTX* const opener = state_->opener.get();
    // Null for cipher and key keeps those of the constructor. The additional data, marked by a
    // null output, must come before the data, and the tag exists only after the final call, which
    // itself writes no bytes in GCM.
    require(EVP_EncryptInit_ex2(sealer, nullptr, nullptr, nonce, nullptr) == 1 &&
                EVP_EncryptUpdate(sealer, nullptr, &length, additionalData, additionalDataLength) == 1 &&
                EVP_EncryptUpdate(sealer, data, &length, data, static_cast<int>(size)) == 1 &&
                EVP_EncryptFinal_ex(sealer, data + size, &length) == 1 &&
                EVP_CIPHER_CTX_ctrl(sealer, EVP_CTRL_AEAD_GET_TAG, kGcmTagLength, data + size) == 1,
            "bare: sealing");
    // Nonce and additional data must equal the sealer's. The tag has to be set before the final
    // call, because that call compares it and fails on a mismatch.
    require(EVP_DecryptInit_ex2(opener, nullptr, nullptr, nonce, nullptr) == 1 &&
                EVP_DecryptUpdate(opener, nullptr, &length, additionalData, additionalDataLength) == 1 &&
                EVP_DecryptUpdate(opener, data, &length, data, static_cast<int>(size)) == 1 &&
                EVP_CIPHER_CTX_ctrl(opener, EVP_CTRL_AEAD_SET_TAG, kGcmTagLength, data + size) == 1 &&
                EVP_DecryptFinal_ex(opener, data + size, &length) == 1,
            "bare: opening");
}

}  // namespace zel::bench
