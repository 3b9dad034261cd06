/*
 * Finds algorithms in libcrypto's providers and keeps their raw function pointers, so that callers
 * reach an implementation without going through EVP. The constructor walks the name tables once
 * and stores a row for each entry, whether a provider offers it or not; a null provider name marks
 * the ones that are missing. Later lookups turn an enum value, or an algorithm and key size, into
 * a row index, so the vectors must keep the order of the tables. `software` and `fips` each build
 * at most one library, on first use, and keep it until the process ends.
 */
#include "platform/crypto/crypto_library.h"

#include <openssl/conf.h>
#include <openssl/core_names.h>
#include <openssl/provider.h>

#include "platform/base/exception.h"
#include "platform/crypto/libcrypto.h"

namespace zel {
namespace {

using Providers = std::span<OSSL_PROVIDER* const>;

// In the order of HashAlgorithm.
constexpr const char* kHashNames[] = {"MD5", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512", "MD5-SHA1"};

template <typename Algorithm>
struct CipherRow {
    Algorithm algorithm;
    size_t keySize;
    size_t blockSize;
    const char* name;
};

// Matches a key of whatever length but zero, which `findCipherRow` refuses before it looks at a
// row.
constexpr size_t kAnyKeySize = 0;

// A row's position here is also its index in `ciphers_`, so the constructor must load these in
// order and skip none.
constexpr CipherRow<CipherAlgorithm> kCiphers[] = {
    {CipherAlgorithm::AesCbc, 16, 16, "AES-128-CBC"},
    {CipherAlgorithm::AesCbc, 32, 16, "AES-256-CBC"},
    {CipherAlgorithm::TripleDesCbc, 24, 8, "DES-EDE3-CBC"},
    {CipherAlgorithm::DesCbc, 8, 8, "DES-CBC"},
    {CipherAlgorithm::Rc2Cbc, 16, 8, "RC2-CBC"},
    {CipherAlgorithm::Rc4, kAnyKeySize, 1, "RC4"},
};

// CCM with the short tag repeats the names of plain CCM: the provider has one implementation for
// both, and the tag length is the caller's to set. The block size is 1 because these modes take
// input of any length.
constexpr CipherRow<AeadAlgorithm> kAeads[] = {
    {AeadAlgorithm::AesGcm, 16, 1, "AES-128-GCM"},
    {AeadAlgorithm::AesGcm, 32, 1, "AES-256-GCM"},
    {AeadAlgorithm::ChaCha20Poly1305, 32, 1, "ChaCha20-Poly1305"},
    {AeadAlgorithm::AesCcm, 16, 1, "AES-128-CCM"},
    {AeadAlgorithm::AesCcm, 32, 1, "AES-256-CCM"},
    {AeadAlgorithm::AesCcm8, 16, 1, "AES-128-CCM"},
    {AeadAlgorithm::AesCcm8, 32, 1, "AES-256-CCM"},
};

struct CurveRow {
    Curve curve;
    const char* name;
    // True for the curves that share the "EC" key manager and have to be told their group. The
    // others each have a key manager of their own name.
    bool hasPoints;
};

// In the order of Curve.
constexpr CurveRow kCurves[] = {
    {Curve::Secp256r1, "prime256v1", true}, {Curve::Secp384r1, "secp384r1", true},
    {Curve::Secp521r1, "secp521r1", true},  {Curve::X25519, "X25519", false},
    {Curve::X448, "X448", false},
};

/// One algorithm's entry in a provider.
struct Implementation : ProviderAlgorithm {
    // Ends with an entry whose id is zero. Null when no provider offers the algorithm, and then
    // `bind` does nothing.
    const OSSL_DISPATCH* table = nullptr;

    // Leaves `function` as it was when the table lacks `id`, so callers start from null pointers
    // and can test for an optional function.
    template <typename Function>
    void bind(Function*& function, int id) const {
        for (const OSSL_DISPATCH* entry = table; entry && entry->function_id != 0; ++entry) {
            if (entry->function_id == id) function = reinterpret_cast<Function*>(entry->function);
        }
    }
};

// Providers list aliases separated by colons. With colons around both sides only a whole name
// matches: "MD5" is not found in "MD5-SHA1". The lookup bypasses libcrypto's property queries, so
// implementations that a provider marks as not FIPS approved are excluded here by hand.
bool offers(const OSSL_ALGORITHM& algorithm, const std::string& name) {
    const std::string names = std::string(":") + algorithm.algorithm_names + ":";
    const std::string_view properties = algorithm.property_definition ? algorithm.property_definition : "";
    return names.find(":" + name + ":") != std::string::npos && properties.find("fips=no") == std::string_view::npos;
}

// The first provider in the list that offers the name wins, so their order is a preference. A null
// provider, one that did not load, is passed over.
Implementation findImplementation(Providers providers, int operation, const char* name) {
    for (OSSL_PROVIDER* provider : providers) {
        if (!provider) continue;
        int noCache = 0;
        const OSSL_ALGORITHM* algorithm = OSSL_PROVIDER_query_operation(provider, operation, &noCache);
        for (; algorithm && algorithm->algorithm_names; ++algorithm) {
            if (!offers(*algorithm, name)) continue;
            return {{name, OSSL_PROVIDER_get0_name(provider), OSSL_PROVIDER_get0_provider_ctx(provider)},
                    algorithm->implementation};
        }
    }
    // The name is kept even without a provider, as `available` needs it to report what is missing.
    return {{name}};
}

// Copies only the name and provider part. The function pointers start as null, so one that the
// provider lacks stays null after `bind`.
template <typename Functions>
Functions unbound(const Implementation& implementation) {
    Functions functions{};
    static_cast<ProviderAlgorithm&>(functions) = implementation;
    return functions;
}

DigestFunctions loadDigest(Providers providers, const char* name) {
    const Implementation found = findImplementation(providers, OSSL_OP_DIGEST, name);
    auto digest = unbound<DigestFunctions>(found);
    found.bind(digest.create, OSSL_FUNC_DIGEST_NEWCTX);
    found.bind(digest.copy, OSSL_FUNC_DIGEST_DUPCTX);
    found.bind(digest.destroy, OSSL_FUNC_DIGEST_FREECTX);
    found.bind(digest.init, OSSL_FUNC_DIGEST_INIT);
    found.bind(digest.update, OSSL_FUNC_DIGEST_UPDATE);
    found.bind(digest.finish, OSSL_FUNC_DIGEST_FINAL);
    return digest;
}

// Serves plain ciphers and AEADs alike. The block size comes from the table and is not asked of
// the provider.
CipherFunctions loadCipher(Providers providers, const char* name, size_t blockSize) {
    const Implementation found = findImplementation(providers, OSSL_OP_CIPHER, name);
    auto cipher = unbound<CipherFunctions>(found);
    cipher.blockSize = blockSize;
    found.bind(cipher.create, OSSL_FUNC_CIPHER_NEWCTX);
    found.bind(cipher.destroy, OSSL_FUNC_CIPHER_FREECTX);
    found.bind(cipher.initEncrypt, OSSL_FUNC_CIPHER_ENCRYPT_INIT);
    found.bind(cipher.initDecrypt, OSSL_FUNC_CIPHER_DECRYPT_INIT);
    found.bind(cipher.process, OSSL_FUNC_CIPHER_CIPHER);
    found.bind(cipher.update, OSSL_FUNC_CIPHER_UPDATE);
    found.bind(cipher.finish, OSSL_FUNC_CIPHER_FINAL);
    found.bind(cipher.getParameters, OSSL_FUNC_CIPHER_GET_CTX_PARAMS);
    found.bind(cipher.setParameters, OSSL_FUNC_CIPHER_SET_CTX_PARAMS);
    return cipher;
}

// Makes a key without key values, as the model that `curveKeyWithPublicValue` copies. An EC key
// gets its group here, once, so that the copies need not load it again.
void* makeEmptyKey(const Implementation& keys, OSSL_FUNC_keymgmt_import_fn* load, const CurveRow& row) {
    OSSL_FUNC_keymgmt_new_fn* create = nullptr;
    keys.bind(create, OSSL_FUNC_KEYMGMT_NEW);
    void* key = require(create(keys.provider), row.name);
    if (row.hasPoints) {
        const OSSL_PARAM group[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(row.name), 0),
            OSSL_PARAM_END};
        require(load(key, OSSL_KEYMGMT_SELECT_DOMAIN_PARAMETERS, group), row.name);
    }
    return key;
}

CurveFunctions loadCurve(Providers providers, const CurveRow& row) {
    const Implementation keys = findImplementation(providers, OSSL_OP_KEYMGMT, row.hasPoints ? "EC" : row.name);
    const Implementation exchange = findImplementation(providers, OSSL_OP_KEYEXCH, row.hasPoints ? "ECDH" : row.name);
    // A curve needs both a key manager and a key exchange. Taking the provider from `exchange`
    // only when `keys` was found leaves the provider name null if either is missing.
    auto curve = unbound<CurveFunctions>(keys.table ? exchange : keys);
    // Replaces the "EC" or "ECDH" that the search used, which would be the same for three curves.
    curve.name = row.name;
    if (!curve.providerName) return curve;

    curve.fieldSize = curveFieldSize(row.curve);
    curve.hasPoints = row.hasPoints;
    keys.bind(curve.import, OSSL_FUNC_KEYMGMT_IMPORT);
    // `curve.import` must be bound before this, as it loads the group.
    curve.emptyKey = makeEmptyKey(keys, curve.import, row);
    keys.bind(curve.startGenerating, OSSL_FUNC_KEYMGMT_GEN_INIT);
    keys.bind(curve.setTemplate, OSSL_FUNC_KEYMGMT_GEN_SET_TEMPLATE);
    keys.bind(curve.generate, OSSL_FUNC_KEYMGMT_GEN);
    keys.bind(curve.endGenerating, OSSL_FUNC_KEYMGMT_GEN_CLEANUP);
    keys.bind(curve.copyKey, OSSL_FUNC_KEYMGMT_DUP);
    keys.bind(curve.destroyKey, OSSL_FUNC_KEYMGMT_FREE);
    keys.bind(curve.getParameters, OSSL_FUNC_KEYMGMT_GET_PARAMS);
    keys.bind(curve.setParameters, OSSL_FUNC_KEYMGMT_SET_PARAMS);
    exchange.bind(curve.createExchange, OSSL_FUNC_KEYEXCH_NEWCTX);
    exchange.bind(curve.initExchange, OSSL_FUNC_KEYEXCH_INIT);
    exchange.bind(curve.setPeer, OSSL_FUNC_KEYEXCH_SET_PEER);
    exchange.bind(curve.derive, OSSL_FUNC_KEYEXCH_DERIVE);
    exchange.bind(curve.destroyExchange, OSSL_FUNC_KEYEXCH_FREECTX);
    return curve;
}

/// Unavailable unless the provider that offers ECDSA is the one whose key manager makes the EC keys.
SignatureFunctions loadEcdsa(Providers providers) {
    const Implementation keys = findImplementation(providers, OSSL_OP_KEYMGMT, "EC");
    const Implementation found = findImplementation(providers, OSSL_OP_SIGNATURE, "ECDSA");
    auto ecdsa = unbound<SignatureFunctions>(found);
    found.bind(ecdsa.create, OSSL_FUNC_SIGNATURE_NEWCTX);
    found.bind(ecdsa.destroy, OSSL_FUNC_SIGNATURE_FREECTX);
    found.bind(ecdsa.initVerify, OSSL_FUNC_SIGNATURE_VERIFY_INIT);
    found.bind(ecdsa.verify, OSSL_FUNC_SIGNATURE_VERIFY);
    // A key is an opaque object that only the provider that made it can read, so ECDSA from a
    // different provider could not use these keys. Clearing the name marks the whole algorithm as
    // unavailable.
    const bool complete = ecdsa.create && ecdsa.destroy && ecdsa.initVerify && ecdsa.verify;
    if (!complete || !keys.providerName || keys.provider != found.provider) ecdsa.providerName = nullptr;
    return ecdsa;
}

/// Null where the library lacks the curve.
const EVP_PKEY* makeCurveOnlyKey(OSSL_LIB_CTX* context, const CurveFunctions& curve) {
    if (!curve.providerName || !curve.hasPoints) return nullptr;
    try {
        const ErrorQueueScope errors;
        OSSL_PARAM parameters[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(curve.name), 0),
            OSSL_PARAM_END};
        // Released because the library holds it as a plain pointer for as long as it lives.
        return keyFromParameters(context, "EC", EVP_PKEY_KEY_PARAMETERS, parameters).release();
    } catch (const ZELException&) {
        return nullptr;
    }
}

/// The row of `table`, once a provider offers its algorithm.
template <typename Functions>
const Functions& available(const std::vector<Functions>& table, size_t row) {
    const Functions& functions = table[row];
    if (!functions.providerName) throwUnavailable(functions.name);
    return functions;
}

// Returns the index of the first row that fits, which is also the index in the loaded vector.
// AES-GCM with a 32-byte key gives row 1, RC4 with 16 bytes gives row 5, and AES-CBC with 24 bytes
// fits no row and fails.
template <typename Algorithm, size_t N>
size_t findCipherRow(const CipherRow<Algorithm> (&rows)[N], Algorithm algorithm, size_t keySize) {
    // A zero key size would equal `kAnyKeySize` and so pass for RC4; the loop does not run for it.
    for (size_t i = 0; i < N && keySize > 0; ++i) {
        if (rows[i].algorithm == algorithm && (rows[i].keySize == keySize || rows[i].keySize == kAnyKeySize)) return i;
    }
    throwCryptoFailure("the check of a key's length");
}

/// The fips provider runs only with the integrity data that its installation put into libcrypto's configuration.
void loadSystemConfiguration(OSSL_LIB_CTX* context) {
    // The path is a copy that must be freed. It may be null, which skips the loading and which
    // `OPENSSL_free` accepts.
    char* path = CONF_get1_default_config_file();
    if (path) OSSL_LIB_CTX_load_config(context, path);
    OPENSSL_free(path);
}

}  // namespace

// A failed copy goes to `require`, but a value that the provider rejects gives an empty object, so
// the caller must test the result. `selection` says which parts of the empty key are copied.
ProviderObject curveKeyWithPublicValue(const CurveFunctions& curve, int selection, ByteView value,
                                       std::string_view copying) {
    ProviderObject key(require(curve.copyKey(curve.emptyKey, selection), copying), curve.destroyKey);
    const OSSL_PARAM encoded[] = {
        OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, const_cast<uint8_t*>(value.data()), value.size()),
        OSSL_PARAM_END};
    if (curve.setParameters(key.get(), encoded) <= 0) key.reset();
    return key;
}

// `key` must come from the provider of `functions`. A failure to set up gives false, just as a
// wrong signature does.
bool verifyDigest(const SignatureFunctions& functions, void* key, ByteView digest, ByteView signature) {
    const ProviderObject context(functions.create(functions.provider, nullptr), functions.destroy);
    const OSSL_PARAM none[] = {OSSL_PARAM_END};
    // Only 1 means a valid signature; an error may be reported as a negative number, which must
    // not count as true.
    return context && functions.initVerify(context.get(), key, none) > 0 &&
           functions.verify(context.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
}

const char* hashName(HashAlgorithm hash) {
    return kHashNames[static_cast<size_t>(hash)];
}

const char* curveName(Curve curve) {
    return kCurves[static_cast<size_t>(curve)].name;
}

// `providers` is read only during construction, so it may be a local array of the caller. The
// curves must be loaded before their curve-only keys, which are made from those rows and share
// their indexes.
CryptoLibrary::CryptoLibrary(OSSL_LIB_CTX* context, Providers providers) : context_(context) {
    for (const char* name : kHashNames) digests_.push_back(loadDigest(providers, name));
    for (const auto& row : kCiphers) ciphers_.push_back(loadCipher(providers, row.name, row.blockSize));
    for (const auto& row : kAeads) aeads_.push_back(loadCipher(providers, row.name, row.blockSize));
    for (const auto& row : kCurves) curves_.push_back(loadCurve(providers, row));
    for (const CurveFunctions& curve : curves_) curveOnlyKeys_.push_back(makeCurveOnlyKey(context_, curve));
    ecdsa_ = loadEcdsa(providers);
}

const CryptoLibrary& CryptoLibrary::software() {
    // Initialised once, even when several threads call first. The object is never deleted, so
    // references to its rows stay valid while static objects are destroyed at exit.
    static const CryptoLibrary* const library = [] {
        const ErrorQueueScope errors;
        OSSL_LIB_CTX* context = require(OSSL_LIB_CTX_new(), "starting libcrypto");
        // Without the legacy provider only RC2, RC4 and DES are missing.
        OSSL_PROVIDER* const providers[] = {require(OSSL_PROVIDER_load(context, "default"), "starting libcrypto"),
                                            OSSL_PROVIDER_load(context, "legacy")};
        return new CryptoLibrary(context, providers);
    }();
    return *library;
}

// Null when the fips provider does not load. That answer is remembered too, so a later change of
// the configuration has no effect on a running process.
const CryptoLibrary* CryptoLibrary::fips() {
    static const CryptoLibrary* const library = []() -> const CryptoLibrary* {
        const ErrorQueueScope errors;
        Owned<OSSL_LIB_CTX, OSSL_LIB_CTX_free> context(require(OSSL_LIB_CTX_new(), "starting libcrypto"));
        // Has to come before the provider is loaded, which reads its settings from this context.
        loadSystemConfiguration(context.get());
        OSSL_PROVIDER* const providers[] = {OSSL_PROVIDER_load(context.get(), "fips")};
        if (!providers[0]) return nullptr;
        // The base provider has the key decoders, and no cryptography.
        require(OSSL_PROVIDER_load(context.get(), "base"), "starting libcrypto");
        // Restricts what EVP fetches from this context. The rows do not depend on it, as they are
        // looked up in the fips provider alone.
        require(EVP_default_properties_enable_fips(context.get(), 1), "entering FIPS mode");
        return new CryptoLibrary(context.release(), providers);
    }();
    return library;
}

bool CryptoLibrary::supports(HashAlgorithm hash) const {
    return digests_[static_cast<size_t>(hash)].providerName != nullptr;
}

bool CryptoLibrary::supports(Curve curve) const {
    return curves_[static_cast<size_t>(curve)].providerName != nullptr;
}

// Lists only what a provider offers. The CCM names occur twice among the AEADs, and `emplace`
// keeps the first.
std::map<std::string, std::string> CryptoLibrary::providerNames() const {
    std::map<std::string, std::string> names;
    const auto add = [&names](const auto& algorithms) {
        for (const ProviderAlgorithm& algorithm : algorithms) {
            if (algorithm.providerName) names.emplace(algorithm.name, algorithm.providerName);
        }
    };
    add(digests_);
    add(ciphers_);
    add(aeads_);
    add(curves_);
    return names;
}

const DigestFunctions& CryptoLibrary::digest(HashAlgorithm hash) const {
    return available(digests_, static_cast<size_t>(hash));
}

const CipherFunctions& CryptoLibrary::cipher(CipherAlgorithm algorithm, size_t keySize) const {
    return available(ciphers_, findCipherRow(kCiphers, algorithm, keySize));
}

const CipherFunctions& CryptoLibrary::cipher(AeadAlgorithm algorithm, size_t keySize) const {
    return available(aeads_, findCipherRow(kAeads, algorithm, keySize));
}

const CurveFunctions& CryptoLibrary::curve(Curve curve) const {
    return available(curves_, static_cast<size_t>(curve));
}

// Unlike `curve`, this does not throw: null means that the curve is unavailable, has no points, or
// that its key could not be made.
const EVP_PKEY* CryptoLibrary::curveOnlyKey(Curve curve) const {
    return curveOnlyKeys_[static_cast<size_t>(curve)];
}

}  // namespace zel
