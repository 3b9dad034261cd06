/*
 * Parses a DER certificate into views over one owned buffer, and checks signatures with the keys
 * found there. The constructor splits off the signed part, the outer algorithm and the signature,
 * and then `parseSignedPart` reads the fields in their encoded order. The public key and
 * libcrypto's form are made on first use under one mutex, so const methods can run on several
 * threads. `isSignedBy` uses our own keys for the methods in the table and libcrypto for the rest.
 * Because `native` may hold a replaced key, signature checks go through `verifiableNative`
 * instead.
 */
#include "platform/x509/certificate.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <utility>

#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "platform/crypto/crypto_library.h"
#include "platform/crypto/libcrypto.h"
#include "platform/x509/fields.h"
#include "platform/x509/stand_in_key.h"

namespace zel {
namespace {

using enum HashAlgorithm;

// MD5 has no row, though the signature table knows it with RSA, so a PSS hash of MD5 counts as
// unknown.
constexpr std::pair<std::string_view, HashAlgorithm> kHashes[] = {
    {oid::kSha1, Sha1}, {oid::kSha224, Sha224}, {oid::kSha256, Sha256}, {oid::kSha384, Sha384}, {oid::kSha512, Sha512},
};

// Order matters where two identifiers share a method: `signatureAlgorithmId` returns the first, so
// the Oiw aliases must stay below the usual forms. RSA-PSS has no row because its hash is in the
// parameters.
constexpr std::pair<std::string_view, SignatureMethod> kSignatureMethods[] = {
    {oid::kSha256WithRsa, {SignatureKind::RsaPkcs1, Sha256}},
    {oid::kEcdsaWithSha256, {SignatureKind::Ecdsa, Sha256}},
    {oid::kSha384WithRsa, {SignatureKind::RsaPkcs1, Sha384}},
    {oid::kEcdsaWithSha384, {SignatureKind::Ecdsa, Sha384}},
    {oid::kSha512WithRsa, {SignatureKind::RsaPkcs1, Sha512}},
    {oid::kEcdsaWithSha512, {SignatureKind::Ecdsa, Sha512}},
    {oid::kSha224WithRsa, {SignatureKind::RsaPkcs1, Sha224}},
    {oid::kEcdsaWithSha224, {SignatureKind::Ecdsa, Sha224}},
    {oid::kSha1WithRsa, {SignatureKind::RsaPkcs1, Sha1}},
    {oid::kEcdsaWithSha1, {SignatureKind::Ecdsa, Sha1}},
    {oid::kSha1WithRsaOiw, {SignatureKind::RsaPkcs1, Sha1}},
    {oid::kMd5WithRsa, {SignatureKind::RsaPkcs1, Md5}},
    {oid::kDsaWithSha1, {SignatureKind::Dsa, Sha1}},
    {oid::kDsaWithSha1Oiw, {SignatureKind::Dsa, Sha1}},
    {oid::kDsaWithSha224, {SignatureKind::Dsa, Sha224}},
    {oid::kDsaWithSha256, {SignatureKind::Dsa, Sha256}},
    {oid::kDsaWithSha384, {SignatureKind::Dsa, Sha384}},
    {oid::kDsaWithSha512, {SignatureKind::Dsa, Sha512}},
    {oid::kMlDsa87, kMlDsaSignature},
};

constexpr std::pair<std::string_view, KeyType> kKeyTypes[] = {
    {oid::kRsaEncryption, KeyType::Rsa}, {oid::kEcPublicKey, KeyType::Ec}, {oid::kRsaPss, KeyType::RsaPss},
    {oid::kDsa, KeyType::Dsa},           {oid::kDsaOiw, KeyType::Dsa},     {oid::kMlDsa87, KeyType::MlDsa},
};

// The context tags of TBSCertificate (RFC 5280) and RSASSA-PSS-params (RFC 8017).
constexpr der::Tag kVersionTag = der::explicitTag(0);
// An implicit tag replaces that of the BIT STRING itself, so the reader is told to expect this
// one. An explicit tag wraps a complete inner value.
constexpr der::Tag kIssuerUniqueIdTag = der::implicitTag(1);
constexpr der::Tag kSubjectUniqueIdTag = der::implicitTag(2);
constexpr der::Tag kExtensionsTag = der::explicitTag(3);
// These reuse numbers from above, such as 0 for the version, without a clash, as they occur in a
// different SEQUENCE.
constexpr der::Tag kPssHashTag = der::explicitTag(0);
constexpr der::Tag kPssMaskTag = der::explicitTag(1);
constexpr der::Tag kPssSaltLengthTag = der::explicitTag(2);
constexpr der::Tag kPssTrailerTag = der::explicitTag(3);
/// trailerFieldBC, the only trailer field there is.
constexpr int64_t kPssTrailer = 1;

template <typename Value, size_t N>
std::optional<Value> lookUp(const std::pair<std::string_view, Value> (&table)[N], std::string_view id) {
    for (const auto& [name, value] : table) {
        if (name == id) return value;
    }
    return std::nullopt;
}

template <typename Value>
std::optional<Value> decodeIfPresent(const CertificateExtension* extension, Value (*decode)(ByteView)) {
    if (!extension) return std::nullopt;
    return decode(extension->value);
}

/// Null when libcrypto refuses it.
OwnedCertificate decodeWithLibcrypto(const ZELKRYCompositeAlgorithmFactory& factory, ByteView der) {
    return decodeInLibrary(factory.library().context(), der);
}

/// libcrypto's path checks insist on a key that it can decode, though they never use it. This one verifies nothing.
void setPlaceholderKey(X509* certificate) {
    // The X25519 base point is the number 9 in 32 little-endian bytes, so any X25519
    // implementation can load it as a public key.
    constexpr uint8_t kBasePoint[32] = {9};
    const OwnedKey key(EVP_PKEY_new_raw_public_key_ex(CryptoLibrary::software().context(), "X25519", nullptr,
                                                      kBasePoint, sizeof kBasePoint));
    require(key && X509_set_pubkey(certificate, key.get()), "decoding a certificate");
}

/// libcrypto fills these caches on first use, and not in a way that is safe for another thread to watch.
void fillCaches(X509* certificate) {
    const ErrorQueueScope errors;
    // With a purpose of -1 this tests no purpose and only fills the extension cache.
    X509_check_purpose(certificate, -1, 0);
    // The policy check passes over the last certificate of a path, as its anchor, so this one goes in twice.
    constexpr int kPathLength = 2;
    STACK_OF(X509)* path = sk_X509_new_null();
    for (int i = 0; i < kPathLength; ++i) sk_X509_push(path, certificate);
    // A failed allocation leaves the list null or short; the policy cache is then simply not
    // filled here.
    if (sk_X509_num(path) == kPathLength) {
        X509_POLICY_TREE* tree = nullptr;
        int explicitPolicy = 0;
        // The result does not matter; the call is made for the policy data that it caches in the
        // certificate.
        X509_policy_check(&tree, &explicitPolicy, path, nullptr, 0);
        X509_policy_tree_free(tree);
    }
    // Frees the list alone. The pushes took no references, so releasing the elements too would
    // free a certificate still in use.
    sk_X509_free(path);
}

}  // namespace

std::optional<HashAlgorithm> hashNamedBy(ByteView algorithmIdentifier) {
    return lookUp(kHashes, AlgorithmIdentifier::decode(algorithmIdentifier).id);
}

std::optional<SignatureMethod> signatureMethodOf(const AlgorithmIdentifier& algorithm) {
    if (algorithm.id != oid::kRsaPss) return lookUp(kSignatureMethods, algorithm.id);
    try {
        const auto [hash, maskHash, saltLength] = PssParameters::decode(algorithm.parameters);
        // Only the usual form of PSS counts as a method: SHA-256 needs MGF1 with SHA-256 and a
        // salt of 32. The defaults pass too, with SHA-1 twice and a salt of 20. SHA-256 with a
        // salt of 20 gives nothing, which sends `isSignedBy` to libcrypto.
        if (!hash || maskHash != hash || saltLength != static_cast<int64_t>(digestSize(*hash))) return std::nullopt;
        return SignatureMethod{SignatureKind::RsaPss, *hash};
    } catch (const ZELException&) {
        return std::nullopt;
    }
}

std::string_view signatureAlgorithmId(SignatureMethod method) {
    for (const auto& [id, candidate] : kSignatureMethods) {
        if (candidate == method) return id;
    }
    // RSA-PSS ends up here, as its identifier alone would not tell the hash.
    return {};
}

AlgorithmIdentifier AlgorithmIdentifier::decode(ByteView der) {
    der::Reader fields = der::Reader::open(der);
    AlgorithmIdentifier algorithm{fields.readObjectId(), {}};
    // The whole encoding is kept, tag included, because `PssParameters::decode` opens it again. It
    // is a view into `der`, which must outlive the result.
    if (!fields.atEnd()) algorithm.parameters = fields.read().encoding;
    fields.expectEnd();
    return algorithm;
}

PssParameters PssParameters::decode(ByteView der) {
    der::Reader fields = der::Reader::open(der);
    PssParameters parameters;
    // An absent field keeps its default, while a hash that is present but unknown overwrites the
    // default with nothing. The two cases must stay apart, or an unknown hash would pass for
    // SHA-1.
    if (const auto field = fields.readOptional(kPssHashTag)) parameters.hash = hashNamedBy(field->content);
    if (const auto field = fields.readOptional(kPssMaskTag)) {
        const auto mask = AlgorithmIdentifier::decode(field->content);
        // The parameters of MGF1 are themselves an algorithm identifier, the one that names its
        // hash.
        parameters.maskHash = mask.id == oid::kMgf1 ? hashNamedBy(mask.parameters) : std::nullopt;
    }
    if (fields.nextIs(kPssSaltLengthTag)) parameters.saltLength = fields.enter(kPssSaltLengthTag).readInteger();
    if (fields.nextIs(kPssTrailerTag) && fields.enter(kPssTrailerTag).readInteger() != kPssTrailer) {
        der::throwMalformed("PSS trailer");
    }
    fields.expectEnd();
    return parameters;
}

Certificate::Certificate(const ZELKRYCompositeAlgorithmFactory& factory, ByteView der)
    : factory_(factory), der_(toBytes(der)) {
    // Reads the member and not the argument: the views kept below must point into the
    // certificate's own copy. They are also why the class cannot be copied.
    der::Reader fields = der::Reader::open(der_);
    signedPart_ = fields.read(der::kSequence).encoding;
    const ByteView outerAlgorithm = fields.read(der::kSequence).encoding;
    // A signature that is not a whole number of bytes is left empty, and never verifies.
    const ByteView signatureBits = fields.readOctets(der::kBitString);
    // The first octet of a BIT STRING counts its unused bits. A 0 is skipped; a 3, say, leaves the
    // signature empty.
    if (!signatureBits.empty() && signatureBits.front() == 0) signature_ = signatureBits.subspan(1);
    fields.expectEnd();
    parseSignedPart(outerAlgorithm);
}

Certificate::~Certificate() {
    // Null when libcrypto's form was never made, which `X509_free` accepts.
    X509_free(native_);
}

void Certificate::parseSignedPart(ByteView outerAlgorithm) {
    der::Reader fields = der::Reader::open(signedPart_);
    // An absent version means v1, the member's initial value.
    if (fields.nextIs(kVersionTag)) {
        const int64_t encoded = fields.enter(kVersionTag).readInteger();
        // The encoding counts from 0, so a 2 becomes version 3. The bound only keeps the
        // conversion within range: a 9 still parses, as version 10.
        if (encoded < 0 || encoded > INT8_MAX) der::throwMalformed("certificate version");
        version_ = static_cast<int>(encoded) + 1;
    }
    serialNumber_ = fields.readOctets(der::kInteger);
    const ByteView algorithm = fields.read(der::kSequence).encoding;
    signatureAlgorithm_ = AlgorithmIdentifier::decode(algorithm);
    // Compares whole encodings, so the same identifier with a NULL parameter on one side and none
    // on the other does not agree.
    signatureAlgorithmsAgree_ = sameBytes(algorithm, outerAlgorithm);
    issuer_ = DistinguishedName(fields.read().encoding);

    der::Reader validity = fields.enter();
    notBefore_ = validity.readTime();
    notAfter_ = validity.readTime();
    validity.expectEnd();

    subject_ = DistinguishedName(fields.read().encoding);
    subjectPublicKeyInfo_ = fields.read().encoding;
    parsePublicKeyInfo();
    // The unique ids and the extensions are read whatever `version_` says, so code that cares
    // about the combination has to test it.
    if (fields.nextIs(kIssuerUniqueIdTag)) issuerUniqueId_ = fields.readBitString(kIssuerUniqueIdTag);
    if (fields.nextIs(kSubjectUniqueIdTag)) subjectUniqueId_ = fields.readBitString(kSubjectUniqueIdTag);
    if (const auto list = fields.readOptional(kExtensionsTag)) parseExtensions(der::Reader::open(list->content));
    fields.expectEnd();
}

void Certificate::parsePublicKeyInfo() {
    der::Reader fields = der::Reader::open(subjectPublicKeyInfo_);
    // The key itself is not decoded yet, so a certificate with an unknown kind of key still
    // parses, and only `publicKey` throws.
    keyAlgorithm_ = AlgorithmIdentifier::decode(fields.read().encoding);
    subjectPublicKey_ = fields.readBitString();
    fields.expectEnd();
}

void Certificate::parseExtensions(der::Reader list) {
    while (!list.atEnd()) extensions_.push_back(readExtension(list));
}

std::optional<SignatureMethod> Certificate::signatureMethod() const {
    return signatureMethodOf(signatureAlgorithm_);
}

bool Certificate::isSignedBy(const Certificate& issuer) const {
    if (!signatureAlgorithmsAgree_) return false;
    if (const auto method = signatureMethod()) {
        try {
            // The signature covers the signed part with its tag and length, which is why
            // `signedPart_` holds the encoding and not just the content.
            return issuer.publicKey()->verify(*method, signedPart_, signature_);
        } catch (const ZELException&) {
            return false;
        }
    }
    // Algorithms that only certificates use, such as EdDSA and SHA-3, are left to libcrypto. A placeholder or a
    // stand-in key is not what was signed, nor does it verify anything.
    const ErrorQueueScope errors;
    // Prefers the cached form if it has the real key, and otherwise decodes a temporary one in the
    // certificate's own library. The caller owns that through `made`, so it lasts beyond the
    // lambda.
    const auto verifiable = [](const Certificate& certificate, OwnedCertificate& made) -> X509* {
        if (X509* const own = certificate.verifiableNative()) return own;
        made = decodeWithLibcrypto(certificate.factory_, certificate.der_);
        return made.get();
    };
    OwnedCertificate madeForIssuer;
    OwnedCertificate madeForSubject;
    X509* signer = verifiable(issuer, madeForIssuer);
    // Borrowed from `signer`, so `madeForIssuer` has to live until the signature is checked.
    EVP_PKEY* key = signer ? X509_get0_pubkey(signer) : nullptr;
    X509* subject = verifiable(*this, madeForSubject);
    // `X509_verify` returns a negative number on errors, so its result must not be used as a plain
    // truth value.
    return key && subject && X509_verify(subject, key) == 1;
}

KeyType Certificate::keyType() const {
    return lookUp(kKeyTypes, keyAlgorithm_.id).value_or(KeyType::Other);
}

std::string Certificate::namedCurve() const {
    der::Reader parameters(keyAlgorithm_.parameters);
    return keyType() == KeyType::Ec && parameters.nextIs(der::kObjectId) ? parameters.readObjectId() : std::string();
}

const PublicKeyPtr& Certificate::publicKey() const {
    // Held while the key is made, so concurrent callers share one key. If that throws,
    // `publicKey_` stays null and the next call tries again. Once set it never changes, so the
    // reference remains good after the lock is released.
    const std::lock_guard lock(lazyMutex_);
    if (!publicKey_) publicKey_ = PublicKey::fromSubjectPublicKeyInfo(factory_, subjectPublicKeyInfo_);
    return publicKey_;
}

const CertificateExtension* Certificate::findExtension(std::string_view id) const {
    // Duplicates are all kept in the list, and this finds the first. The pointer stays good for
    // the certificate's life, as the list does not change after construction.
    const auto found = std::ranges::find(extensions_, id, &CertificateExtension::id);
    return found == extensions_.end() ? nullptr : &*found;
}

std::optional<unsigned> Certificate::keyUsage() const {
    return decodeIfPresent(findExtension(oid::kKeyUsage), decodeKeyUsage);
}

std::optional<BasicConstraints> Certificate::basicConstraints() const {
    return decodeIfPresent(findExtension(oid::kBasicConstraints), decodeBasicConstraints);
}

std::optional<std::vector<std::string>> Certificate::extendedKeyUsage() const {
    return decodeIfPresent(findExtension(oid::kExtendedKeyUsage), decodeExtendedKeyUsage);
}

std::vector<GeneralName> Certificate::subjectAltNames() const {
    const CertificateExtension* extension = findExtension(oid::kSubjectAltName);
    return extension ? decodeGeneralNames(extension->value) : std::vector<GeneralName>();
}

std::string Certificate::describe() const {
    return concat("Subject: ", subject_.toString(), "; Issuer: ", issuer_.toString(),
                  "; Serial: ", toHex(serialNumber_), "; Valid: ", notBefore_, " to ", notAfter_);
}

x509_st* Certificate::native() const {
    // Must come before the lock, since `decodeNative` takes the same mutex and that is not
    // recursive.
    X509* certificate = decodeNative();
    const std::lock_guard lock(lazyMutex_);
    // Filling under the lock, and once, makes other callers of `native` wait until the caches are
    // complete.
    if (certificate && !std::exchange(nativeCachesFilled_, true)) fillCaches(certificate);
    return certificate;
}

x509_st* Certificate::decodeNative() const {
    {
        const std::lock_guard lock(lazyMutex_);
        if (native_) return native_;
    }
    // Before the lock is taken again, as the key takes it too.
    const bool standIn = keyCanStandIn();
    const std::lock_guard lock(lazyMutex_);
    // Another thread may have finished while the lock was free. Its result must stand, because
    // pointers to it may already be in use.
    if (native_) return native_;
    const ErrorQueueScope errors;
    OwnedCertificate certificate = standIn ? decodeWithStandInKey(der_, keyType()) : nullptr;
    nativeIsVerifiable_ = !certificate && keyType() != KeyType::MlDsa;
    if (!certificate) certificate = decodeWithLibcrypto(factory_, der_);
    if (certificate && keyType() == KeyType::MlDsa) setPlaceholderKey(certificate.get());
    // A refusal leaves `native_` null, so the next call decodes again.
    return native_ = certificate.release();
}

X509* Certificate::verifiableNative() const {
    X509* const native = decodeNative();
    // The flag is set together with `native_`, so it is read under the same lock, after the
    // decoding.
    const std::lock_guard lock(lazyMutex_);
    return nativeIsVerifiable_ ? native : nullptr;
}

/// Where libcrypto would decode the key too, for RSA and EC keys, which our own decoding builds from their values.
bool Certificate::keyCanStandIn() const {
    // With a FIPS factory the certificate is left whole to its own library.
    if (factory_.isFips() || (keyType() != KeyType::Rsa && keyType() != KeyType::Ec)) return false;
    try {
        return publicKey()->type() == keyType();
    } catch (const ZELException&) {
        return false;
    }
}

std::string oid::displayName(std::string_view dotted) {
    const ErrorQueueScope errors;
    // `OBJ_txt2nid` needs a terminated string, which a view does not promise.
    const std::string text(dotted);
    const int id = OBJ_txt2nid(text.c_str());
    return id == NID_undef ? text : OBJ_nid2ln(id);
}

}  // namespace zel
