#pragma once

#include <openssl/core_dispatch.h>

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/crypto/algorithms.h"

struct evp_pkey_st;

// For the platform layer only.
//
// Digests, ciphers and curves are called through their provider's own functions (see provider-base(7)), looked up
// once. The EVP wrappers around those functions take shared locks and reference counts on every use, which costs
// more than a short hash does and keeps threads from scaling.
namespace zel {

/// An object that a provider made, with the provider's function that frees it.
using ProviderObject = std::unique_ptr<void, void (*)(void*)>;

struct ProviderAlgorithm {
    const char* name = nullptr;
    const char* providerName = nullptr;  ///< Null when no provider offers the algorithm.
    void* provider = nullptr;
};

struct DigestFunctions : ProviderAlgorithm {
    OSSL_FUNC_digest_newctx_fn* create;
    OSSL_FUNC_digest_dupctx_fn* copy;
    OSSL_FUNC_digest_freectx_fn* destroy;
    OSSL_FUNC_digest_init_fn* init;
    OSSL_FUNC_digest_update_fn* update;
    OSSL_FUNC_digest_final_fn* finish;
};

struct CipherFunctions : ProviderAlgorithm {
    size_t blockSize;
    OSSL_FUNC_cipher_newctx_fn* create;
    OSSL_FUNC_cipher_freectx_fn* destroy;
    OSSL_FUNC_cipher_encrypt_init_fn* initEncrypt;
    OSSL_FUNC_cipher_decrypt_init_fn* initDecrypt;
    OSSL_FUNC_cipher_cipher_fn* process;
    OSSL_FUNC_cipher_update_fn* update;
    OSSL_FUNC_cipher_final_fn* finish;
    OSSL_FUNC_cipher_get_ctx_params_fn* getParameters;
    OSSL_FUNC_cipher_set_ctx_params_fn* setParameters = nullptr;  ///< Null where only a start takes parameters.

    auto* init(CipherDirection direction) const {
        return direction == CipherDirection::Encrypt ? initEncrypt : initDecrypt;
    }
};

struct CurveFunctions : ProviderAlgorithm {
    size_t fieldSize;
    bool hasPoints;  ///< Public values are points, not bare coordinates.
    void* emptyKey;  ///< Holds only the curve; copying that is much faster than building it by name.
    OSSL_FUNC_keymgmt_gen_init_fn* startGenerating;
    OSSL_FUNC_keymgmt_gen_set_template_fn* setTemplate;
    OSSL_FUNC_keymgmt_gen_fn* generate;
    OSSL_FUNC_keymgmt_gen_cleanup_fn* endGenerating;
    OSSL_FUNC_keymgmt_dup_fn* copyKey;
    OSSL_FUNC_keymgmt_import_fn* import;
    OSSL_FUNC_keymgmt_free_fn* destroyKey;
    OSSL_FUNC_keymgmt_get_params_fn* getParameters;
    OSSL_FUNC_keymgmt_set_params_fn* setParameters;
    OSSL_FUNC_keyexch_newctx_fn* createExchange;
    OSSL_FUNC_keyexch_init_fn* initExchange;
    OSSL_FUNC_keyexch_set_peer_fn* setPeer;
    OSSL_FUNC_keyexch_derive_fn* derive;
    OSSL_FUNC_keyexch_freectx_fn* destroyExchange;
};

/// A copy of `curve`'s empty key, of the parts that `selection` names, that holds the encoded public value `value`;
/// null where the key manager refuses the value, as it does a point off the curve. Throws `copying` when there is no
/// copy.
ProviderObject curveKeyWithPublicValue(const CurveFunctions& curve, int selection, ByteView value,
                                       std::string_view copying);

/// The verifying half of a signature algorithm, for keys of its provider's own key manager.
struct SignatureFunctions : ProviderAlgorithm {
    OSSL_FUNC_signature_newctx_fn* create;
    OSSL_FUNC_signature_freectx_fn* destroy;
    OSSL_FUNC_signature_verify_init_fn* initVerify;
    OSSL_FUNC_signature_verify_fn* verify;
};

/// Whether `signature` signs `digest` for `key`, a key of the provider's own key manager, through `functions`. A
/// function of its own, which the fuzzer's "accept any signature" stands in for, as it does for libcrypto's checks.
bool verifyDigest(const SignatureFunctions& functions, void* key, ByteView digest, ByteView signature);

/// libcrypto's names.
const char* hashName(HashAlgorithm hash);
const char* curveName(Curve curve);

/// A private libcrypto context and its algorithms. Never destroyed: other threads, and libcrypto's own exit
/// handler, may run while the process ends.
class CryptoLibrary {
public:
    static const CryptoLibrary& software();
    /// Null when the fips provider is not installed or fails its self-test.
    static const CryptoLibrary* fips();

    OSSL_LIB_CTX* context() const { return context_; }

    bool supports(HashAlgorithm hash) const;
    bool supports(Curve curve) const;
    std::map<std::string, std::string> providerNames() const;

    // These throw `PlatformError::AlgorithmUnavailable` for what is not available.
    const DigestFunctions& digest(HashAlgorithm hash) const;
    const CipherFunctions& cipher(CipherAlgorithm algorithm, size_t keySize) const;
    const CipherFunctions& cipher(AeadAlgorithm algorithm, size_t keySize) const;
    const CurveFunctions& curve(Curve curve) const;
    /// A key that holds only the curve, from which an EC key is made by setting its point: a copy of it costs a fifth
    /// of a key built from the curve's name. Null for X25519 and X448, and for a curve that the library lacks.
    const evp_pkey_st* curveOnlyKey(Curve curve) const;
    /// ECDSA from the provider whose key manager holds the keys of `curve(...)`; null where there is none such.
    const SignatureFunctions* ecdsa() const { return ecdsa_.providerName ? &ecdsa_ : nullptr; }

private:
    CryptoLibrary(OSSL_LIB_CTX* context, std::span<OSSL_PROVIDER* const> providers);

    OSSL_LIB_CTX* context_;
    std::vector<DigestFunctions> digests_;
    std::vector<CipherFunctions> ciphers_;
    std::vector<CipherFunctions> aeads_;
    std::vector<CurveFunctions> curves_;
    /// In the order of `Curve`; never destroyed, like the library.
    std::vector<const evp_pkey_st*> curveOnlyKeys_;
    SignatureFunctions ecdsa_{};
};

}  // namespace zel
