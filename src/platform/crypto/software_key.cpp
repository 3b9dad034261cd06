/*
 * Runs signatures and RSA operations on a libcrypto key and reuses the contexts prepared for them.
 * Each operation is described by a purpose: it takes an idle context with an equal purpose or
 * initialises a new one, runs, and hands the context back. The idle list is the only member that
 * changes after construction. A mutex guards the list alone, so operations run in parallel, each
 * on a context of its own.
 */
#include "platform/crypto/software_key.h"

#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include <algorithm>

#include "platform/crypto/crypto_library.h"

namespace zel {
namespace {

// A context that comes back when this many are idle is destroyed instead of kept.
constexpr size_t kMaxIdleContexts = 64;

// `run` is null for verification, since `EVP_PKEY_verify` takes the signature as an input and
// returns no data; `SoftwareKey::verify` calls it directly.
struct OperationFunctions {
    int (*init)(EVP_PKEY_CTX*, const OSSL_PARAM*);
    int (*run)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t);
    const char* description;
};

// In the order of SoftwareKey::Operation.
constexpr OperationFunctions kOperations[] = {
    {EVP_PKEY_sign_init_ex, EVP_PKEY_sign, "signing"},
    {EVP_PKEY_verify_init_ex, nullptr, "verifying"},
    {EVP_PKEY_encrypt_init_ex, EVP_PKEY_encrypt, "RSA encryption"},
    {EVP_PKEY_decrypt_init_ex, EVP_PKEY_decrypt, "RSA decryption"},
    {EVP_PKEY_verify_recover_init_ex, EVP_PKEY_verify_recover, "RSA recovery"},
};

const OperationFunctions& functionsOf(SoftwareKey::Operation operation) {
    return kOperations[static_cast<size_t>(operation)];
}

KeyType typeOf(const EVP_PKEY* key) {
    constexpr std::pair<const char*, KeyType> kTypes[] = {
        {"RSA", KeyType::Rsa}, {"EC", KeyType::Ec}, {"RSA-PSS", KeyType::RsaPss}, {"DSA", KeyType::Dsa}};
    for (const auto& [name, type] : kTypes) {
        if (EVP_PKEY_is_a(key, name)) return type;
    }
    return KeyType::Other;
}

// Nothing for a key without a group name or on a curve outside this list; the constructor then
// takes the bit count from libcrypto.
std::optional<Curve> curveOf(const EVP_PKEY* key) {
    char name[64];
    if (!EVP_PKEY_get_group_name(key, name, sizeof name, nullptr)) return std::nullopt;
    for (const Curve curve : {Curve::Secp256r1, Curve::Secp384r1, Curve::Secp521r1}) {
        if (std::string_view(name) == curveName(curve)) return curve;
    }
    return std::nullopt;
}

bool initialise(EVP_PKEY_CTX* context, SoftwareKey::Purpose purpose) {
    // Room for three parameters and the end mark: an entry left zeroed has a null key, which ends
    // the list.
    OSSL_PARAM parameters[4] = {};
    OSSL_PARAM* next = parameters;
    // The parameters point at this variable and at the by-value `purpose`, so both must live until
    // `init` returns. The value asks for a salt as long as the digest, 32 bytes for SHA-256.
    int saltLength = RSA_PSS_SALTLEN_DIGEST;
    if (purpose.rsaPadding != 0) *next++ = OSSL_PARAM_construct_int(OSSL_PKEY_PARAM_PAD_MODE, &purpose.rsaPadding);
    // For PKCS #1 v1.5 signatures the hash name makes libcrypto wrap the digest in a DigestInfo.
    // DSA and ECDSA purposes carry no name, and the digest is used as it is.
    if (purpose.hash) {
        *next++ = OSSL_PARAM_construct_utf8_string(OSSL_SIGNATURE_PARAM_DIGEST, const_cast<char*>(purpose.hash), 0);
    }
    if (purpose.rsaPadding == RSA_PKCS1_PSS_PADDING) {
        *next++ = OSSL_PARAM_construct_int(OSSL_SIGNATURE_PARAM_PSS_SALTLEN, &saltLength);
    }
    return functionsOf(purpose.operation).init(context, parameters) > 0;
}

}  // namespace

// `type_`, `curve_` and `bits_` are worked out from the members before them, so their order in the
// class matters. The clamps keep a negative error result from becoming a huge unsigned number.
SoftwareKey::SoftwareKey(const ZELKRYCompositeAlgorithmFactory& factory, OwnedKey key)
    : factory_(factory),
      key_(std::move(key)),
      type_(typeOf(get())),
      curve_(type_ == KeyType::Ec ? curveOf(get()) : std::nullopt),
      bits_(curve_ ? nominalBits(*curve_) : static_cast<unsigned>(std::max(EVP_PKEY_get_bits(get()), 0))),
      outputSize_(static_cast<size_t>(std::max(EVP_PKEY_get_size(get()), 1))) {}

std::optional<SoftwareKey::Purpose> SoftwareKey::signaturePurpose(Operation operation, SignatureMethod method,
                                                                  ByteView digest) const {
    if (digest.size() != digestSize(method.hash)) return std::nullopt;
    switch (method.kind) {
        case SignatureKind::RsaPkcs1:
            if (type_ == KeyType::Rsa) return Purpose{operation, RSA_PKCS1_PADDING, hashName(method.hash)};
            break;
        case SignatureKind::RsaPss:
            // A plain RSA key may sign with either padding, but an RSA-PSS key only with this one.
            if (type_ == KeyType::Rsa || type_ == KeyType::RsaPss) {
                return Purpose{operation, RSA_PKCS1_PSS_PADDING, hashName(method.hash)};
            }
            break;
        case SignatureKind::Dsa:
            if (type_ == KeyType::Dsa) return Purpose{operation};
            break;
        case SignatureKind::Ecdsa:
            if (type_ == KeyType::Ec) return Purpose{operation};
            break;
        case SignatureKind::MlDsa: break;
    }
    return std::nullopt;
}

bool SoftwareKey::verify(const Purpose& purpose, ByteView digest, ByteView signature) const {
    // An RSA signature is exactly as long as the modulus (RFC 8017, 8.1.2 and 8.2.2); libcrypto would also take one
    // whose leading zero bytes were left out.
    const bool isRsa = type_ == KeyType::Rsa || type_ == KeyType::RsaPss;
    // The division rounds up to whole bytes: 2048 bits need 256 bytes, 2049 bits need 257.
    if (signature.empty() || (isRsa && signature.size() != (bits_ + 7) / 8)) return false;
    const ErrorQueueScope errors;
    OwnedKeyContext context = takeContext(purpose);
    if (!context) return false;
    const int result = EVP_PKEY_verify(context.get(), signature.data(), signature.size(), digest.data(), digest.size());
    keepContext(purpose, std::move(context));
    // A bad signature gives 0 and other failures may give a negative number, so only 1 counts as
    // valid.
    return result == 1;
}

size_t SoftwareKey::run(const Purpose& purpose, ByteView input, MutableByteView output) const {
    const ErrorQueueScope errors;
    const OperationFunctions& functions = functionsOf(purpose.operation);
    require(purpose.operation == Operation::Sign || type_ == KeyType::Rsa, functions.description);
    OwnedKeyContext context = takeContext(purpose);
    require(context.get(), functions.description);
    // Goes in as the room in `output` and comes back as the bytes written, to which the public
    // `run` then shrinks its buffer.
    size_t size = output.size();
    const int result = functions.run(context.get(), output.data(), &size, input.data(), input.size());
    keepContext(purpose, std::move(context));
    require(result, functions.description);
    return size;
}

OwnedKeyContext SoftwareKey::takeContext(const Purpose& purpose) const {
    {
        const std::lock_guard lock(mutex_);
        for (auto& idle : idleContexts_) {
            if (idle.first != purpose) continue;
            // Swapping with the last entry allows removal without shifting the others; the order
            // of idle contexts has no meaning.
            std::swap(idle, idleContexts_.back());
            OwnedKeyContext context = std::move(idleContexts_.back().second);
            idleContexts_.pop_back();
            return context;
        }
    }
    // Done after the lock is released, so that a slow preparation does not hold up other threads
    // that use this key.
    OwnedKeyContext context(EVP_PKEY_CTX_new_from_pkey(factory_.library().context(), get(), nullptr));
    if (context && !initialise(context.get(), purpose)) context.reset();
    return context;
}

// The list may hold several contexts for one purpose, as threads that work at the same time each
// hand back their own.
void SoftwareKey::keepContext(const Purpose& purpose, OwnedKeyContext context) const {
    const std::lock_guard lock(mutex_);
    if (idleContexts_.size() < kMaxIdleContexts) idleContexts_.emplace_back(purpose, std::move(context));
}

}  // namespace zel
