/*
 * Makes keys, certificates and key stores for tests. `makeIdentity` is the centre: it takes the
 * given key or a new one, fills an X509 object, and has `sign` turn it into DER with the issuer's
 * key, or with its own if there is no issuer. An `Identity` holds plain DER: the certificate, its
 * PKCS #8 key and the certificates above it. It can thus issue others, be written as PEM or go
 * into a `TestStore`. ML-DSA takes its own path where keys are made, set and used to sign.
 */
#include "support/pki.h"

#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/dsa.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "environment/chain_entries.h"
#include "platform/base/text.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/post_quantum/ml_dsa.h"
#include "support/native_pki.h"
#include "support/temp_dir.h"

// The certificates are made by libcrypto, so that the code under test does not mark its own work. Only ML-DSA, which
// libcrypto lacks, is ours.
namespace zel::test {
namespace {

// Without bits the key is quick to make, and `nextKey` makes it anew each time instead of keeping
// it in a file.
struct KeyRecipe {
    const char* algorithm;
    int bits = 0;
    const char* curve = nullptr;
};

// In the order of KeyKind.
constexpr KeyRecipe kRecipes[] = {
    {"RSA", 512},  {"RSA", 1024}, {"RSA", 2048},      {"RSA", 3072},      {"RSA", 4096},      {"RSA-PSS", 2048},
    {"DSA", 1024}, {"DSA", 2048}, {"EC", 0, "P-256"}, {"EC", 0, "P-384"}, {"EC", 0, "P-521"}, {"ED25519"},
};

OwnedKey generate(EVP_PKEY_CTX* context) {
    EVP_PKEY* key = nullptr;
    require(EVP_PKEY_generate(context, &key), "generating a test key");
    return OwnedKey(key);
}

Bytes generateKey(const KeyRecipe& recipe) {
    OwnedKeyContext context = newKeyContext(nullptr, recipe.algorithm);
    const bool isDsa = std::string_view(recipe.algorithm) == "DSA";
    // A DSA key needs its domain parameters first. They are generated into a key object, and the
    // context for the real key is made from that; it holds its own reference, so the temporary may
    // go. The prime q has 160 bits for a 1024-bit p, and 256 for a 2048-bit one.
    if (isDsa) {
        EVP_PKEY_paramgen_init(context.get());
        EVP_PKEY_CTX_set_dsa_paramgen_bits(context.get(), recipe.bits);
        EVP_PKEY_CTX_set_dsa_paramgen_q_bits(context.get(), recipe.bits == 1024 ? 160 : 256);
        context.reset(EVP_PKEY_CTX_new(generate(context.get()).get(), nullptr));
    }
    EVP_PKEY_keygen_init(context.get());
    if (recipe.curve) EVP_PKEY_CTX_set_group_name(context.get(), recipe.curve);
    if (recipe.bits && !isDsa) EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), recipe.bits);
    const pkcs12::OwnedKeyInfo info(EVP_PKEY2PKCS8(generate(context.get()).get()));
    return toBytes(pkcs12::encode(info.get(), i2d_PKCS8_PRIV_KEY_INFO));
}

/// A key that this process has not used yet. Slow ones are shared with other test processes through files.
Bytes nextKey(KeyKind kind) {
    namespace fs = std::filesystem;
    static std::atomic<unsigned> used[std::size(kRecipes)];
    if (kind == KeyKind::MlDsa87) {
        // Only the seed is stored, under context tag 0; `expandedMlDsaKey` reads the same form
        // back.
        const Bytes seed = defaultAlgorithmFactory().randomBytes(mldsa::kSeedSize);
        return mlDsaKeyInfo(der::Writer().write(der::implicitTag(0), seed).view());
    }
    const auto index = static_cast<size_t>(kind);
    const KeyRecipe& recipe = kRecipes[index];
    if (recipe.bits == 0) return generateKey(recipe);

    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "generated-keys";
    // The first 2048-bit RSA key is RSA-2048-0.der and the second RSA-2048-1.der. Each process
    // counts from 0, so it reuses the files of others but moves on to a new key at each call.
    const fs::path path = folder / concat(recipe.algorithm, '-', recipe.bits, '-', used[index]++, ".der");
    if (const std::string kept = readFile(path); !kept.empty()) return toBytes(asBytes(kept));

    const Bytes key = generateKey(recipe);
    // Written under a name with the pid and then renamed, so that another process finds a whole
    // key or none. If two make the same number, the later rename wins and each still uses its own
    // key. Failing to keep the file does no harm to the key returned.
    const fs::path draft = concat(path.string(), '.', getpid());
    std::error_code ignored;
    fs::create_directory(folder, ignored);
    if (std::ofstream(draft, std::ios::binary) << asText(key) << std::flush) fs::rename(draft, path, ignored);
    return key;
}

void setSubject(X509* certificate, std::string_view text) {
    const DistinguishedName name = DistinguishedName::fromString(text);
    const uint8_t* next = name.der().data();
    const Owned<X509_NAME, X509_NAME_free> native(d2i_X509_NAME(nullptr, &next, static_cast<long>(name.der().size())));
    require(X509_set_subject_name(certificate, native.get()), "setting a subject");
}

void addExtensions(X509* certificate, X509* issuer, const CertificateSpec& spec, bool isCa) {
    std::map<std::string, std::string> extensions = spec.extensions;
    // `emplace` leaves an entry of the spec alone, so these are only defaults. An empty value in
    // the spec blocks the default and is skipped below: {"keyUsage", ""} gives a CA without key
    // usage.
    extensions.emplace("subjectKeyIdentifier", "hash");
    // `keyid` copies the issuer's subject key identifier, so the issuer must have one. A
    // self-signed certificate gets no such extension by default.
    if (issuer != certificate && X509_get_ext_by_NID(issuer, NID_subject_key_identifier, -1) >= 0) {
        extensions.emplace("authorityKeyIdentifier", "keyid");
    }
    if (isCa) {
        extensions.emplace("basicConstraints", "critical,CA:TRUE");
        extensions.emplace("keyUsage", "critical,digitalSignature,keyCertSign,cRLSign");
    } else {
        extensions.emplace("subjectAltName", "DNS:localhost,IP:127.0.0.1");
    }

    const Owned<CONF, NCONF_free> configuration(NCONF_new(nullptr));
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509V3_set_nconf(&context, configuration.get());
    for (const auto& [name, value] : extensions) {
        if (value.empty()) continue;
        const Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
            X509V3_EXT_nconf(configuration.get(), &context, name.c_str(), value.c_str()));
        require(extension && X509_add_ext(certificate, extension.get(), -1), "adding the extension " + name);
    }
}

/// The expanded form of an ML-DSA key that `nextKey` made; empty for any other key.
SecretBytes expandedMlDsaKey(ByteView keyInfo) {
    der::Reader fields = der::Reader::open(keyInfo);
    fields.readInteger();
    if (fields.enter().readObjectId() != oid::kMlDsa87) return {};
    return mldsa::expandSeed(fields.enter(der::kOctetString).readOctets(der::implicitTag(0)));
}

// Gives a new object each time, since the set0 calls take ownership of what they get.
ASN1_OBJECT* newMlDsaObject() {
    return OBJ_txt2obj(oid::kMlDsa87.data(), 1);
}

void setPublicKey(X509* certificate, ByteView keyInfo) {
    const SecretBytes mlDsaKey = expandedMlDsaKey(keyInfo);
    if (mlDsaKey.empty()) return require(X509_set_pubkey(certificate, decodeKey(keyInfo).get()), "setting a key");
    const Bytes value = mldsa::publicKeyOf(mlDsaKey);
    // The certificate takes over the object and the buffer, so the key is copied into memory that
    // libcrypto can free.
    X509_PUBKEY_set0_param(X509_get_X509_PUBKEY(certificate), newMlDsaObject(), V_ASN1_UNDEF, nullptr,
                           static_cast<uint8_t*>(OPENSSL_memdup(value.data(), value.size())),
                           static_cast<int>(value.size()));
}

Bytes signWithMlDsa(X509* certificate, ByteView key) {
    // The algorithm is part of the signed bytes, so it goes in before they are encoded. libcrypto
    // hands this field out only as const.
    auto* algorithm = const_cast<X509_ALGOR*>(X509_get0_tbs_sigalg(certificate));
    X509_ALGOR_set0(algorithm, newMlDsaObject(), V_ASN1_UNDEF, nullptr);
    uint8_t* encoded = nullptr;
    const int size = i2d_re_X509_tbs(certificate, &encoded);
    const Bytes signedPart(encoded, encoded + size);
    OPENSSL_free(encoded);

    // A BIT STRING starts with the number of unused bits in its last byte, here 0.
    Bytes signatureBits = {0};
    append(signatureBits, mldsa::sign(key, signedPart, Bytes(mldsa::kEntropySize)));
    der::Writer writer;
    // A certificate is the signed part, the algorithm again, and the signature. The outer
    // algorithm must equal the one inside the signed part.
    writer.nest(der::kSequence, [&] {
        writer.writeEncoded(signedPart).nest(der::kSequence, [&] { writer.writeObjectId(oid::kMlDsa87); });
        writer.write(der::kBitString, signatureBits);
    });
    return writer.bytes();
}

/// Gives the DER.
Bytes sign(X509* certificate, ByteView keyInfo, const CertificateSpec& spec) {
    // The signer's key decides the path, so an ML-DSA issuer signs a certificate for an RSA key
    // here as well.
    if (const SecretBytes key = expandedMlDsaKey(keyInfo); !key.empty()) return signWithMlDsa(certificate, key);
    const OwnedKey owned = decodeKey(keyInfo);
    EVP_PKEY* key = owned.get();
    const Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    // Belongs to `context`, and must not be freed.
    EVP_PKEY_CTX* options = nullptr;
    const char* hash = EVP_PKEY_is_a(key, "ED25519") ? nullptr : spec.hash.c_str();
    require(EVP_DigestSignInit_ex(context.get(), &options, hash, nullptr, nullptr, key, nullptr), "signing");
    // An RSA-PSS key can sign in no other way; a plain RSA key does so on request. The salt is as
    // long as the hash, 32 bytes for SHA-256.
    if (spec.signWithPss || EVP_PKEY_is_a(key, "RSA-PSS")) {
        require(EVP_PKEY_CTX_set_rsa_padding(options, RSA_PKCS1_PSS_PADDING), "signing");
        require(EVP_PKEY_CTX_set_rsa_pss_saltlen(options, RSA_PSS_SALTLEN_DIGEST), "signing");
    }
    require(X509_sign_ctx(certificate, context.get()), "signing");
    return toBytes(pkcs12::encode(certificate, i2d_X509));
}

/// Without an issuer the certificate signs itself.
Identity makeIdentity(const CertificateSpec& spec, const Identity* issuer, bool isCa) {
    static std::atomic<long> serials = 1000;
    // The first is 1001. A serial number in the spec replaces it further down.
    const long serial = ++serials;
    Identity identity;
    identity.privateKey = spec.privateKey.empty() ? nextKey(spec.key) : spec.privateKey;

    const OwnedCertificate certificate(X509_new());
    const OwnedCertificate parent = issuer ? decodeCertificate(issuer->certificate) : nullptr;
    // A self-signed certificate stands in as its own issuer. Its subject must therefore be set
    // before the issuer name is copied from it.
    X509* signer = issuer ? parent.get() : certificate.get();
    X509_set_version(certificate.get(), spec.version1 ? X509_VERSION_1 : X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    if (!spec.serialNumber.empty()) {
        BN_to_ASN1_INTEGER(toBignum(spec.serialNumber).get(), X509_get_serialNumber(certificate.get()));
    }
    const std::string usualSubject = isCa ? concat("CN=Test CA ", serial) : "CN=localhost";
    setSubject(certificate.get(), spec.subject.empty() ? usualSubject : spec.subject);
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), spec.notBefore.count());
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), spec.notAfter.count());
    // Comes before the extensions, because the subject key identifier is a hash of this key.
    setPublicKey(certificate.get(), identity.privateKey);
    if (!spec.version1) addExtensions(certificate.get(), signer, spec, isCa);

    identity.certificate = sign(certificate.get(), issuer ? issuer->privateKey : identity.privateKey, spec);
    // The signature is the last field, so the DER stays well-formed and only the check of the
    // signature fails.
    if (spec.corruptSignature) identity.certificate.back() ^= 1;
    if (issuer) {
        identity.issuers = issuer->issuers;
        // Keeps the nearest issuer first: a leaf below an intermediate below a root gets the
        // intermediate, then the root.
        identity.issuers.insert(identity.issuers.begin(), issuer->certificate);
    }
    return identity;
}

std::string pem(std::string_view label, ByteView der) {
    // 48 bytes become 64 characters, and as a multiple of three they leave padding to the last
    // line only: 100 bytes make lines of 48, 48 and 4.
    constexpr size_t kBytesPerLine = 48;
    std::string text = concat("-----BEGIN ", label, "-----\n");
    for (size_t i = 0; i < der.size(); i += kBytesPerLine) {
        text += toBase64(der.subspan(i, std::min(kBytesPerLine, der.size() - i))) + '\n';
    }
    return concat(text, "-----END ", label, "-----\n");
}

const TempDir& processDirectory() {
    static const TempDir directory;
    return directory;
}

std::string newFileName(std::string_view suffix) {
    static std::atomic<unsigned> count;
    return concat("file", ++count, suffix);
}

}  // namespace

Identity Identity::issue(const CertificateSpec& spec) const {
    return makeIdentity(spec, this, false);
}

Identity Identity::issueCa(const CertificateSpec& spec) const {
    return makeIdentity(spec, this, true);
}

std::pair<Identity, Identity> Identity::issuePair(const CertificateSpec& first, CertificateSpec second) const {
    CertificateSpec sameKey = first;
    while (true) {
        Identity identity = issue(sameKey);
        second.serialNumber =
            toBytes(digestData(defaultAlgorithmFactory(), HashAlgorithm::Sha256, identity.certificate));
        // The digest must be the very content of the INTEGER, and so be that of a positive one.
        if (static_cast<int8_t>(second.serialNumber.front()) > 0) return {std::move(identity), issue(second)};
        // A first byte from 0x80 up is negative as int8_t, and 0x00 is not above 0, so just over
        // half of all digests fail. The next round keeps the key, to save making another, and
        // takes a new serial number unless `first` sets one, which changes the digest.
        sameKey.privateKey = identity.privateKey;
    }
}

CertificatePtr Identity::parsed() const {
    return Certificate::parse(defaultAlgorithmFactory(), certificate);
}

PrivateKeyPtr Identity::key() const {
    return PrivateKey::fromPrivateKeyInfo(defaultAlgorithmFactory(), privateKey);
}

Bytes Identity::chainEntries() const {
    Bytes entries;
    appendChainEntry(entries, certificate);
    for (const Bytes& issuer : issuers) appendChainEntry(entries, issuer);
    return entries;
}

std::string Identity::certificateFile() const {
    return writeTemporaryFile(asBytes(pem("CERTIFICATE", certificate)), ".pem");
}

std::string Identity::chainFile() const {
    std::string text = pem("CERTIFICATE", certificate);
    for (const Bytes& issuer : issuers) text += pem("CERTIFICATE", issuer);
    return writeTemporaryFile(asBytes(text), ".pem");
}

std::string Identity::keyFile() const {
    return writeTemporaryFile(asBytes(pem("PRIVATE KEY", privateKey)), ".key");
}

Identity makeRoot(const CertificateSpec& spec) {
    return makeIdentity(spec, nullptr, true);
}

Identity makeSelfSigned(const CertificateSpec& spec) {
    return makeIdentity(spec, nullptr, false);
}

const Identity& sharedRoot() {
    static const Identity root = makeRoot({.subject = "CN=Test Root,O=zelssl"});
    return root;
}

const Identity& sharedIdentity(KeyKind key) {
    static std::mutex mutex;
    static std::map<KeyKind, Identity> identities;
    // Held while a missing identity is made, so two threads do not make it twice. The reference
    // stays valid afterwards, as adding to a map does not move its elements.
    const std::lock_guard lock(mutex);
    if (!identities.contains(key)) identities[key] = sharedRoot().issue({.key = key});
    return identities[key];
}

Bytes mlDsaKeyInfo(ByteView encodedKey) {
    der::Writer writer;
    writer.nest(der::kSequence, [&] {
        writer.writeInteger(0).nest(der::kSequence, [&] { writer.writeObjectId(oid::kMlDsa87); });
        writer.writeOctets(encodedKey);
    });
    return writer.bytes();
}

Bytes dhParameters(unsigned bits) {
    const std::map<unsigned, BIGNUM* (*)(BIGNUM*)> groups = {
        {768, BN_get_rfc2409_prime_768},   {1024, BN_get_rfc2409_prime_1024}, {1536, BN_get_rfc3526_prime_1536},
        {2048, BN_get_rfc3526_prime_2048}, {3072, BN_get_rfc3526_prime_3072},
    };
    // These primes have their top bit set and fill the buffer exactly: 2048 bits are 256 bytes. A
    // size that is not in the table makes `at` throw.
    Bytes prime(bits / 8);
    BN_bn2bin(OwnedBignum(groups.at(bits)(nullptr)).get(), prime.data());
    der::Writer writer;
    return writer.nest(der::kSequence, [&] { writer.writeBigInteger(prime).writeInteger(2); }).bytes();
}

// The cost of deriving keys from the password grows with the iterations, so two keep a store quick
// to write and open.
TestStore::TestStore(std::string_view password) : writer_(asBytes(password), /*iterations=*/2) {}

TestStore& TestStore::addKey(std::string_view label, const Identity& identity, bool isDefault) {
    addKeyAlone(label, identity, isDefault);
    // Adds the certificates above the key's own, the root included; `addKeyAlone` is for a store
    // without them.
    for (const Bytes& issuer : identity.issuers) writer_.addCertificate({}, issuer);
    return *this;
}

TestStore& TestStore::addKeyAlone(std::string_view label, const Identity& identity, bool isDefault) {
    writer_.addKey(label, identity.privateKey, identity.certificate, isDefault);
    return *this;
}

TestStore& TestStore::trust(const Identity& identity, std::string_view label) {
    writer_.addCertificate(label, identity.certificate);
    return *this;
}

TestStore& TestStore::addDhParameters(unsigned bits, std::string_view label) {
    return addSecret(label, SecretKind::DhParameters, dhParameters(bits));
}

TestStore& TestStore::addPreSharedKey(ByteView key, std::string_view label) {
    return addSecret(label, SecretKind::PreSharedKey, key);
}

TestStore& TestStore::addSecret(std::string_view label, SecretKind kind, ByteView value) {
    writer_.addSecret(label, kind, value);
    return *this;
}

std::string TestStore::file() const {
    return writeTemporaryFile(bytes(), ".p12");
}

std::string temporaryPath(std::string_view suffix) {
    return processDirectory().path(newFileName(suffix));
}

std::string writeTemporaryFile(ByteView content, std::string_view suffix) {
    return processDirectory().write(newFileName(suffix), asText(content));
}

}  // namespace zel::test
