/*
 * Reads a PKCS #12 store into keys with their certificates, lone certificates and secrets. The MAC
 * check comes first and settles which form of the password later steps use; then each safe is
 * opened and its bags are sorted by type. Secrets go straight into the result, while keys and
 * certificates are collected until all bags are read, because a key may precede its certificate.
 * Pairing then runs over the keys before the remaining certificates are listed.
 */
#include "platform/keystore/key_store.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "platform/crypto/crypto_library.h"
#include "platform/keystore/pkcs12.h"

namespace zel {
namespace {

// Also keeps every length well within the `int` and `long` that libcrypto takes.
constexpr size_t kMaxStoreSize = 64 * 1024 * 1024;

[[noreturn]] void throwMalformedStore(std::string_view what) {
    throw ZELException(PlatformError::StoreMalformed, concat("malformed key store: ", what));
}

[[noreturn]] void throwWrongPassword() {
    throw ZELException(PlatformError::Pkcs12BadPassword, "wrong key store password");
}

// An empty `name` or `localKeyId` stands for an attribute that the bag does not have.
struct BagAttributes {
    std::string name;
    Bytes localKeyId;
    bool isDefault = false;
};

// `hasKey` is set by `StoreReader::addKey` once a key has claimed the certificate, so that
// `addCertificate` passes over it.
struct CertificateBag : BagAttributes {
    CertificatePtr certificate;
    bool hasKey = false;

    std::string label() const { return name.empty() ? certificate->subject().toString() : name; }
};

struct KeyBag : BagAttributes {
    PrivateKeyPtr key;
};

// Expects `bag` to stand just after the bag's value. The name comes in ready-made because
// libcrypto has already converted it from its UTF-16 form.
BagAttributes readAttributes(der::Reader& bag, std::string name) {
    BagAttributes attributes{std::move(name), {}};
    if (bag.atEnd()) return attributes;
    // Each attribute has a reader of its own, so one of an unknown type is skipped without
    // disturbing the next.
    for (der::Reader list = bag.enter(der::kSet); !list.atEnd();) {
        der::Reader attribute = list.enter();
        const std::string type = attribute.readObjectId();
        der::Reader values = attribute.enter(der::kSet);
        if (type == pkcs12::kLocalKeyId) attributes.localKeyId = toBytes(values.readOctets());
        if (type == pkcs12::kDefaultKeyMark) attributes.isDefault = values.readBoolean();
    }
    return attributes;
}

// libcrypto returns null for a bag without a name, and otherwise a string that the caller must
// free.
std::string friendlyName(PKCS12_SAFEBAG* bag) {
    char* text = PKCS12_get_friendlyname(bag);
    std::string name = text ? text : "";
    OPENSSL_free(text);
    return name;
}

// A failure to load or compare a public key counts as no match, so that one unusual certificate
// does not make the whole store unreadable.
bool isKeyOf(const PrivateKey& key, const Certificate& certificate) {
    try {
        return key.type() == certificate.keyType() && key.matches(*certificate.publicKey());
    } catch (const ZELException&) {
        return false;
    }
}

/// libcrypto takes off the protection, and turns each bag from BER into DER for us to read.
class StoreReader {
public:
    StoreReader(const ZELKRYCompositeAlgorithmFactory& factory, ByteView password)
        : factory_(factory), password_(asText(password)) {
        // Gives the view a pointer that is not null, because libcrypto treats null as no password
        // rather than an empty one.
        if (password_.empty()) password_ = "";
    }

    // Moves the result out at the end, so a reader serves for one store only.
    ZELDataStore read(ByteView bytes) {
        const pkcs12::OwnedStore store = decode(bytes);
        // Must precede the opening of the safes, since it may change `password_`.
        checkMac(store.get());
        result_.isProtected = hasMac_;
        const pkcs12::OwnedSafes safes(PKCS12_unpack_authsafes(store.get()));
        if (!safes) throwMalformedStore("content");
        for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) readBags(openSafe(sk_PKCS7_value(safes.get(), i)).get());

        // Keys go first: they mark the certificates they claim, and `addCertificate` compares
        // against the finished list of keys.
        for (const KeyBag& key : keys_) addKey(key);
        for (const CertificateBag& certificate : certificates_) addCertificate(certificate);
        return std::move(result_);
    }

private:
    int passwordSize() const { return static_cast<int>(password_.size()); }

    pkcs12::OwnedStore decode(ByteView bytes) const {
        if (bytes.empty() || bytes.size() > kMaxStoreSize) throwMalformedStore("size");
        // Decoding into an object of our own is the only way to tie it to our libcrypto context.
        PKCS12* raw = require(PKCS12_init_ex(NID_pkcs7_data, library_, nullptr), "reading a key store");
        const uint8_t* next = bytes.data();
        const bool decoded = d2i_PKCS12(&raw, &next, static_cast<long>(bytes.size())) != nullptr;
        // Takes ownership only after decoding, because a d2i call that fails frees the object and
        // sets `raw` to null.
        pkcs12::OwnedStore store(raw);
        if (!decoded) throwMalformedStore("not PKCS #12");
        return store;
    }

    void checkMac(PKCS12* store) {
        // A store without a MAC is still read, but counts as unprotected.
        hasMac_ = PKCS12_mac_present(store) != 0;
        if (!hasMac_ || PKCS12_verify_mac(store, password_.data(), passwordSize())) return;
        // Writers disagree on whether an empty password has a terminator; libcrypto takes null for "none".
        if (!password_.empty() || !PKCS12_verify_mac(store, nullptr, 0)) throwWrongPassword();
        // A default view has a null pointer, so later decryption uses the same form of the empty
        // password as the MAC.
        password_ = {};
    }

    /// After a good MAC the password is known to be right.
    [[noreturn]] void failToDecrypt() const {
        if (hasMac_) throwMalformedStore("encrypted content");
        // Without a MAC, damaged content cannot be told from a wrong password, and the password
        // gets the blame.
        throwWrongPassword();
    }

    pkcs12::OwnedBags openSafe(PKCS7* safe) const {
        // `d` is a union of pointers, null when the content was left out. It must be checked
        // before the encrypted branch follows it.
        if (!safe->d.ptr) throwMalformedStore("content");
        if (PKCS7_type_is_data(safe)) {
            pkcs12::OwnedBags bags(PKCS12_unpack_p7data(safe));
            if (!bags) throwMalformedStore("content");
            return bags;
        }
        if (!PKCS7_type_is_encrypted(safe)) throwMalformedStore("content type");
        const PKCS7_ENC_CONTENT& content = *safe->d.encrypted->enc_data;
        if (!content.enc_data) throwMalformedStore("content");
        // The argument 1 makes libcrypto wipe the decrypted bytes once they are decoded.
        pkcs12::OwnedBags bags(static_cast<STACK_OF(PKCS12_SAFEBAG)*>(
            PKCS12_item_decrypt_d2i_ex(content.algorithm, ASN1_ITEM_rptr(PKCS12_SAFEBAGS), password_.data(),
                                       passwordSize(), content.enc_data, 1, library_, nullptr)));
        if (!bags) failToDecrypt();
        return bags;
    }

    void readBags(const STACK_OF(PKCS12_SAFEBAG) * bags) {
        for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) readBag(sk_PKCS12_SAFEBAG_value(bags, i));
    }

    // The types are tested one after another; a bag that matches none of them is ignored.
    void readBag(PKCS12_SAFEBAG* bag) {
        // `value` below is a view into this buffer, which must outlive it. It may hold a bare
        // private key, hence the secret type.
        const SecretBytes encoded = pkcs12::encode(bag, i2d_PKCS12_SAFEBAG);
        der::Reader fields = der::Reader::open(encoded);
        const std::string type = fields.readObjectId();
        const ByteView value = fields.read(pkcs12::kBagValue).content;
        const BagAttributes attributes = readAttributes(fields, friendlyName(bag));

        if (type == pkcs12::kKeyBag) {
            readKey(attributes, value);
            // This key can be read without the password. One such bag is enough, as nothing sets
            // the flag back to true.
            result_.isProtected = false;
        }
        if (type == pkcs12::kShroudedKeyBag) readKey(attributes, decryptKey(bag));
        if (type == pkcs12::kCertificateBag) readCertificate(attributes, der::Reader::open(value));
        if (type == pkcs12::kSecretBag) readSecret(attributes, der::Reader::open(value));
        if (type == pkcs12::kNestedBags) readBags(PKCS12_SAFEBAG_get0_safes(bag));
    }

    // Encodes the decrypted key as DER again, so that encrypted and bare keys both go through
    // `readKey`.
    SecretBytes decryptKey(const PKCS12_SAFEBAG* bag) const {
        const pkcs12::OwnedKeyInfo info(
            PKCS12_decrypt_skey_ex(bag, password_.data(), passwordSize(), library_, nullptr));
        if (!info) failToDecrypt();
        return pkcs12::encode(info.get(), i2d_PKCS8_PRIV_KEY_INFO);
    }

    void readKey(const BagAttributes& attributes, ByteView privateKeyInfo) {
        keys_.push_back({attributes, PrivateKey::fromPrivateKeyInfo(factory_, privateKeyInfo)});
    }

    void readCertificate(const BagAttributes& attributes, der::Reader value) {
        // Other kinds of certificate are skipped, not treated as an error.
        if (value.readObjectId() != pkcs12::kX509Certificate) return;
        certificates_.push_back(
            {attributes, Certificate::parse(factory_, value.enter(pkcs12::kBagValue).readOctets())});
    }

    void readSecret(const BagAttributes& attributes, der::Reader value) {
        const std::string type = value.readObjectId();
        for (const auto& [kind, id] : pkcs12::kSecretTypes) {
            if (id != type) continue;
            result_.secrets.push_back({attributes.name, kind, toSecret(value.enter(pkcs12::kBagValue).readOctets())});
        }
    }

    /// A key without a certificate is of no use, and is left out.
    void addKey(const KeyBag& key) {
        // The localKeyId decides if a certificate carries the same one. If the key has no id, or
        // no certificate matches it, the first certificate with the right public key is taken.
        auto partner = key.localKeyId.empty()
                           ? certificates_.end()
                           : std::ranges::find(certificates_, key.localKeyId, &CertificateBag::localKeyId);
        if (partner == certificates_.end()) {
            partner = std::ranges::find_if(
                certificates_, [&key](const CertificateBag& bag) { return isKeyOf(*key.key, *bag.certificate); });
        }
        if (partner == certificates_.end()) return;
        partner->hasKey = true;
        result_.keys.push_back(
            {{key.name.empty() ? partner->label() : key.name, partner->certificate}, key.key, key.isDefault});
    }

    /// Stores repeat a CA certificate for each key under it; such a copy adds nothing unless it has its own label.
    void addCertificate(const CertificateBag& bag) {
        if (bag.hasKey) return;
        const ZELCertItem item{bag.label(), bag.certificate};
        // Serves both lists, since a key item is also a certificate item. With a certificate
        // already listed as "Root", an unnamed copy is dropped and a copy named "Root 2" is kept.
        const auto repeats = [&](const ZELCertItem& other) {
            return *other.certificate == *item.certificate && (bag.name.empty() || other.label == item.label);
        };
        if (std::ranges::none_of(result_.certificates, repeats) && std::ranges::none_of(result_.keys, repeats)) {
            result_.certificates.push_back(item);
        }
    }

    const ZELKRYCompositeAlgorithmFactory& factory_;
    /// The fips provider lacks the key derivation of PKCS #12, so the wrapping is always undone outside it.
    OSSL_LIB_CTX* library_ = CryptoLibrary::software().context();
    // Borrowed from the caller, like `factory_`, so both must outlive the reader.
    std::string_view password_;
    bool hasMac_ = false;
    std::vector<CertificateBag> certificates_;
    std::vector<KeyBag> keys_;
    ZELDataStore result_;
};

SecretBytes readStoreFile(const std::string& path) {
    constexpr size_t kChunkSize = 16 * 1024;
    const auto close = [](std::FILE* file) { std::fclose(file); };
    const std::unique_ptr<std::FILE, decltype(close)> file(std::fopen(path.c_str(), "rbe"));
    SecretBytes bytes;
    // Stops soon after the limit, having read at most one chunk too much. The result is then
    // larger than `kMaxStoreSize`, and `StoreReader::decode` refuses it.
    while (file && !std::feof(file.get()) && !std::ferror(file.get()) && bytes.size() <= kMaxStoreSize) {
        const size_t size = bytes.size();
        bytes.resize(size + kChunkSize);
        // Cuts off what was not filled: with 16384 bytes read and 5000 more arriving, the size
        // goes to 32768 and back to 21384.
        bytes.resize(size + std::fread(bytes.data() + size, 1, kChunkSize, file.get()));
    }
    if (!file || std::ferror(file.get())) throw ZELException(PlatformError::StoreNotFound, "cannot read " + path);
    return bytes;
}

}  // namespace

ZELDataStore ZELDataStore::fromBytes(const ZELKRYCompositeAlgorithmFactory& factory, ByteView pkcs12,
                                     ByteView password) {
    const ErrorQueueScope errors;
    try {
        return StoreReader(factory, password).read(pkcs12);
    } catch (const ZELException& failure) {
        // These two already say what callers expect. Any other failure, such as a private key that
        // cannot be parsed, is reported as a malformed store with its message kept.
        if (failure.is(PlatformError::StoreMalformed) || failure.is(PlatformError::Pkcs12BadPassword)) throw;
        throwMalformedStore(failure.what());
    }
}

ZELDataStore ZELDataStore::fromFile(const ZELKRYCompositeAlgorithmFactory& factory, const std::string& path,
                                    ByteView password) {
    return fromBytes(factory, readStoreFile(path), password);
}

// Kind and label must both match, so one label may serve several kinds. Of duplicates, the first
// in stored order wins.
const SecretItem* ZELDataStore::findSecret(SecretKind kind, std::string_view label) const {
    for (const SecretItem& item : secrets) {
        if (item.kind == kind && item.label == label) return &item;
    }
    return nullptr;
}

// When both lists have the label, the certificate without a key wins.
CertificatePtr ZELDataStore::findCertificate(std::string_view label) const {
    for (const ZELCertItem& item : certificates) {
        if (item.label == label) return item.certificate;
    }
    for (const ZELKeyCertItem& item : keys) {
        if (item.label == label) return item.certificate;
    }
    return nullptr;
}

}  // namespace zel
