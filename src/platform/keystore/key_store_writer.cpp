/*
 * Builds a PKCS #12 store from certificates, keys and secrets. The add methods write DER bags into
 * two lists: one for keys, each encrypted as it is added, and one for everything else. `encode`
 * turns each list into a safe, encrypts the second list as a whole and puts a MAC over the result.
 * It leaves the lists unchanged, so more items can be added and the store encoded again.
 */
#include "platform/keystore/key_store_writer.h"

#include "platform/crypto/crypto_library.h"
#include "platform/keystore/pkcs12.h"

namespace zel {
namespace {

// Passed along with a null salt, which makes libcrypto draw this many random bytes itself.
constexpr int kSaltSize = 16;
// A mark for `addSafe` alone, which does not pass it on to libcrypto. That it equals `kPbes2` has
// no meaning.
constexpr int kNoEncryption = -1;
/// What libcrypto takes for "PBES2 with the cipher that follows".
constexpr int kPbes2 = -1;

OSSL_LIB_CTX* library() {
    return CryptoLibrary::software().context();
}

/// Never null, which libcrypto would take for "no password" instead of an empty one.
const char* passwordText(ByteView password) {
    return password.empty() ? "" : asText(password).data();
}

// libcrypto gives big-endian UTF-16 with a two-byte terminator: "A" becomes 00 41 00 00, of which
// 00 41 is kept.
Bytes utf16(std::string_view text) {
    unsigned char* converted = nullptr;
    int size = 0;
    require(OPENSSL_utf82uni(text.data(), static_cast<int>(text.size()), &converted, &size), "encoding a label");
    Bytes bytes(converted, converted + size - 2);  // Without the terminator.
    OPENSSL_free(converted);
    return bytes;
}

// The value sits in a set of its own, which is where `readAttributes` in the reader looks for it.
void writeAttribute(der::Writer& writer, std::string_view type, der::Tag tag, ByteView value) {
    writer.nest(der::kSequence, [&] { writer.writeObjectId(type).nest(der::kSet, [&] { writer.write(tag, value); }); });
}

// `value` must be complete DER, as it is nested unchanged. With neither label nor key id the
// attribute set is left out, and `isDefault` with it.
void writeBag(der::Writer& writer, std::string_view type, ByteView value, std::string_view label, ByteView keyId = {},
              bool isDefault = false) {
    constexpr uint8_t kTrue[] = {0xFF};
    writer.nest(der::kSequence, [&] {
        writer.writeObjectId(type).write(pkcs12::kBagValue, value);
        if (label.empty() && keyId.empty()) return;
        writer.nest(der::kSet, [&] {
            if (!label.empty()) writeAttribute(writer, pkcs12::kFriendlyName, der::kBmpString, utf16(label));
            if (!keyId.empty()) writeAttribute(writer, pkcs12::kLocalKeyId, der::kOctetString, keyId);
            if (isDefault) writeAttribute(writer, pkcs12::kDefaultKeyMark, der::kBoolean, kTrue);
        });
    });
}

/// The value of a certificate or secret bag.
SecretBytes typedOctets(std::string_view type, ByteView octets) {
    der::Writer writer;
    writer.nest(der::kSequence,
                [&] { writer.writeObjectId(type).nest(pkcs12::kBagValue, [&] { writer.writeOctets(octets); }); });
    return toSecret(writer.view());
}

}  // namespace

KeyStoreWriter::KeyStoreWriter(ByteView password, int iterations)
    : password_(toSecret(password)), iterations_(iterations) {}

void KeyStoreWriter::addCertificate(std::string_view label, ByteView certificate) {
    writeBag(otherBags_, pkcs12::kCertificateBag, typedOctets(pkcs12::kX509Certificate, certificate), label);
}

void KeyStoreWriter::addKey(std::string_view label, ByteView privateKeyInfo, ByteView certificate, bool isDefault) {
    const ErrorQueueScope errors;
    // The d2i call moves the pointer it is given, so it gets a copy.
    const uint8_t* next = privateKeyInfo.data();
    const pkcs12::OwnedKeyInfo info(require(
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &next, static_cast<long>(privateKeyInfo.size())), "decoding a private key"));
    const Owned<X509_SIG, X509_SIG_free> shrouded(
        require(PKCS8_encrypt_ex(kPbes2, EVP_aes_256_cbc(), passwordText(password_), static_cast<int>(password_.size()),
                                 nullptr, kSaltSize, iterations_, info.get(), library(), nullptr),
                "encrypting a private key"));

    // The same number goes into the bag of the key and that of its certificate, which is how a
    // reader pairs them. It is counted up only after encryption, so a key that fails there uses
    // none.
    Bytes keyId;
    appendBigEndian(keyId, ++keyCount_, sizeof keyCount_);
    writeBag(keyBags_, pkcs12::kShroudedKeyBag, pkcs12::encode(shrouded.get(), i2d_X509_SIG), label, keyId, isDefault);
    writeBag(otherBags_, pkcs12::kCertificateBag, typedOctets(pkcs12::kX509Certificate, certificate), label, keyId);
}

// The table gives the object identifier for the kind; a kind that is not in it would write
// nothing.
void KeyStoreWriter::addSecret(std::string_view label, SecretKind kind, ByteView value) {
    for (const auto& [candidate, type] : pkcs12::kSecretTypes) {
        if (candidate == kind) writeBag(otherBags_, pkcs12::kSecretBag, typedOctets(type, value), label);
    }
}

Bytes KeyStoreWriter::encode() const {
    const ErrorQueueScope errors;
    constexpr std::string_view kWhat = "writing a key store";
    // An empty password is used in the form with a terminator, the one that the reader's
    // `checkMac` tries first.
    const char* password = passwordText(password_);
    const auto passwordSize = static_cast<int>(password_.size());

    const pkcs12::OwnedSafes safes(require(sk_PKCS7_new_null(), kWhat));
    const auto addSafe = [&](const der::Writer& content, int cipher) {
        // An empty list gets no safe at all.
        if (content.view().empty()) return;
        der::Writer list;
        const uint8_t* next = list.write(der::kSequence, content.view()).view().data();
        // The list holds bare bags one after another. Wrapped in a sequence, they decode into the
        // stack that the pack functions take.
        const pkcs12::OwnedBags bags(reinterpret_cast<STACK_OF(PKCS12_SAFEBAG)*>(require(
            ASN1_item_d2i(nullptr, &next, static_cast<long>(list.view().size()), ASN1_ITEM_rptr(PKCS12_SAFEBAGS)),
            kWhat)));
        Owned<PKCS7, PKCS7_free> safe(cipher == kNoEncryption
                                          ? PKCS12_pack_p7data(bags.get())
                                          : PKCS12_pack_p7encdata_ex(cipher, password, passwordSize, nullptr, kSaltSize,
                                                                     iterations_, bags.get(), library(), nullptr));
        // The stack stores the pointer without copying. Ownership is given up only after the push
        // has succeeded, so a failure still frees the safe.
        require(safe && sk_PKCS7_push(safes.get(), safe.get()) > 0, kWhat);
        static_cast<void>(safe.release());  // The stack owns it now.
    };
    addSafe(otherBags_, NID_aes_256_cbc);
    addSafe(keyBags_, kNoEncryption);  // Each key is encrypted already.

    const pkcs12::OwnedStore store(
        require(PKCS12_add_safes_ex(safes.get(), NID_pkcs7_data, library(), nullptr), kWhat));
    // Comes last because it covers all the safes. That includes the labels and key ids in the key
    // safe, which are not encrypted.
    require(PKCS12_set_mac(store.get(), password, passwordSize, nullptr, kSaltSize, iterations_, EVP_sha256()), kWhat);
    return toBytes(pkcs12::encode(store.get(), i2d_PKCS12));
}

}  // namespace zel
