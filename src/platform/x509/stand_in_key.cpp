// The stand-in EC key is an older key of libcrypto's, whose point encoding is set through a deprecated routine.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "platform/x509/stand_in_key.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/provider.h>
#include <openssl/x509v3.h>

#include <optional>

#include "platform/base/exception.h"
#include "platform/crypto/algorithms.h"
#include "platform/crypto/crypto_library.h"

namespace zel {
namespace {

// The one algorithm that the lean context offers: SHA-1, for the fingerprint by which libcrypto tells certificates
// apart. It is the software library's own, called through its provider's functions.
const DigestFunctions& sha1() {
    return CryptoLibrary::software().digest(HashAlgorithm::Sha1);
}

constexpr size_t kSha1Size = digestSize(HashAlgorithm::Sha1);
constexpr size_t kSha1BlockSize = hashBlockSize(HashAlgorithm::Sha1);

void* newDigest(void*) {
    return sha1().create(sha1().provider);
}

void* copyDigest(void* context) {
    return sha1().copy(context);
}

void freeDigest(void* context) {
    sha1().destroy(context);
}

int initDigest(void* context, const OSSL_PARAM parameters[]) {
    return sha1().init(context, parameters);
}

int updateDigest(void* context, const unsigned char* data, size_t size) {
    return sha1().update(context, data, size);
}

int finishDigest(void* context, unsigned char* out, size_t* size, size_t room) {
    return sha1().finish(context, out, size, room);
}

int digestParameters(OSSL_PARAM parameters[]) {
    OSSL_PARAM* parameter = OSSL_PARAM_locate(parameters, OSSL_DIGEST_PARAM_BLOCK_SIZE);
    if (parameter && !OSSL_PARAM_set_size_t(parameter, kSha1BlockSize)) return 0;
    parameter = OSSL_PARAM_locate(parameters, OSSL_DIGEST_PARAM_SIZE);
    if (parameter && !OSSL_PARAM_set_size_t(parameter, kSha1Size)) return 0;
    parameter = OSSL_PARAM_locate(parameters, OSSL_DIGEST_PARAM_XOF);
    if (parameter && !OSSL_PARAM_set_int(parameter, 0)) return 0;
    parameter = OSSL_PARAM_locate(parameters, OSSL_DIGEST_PARAM_ALGID_ABSENT);
    return !parameter || OSSL_PARAM_set_int(parameter, 0);
}

const OSSL_PARAM* gettableDigestParameters(void*) {
    static const OSSL_PARAM kGettable[] = {OSSL_PARAM_size_t(OSSL_DIGEST_PARAM_BLOCK_SIZE, nullptr),
                                           OSSL_PARAM_size_t(OSSL_DIGEST_PARAM_SIZE, nullptr),
                                           OSSL_PARAM_int(OSSL_DIGEST_PARAM_XOF, nullptr),
                                           OSSL_PARAM_int(OSSL_DIGEST_PARAM_ALGID_ABSENT, nullptr), OSSL_PARAM_END};
    return kGettable;
}

template <typename Function>
OSSL_DISPATCH entry(int id, Function* function) {
    return {id, reinterpret_cast<void (*)()>(function)};
}

const OSSL_ALGORITHM* queryOperation(void*, int operation, int* noCache) {
    static const OSSL_DISPATCH kFunctions[] = {entry(OSSL_FUNC_DIGEST_NEWCTX, newDigest),
                                               entry(OSSL_FUNC_DIGEST_DUPCTX, copyDigest),
                                               entry(OSSL_FUNC_DIGEST_FREECTX, freeDigest),
                                               entry(OSSL_FUNC_DIGEST_INIT, initDigest),
                                               entry(OSSL_FUNC_DIGEST_UPDATE, updateDigest),
                                               entry(OSSL_FUNC_DIGEST_FINAL, finishDigest),
                                               entry(OSSL_FUNC_DIGEST_GET_PARAMS, digestParameters),
                                               entry(OSSL_FUNC_DIGEST_GETTABLE_PARAMS, gettableDigestParameters),
                                               {0, nullptr}};
    static const OSSL_ALGORITHM kDigests[] = {{"SHA1:SHA-1:SSL3-SHA1:1.3.14.3.2.26", "provider=zelssl-fingerprint",
                                               kFunctions, "SHA-1, for certificate fingerprints"},
                                              {nullptr, nullptr, nullptr, nullptr}};
    *noCache = 0;
    return operation == OSSL_OP_DIGEST ? kDigests : nullptr;
}

int startProvider(const OSSL_CORE_HANDLE*, const OSSL_DISPATCH*, const OSSL_DISPATCH** out, void** context) {
    static const OSSL_DISPATCH kProvider[] = {entry(OSSL_FUNC_PROVIDER_QUERY_OPERATION, queryOperation), {0, nullptr}};
    *out = kProvider;
    *context = nullptr;
    return 1;
}

/// Keys that libcrypto holds in its older form, which encodes itself without an encoder context.
struct StandIns {
    OSSL_LIB_CTX* context;
    EVP_PKEY* rsa;
    EVP_PKEY* ec;
};

/// An RSA key of modulus 197 and exponent 3.
constexpr uint8_t kRsaStandIn[] = {0x30, 0x07, 0x02, 0x02, 0x00, 0xc5, 0x02, 0x01, 0x03};
/// The named curve P-384 (RFC 5480).
constexpr uint8_t kEcStandInCurve[] = {0x06, 0x05, 0x2b, 0x81, 0x04, 0x00, 0x22};
/// The point at infinity (SEC 1, section 2.3.3), whose encoding takes no arithmetic: libcrypto encodes a stand-in's
/// point each time it goes into a certificate, though the certificate's own encoding takes its place at once.
constexpr uint8_t kEcStandInPoint[] = {0x00};

OwnedKey legacyEcKey() {
    const uint8_t* next = kEcStandInCurve;
    EVP_PKEY* key = require(d2i_KeyParams(EVP_PKEY_EC, nullptr, &next, sizeof kEcStandInCurve), "making a key");
    OwnedKey owned(key);
    next = kEcStandInPoint;
    require(d2i_PublicKey(EVP_PKEY_EC, &key, &next, sizeof kEcStandInPoint), "making a key");
    // Decoding takes the form from the first byte, and a 0 there is a form in which nothing encodes.
    const Owned<EC_KEY, EC_KEY_free> ec(require(EVP_PKEY_get1_EC_KEY(key), "making a key"));
    EC_KEY_set_conv_form(ec.get(), POINT_CONVERSION_UNCOMPRESSED);
    return owned;
}

/// Null when libcrypto lacks what they need. Never destroyed, as the certificates that hold them are cached.
const StandIns* standIns() {
    static const StandIns* const made = []() -> const StandIns* {
        try {
            const ErrorQueueScope errors;
            Owned<OSSL_LIB_CTX, OSSL_LIB_CTX_free> context(require(OSSL_LIB_CTX_new(), "starting libcrypto"));
            // Loading a provider by name keeps the default one out of the context.
            constexpr const char* kName = "zelssl-fingerprint";
            require(OSSL_PROVIDER_add_builtin(context.get(), kName, startProvider), "starting libcrypto");
            require(OSSL_PROVIDER_load(context.get(), kName), "starting libcrypto");
            const uint8_t* next = kRsaStandIn;
            OwnedKey rsa(require(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &next, sizeof kRsaStandIn), "making a key"));
            OwnedKey ec = legacyEcKey();
            // An older key has no provider; one that has would be encoded through an encoder context.
            if (EVP_PKEY_get0_provider(rsa.get()) || EVP_PKEY_get0_provider(ec.get())) return nullptr;
            return new StandIns{context.release(), rsa.release(), ec.release()};
        } catch (const ZELException&) {
            return nullptr;
        }
    }();
    return made;
}

/// What `X509_PUBKEY_set0_param` takes over: copies of the algorithm, its parameters and the key's bits.
struct EncodedKey {
    Owned<ASN1_OBJECT, ASN1_OBJECT_free> algorithm;
    int parameterType = V_ASN1_UNDEF;
    Owned<ASN1_OBJECT, ASN1_OBJECT_free> curve;
    Bytes bits;
};

std::optional<EncodedKey> copyEncodedKey(const X509_PUBKEY* key) {
    ASN1_OBJECT* algorithm = nullptr;
    const uint8_t* bits = nullptr;
    int size = 0;
    X509_ALGOR* identifier = nullptr;
    if (!X509_PUBKEY_get0_param(&algorithm, &bits, &size, &identifier, key)) return std::nullopt;
    const ASN1_OBJECT* ignored = nullptr;
    const void* parameter = nullptr;
    EncodedKey copy;
    X509_ALGOR_get0(&ignored, &copy.parameterType, &parameter, identifier);
    copy.algorithm.reset(OBJ_dup(algorithm));
    if (copy.parameterType == V_ASN1_OBJECT) {
        copy.curve.reset(OBJ_dup(static_cast<const ASN1_OBJECT*>(parameter)));
        if (!copy.curve) return std::nullopt;
    } else if (copy.parameterType != V_ASN1_NULL && copy.parameterType != V_ASN1_UNDEF) {
        return std::nullopt;
    }
    if (!copy.algorithm || size < 0) return std::nullopt;
    copy.bits.assign(bits, bits + size);
    return copy;
}

bool restoreEncodedKey(X509_PUBKEY* key, EncodedKey& encoded) {
    if (encoded.bits.empty()) return false;
    auto* bits = static_cast<uint8_t*>(OPENSSL_memdup(encoded.bits.data(), encoded.bits.size()));
    if (!bits) return false;
    if (!X509_PUBKEY_set0_param(key, encoded.algorithm.get(), encoded.parameterType, encoded.curve.get(), bits,
                                static_cast<int>(encoded.bits.size()))) {
        OPENSSL_free(bits);
        return false;
    }
    static_cast<void>(encoded.algorithm.release());  // The key owns them now.
    static_cast<void>(encoded.curve.release());
    return true;
}

bool encodesAs(X509* certificate, ByteView der) {
    uint8_t* encoding = nullptr;
    const int size = i2d_X509(certificate, &encoding);
    const bool same = size >= 0 && sameBytes(ByteView(encoding, static_cast<size_t>(size)), der);
    OPENSSL_free(encoding);
    return same;
}

}  // namespace

OwnedCertificate decodeInLibrary(OSSL_LIB_CTX* library, ByteView der) {
    X509* certificate = require(X509_new_ex(library, nullptr), "decoding a certificate");
    const uint8_t* next = der.data();
    // A refusal frees the certificate itself.
    if (!d2i_X509(&certificate, &next, static_cast<long>(der.size()))) return nullptr;
    return OwnedCertificate(certificate);
}

OwnedCertificate decodeWithStandInKey(ByteView der, KeyType type) {
    const StandIns* keys = standIns();
    if (!keys || (type != KeyType::Rsa && type != KeyType::Ec)) return nullptr;
    OwnedCertificate owned = decodeInLibrary(keys->context, der);
    if (!owned) return nullptr;
    X509* const certificate = owned.get();

    std::optional<EncodedKey> encoded = copyEncodedKey(X509_get_X509_PUBKEY(certificate));
    if (!encoded) return nullptr;
    if (!X509_set_pubkey(certificate, type == KeyType::Rsa ? keys->rsa : keys->ec)) return nullptr;
    if (!restoreEncodedKey(X509_get_X509_PUBKEY(certificate), *encoded) || !encodesAs(certificate, der)) return nullptr;
    return owned;
}

}  // namespace zel
