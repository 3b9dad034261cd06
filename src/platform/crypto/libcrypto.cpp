/*
 * Builds libcrypto numbers, contexts and keys, and turns failed calls into `ZELException`.
 * `keyFromNumbers` converts big-endian values into a parameter list and passes it to
 * `keyFromParameters`, which imports it through a context from `newKeyContext`.
 */
#include "platform/crypto/libcrypto.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/exception.h"

namespace zel {

void throwCryptoFailure(std::string_view what) {
    throw ZELException(PlatformError::CryptoFailed, std::string(what) + " failed");
}

void throwUnavailable(std::string_view algorithm) {
    throw ZELException(PlatformError::AlgorithmUnavailable, std::string(algorithm) + " is not available");
}

OwnedBignum toBignum(ByteView number) {
    return OwnedBignum(require(BN_bin2bn(number.data(), static_cast<int>(number.size()), nullptr), "reading a number"));
}

Bytes keyNumber(const EVP_PKEY* key, const char* name, size_t size) {
    // Starting from null makes libcrypto allocate the number, which is then ours to free.
    BIGNUM* raw = nullptr;
    require(EVP_PKEY_get_bn_param(key, name, &raw), "reading a key");
    const OwnedBignum number(raw);
    // `size` is a minimum, not a limit. The number 65537 takes three bytes: a size of 4 gives 00
    // 01 00 01, while 0 gives 01 00 01.
    Bytes bytes(std::max(size, static_cast<size_t>(BN_num_bytes(raw))));
    BN_bn2binpad(raw, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

OwnedKeyContext newKeyContext(OSSL_LIB_CTX* library, const char* algorithm) {
    OwnedKeyContext context(EVP_PKEY_CTX_new_from_name(library, algorithm, nullptr));
    // Kept apart from other failures, so that a caller can tell a missing algorithm from an
    // operation that went wrong.
    if (!context) throwUnavailable(algorithm);
    return context;
}

OwnedKey keyFromParameters(OSSL_LIB_CTX* library, const char* algorithm, int selection, OSSL_PARAM* parameters) {
    const OwnedKeyContext context = newKeyContext(library, algorithm);
    EVP_PKEY* key = nullptr;
    require(EVP_PKEY_fromdata_init(context.get()), "importing a key");
    require(EVP_PKEY_fromdata(context.get(), &key, selection, parameters), "importing a key");
    return OwnedKey(key);
}

OwnedKey keyFromNumbers(OSSL_LIB_CTX* library, const char* algorithm, int selection,
                        std::initializer_list<NamedNumber> numbers) {
    const Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free> builder(require(OSSL_PARAM_BLD_new(), "importing a key"));
    // Growth of the vector moves the owners, not the numbers they own, so the builder's pointers
    // hold.
    std::vector<OwnedBignum> values;  // The builder only points at them.
    for (const auto& [name, value] : numbers) {
        values.push_back(toBignum(value));
        require(OSSL_PARAM_BLD_push_BN(builder.get(), name, values.back().get()), "importing a key");
    }
    const Owned<OSSL_PARAM, OSSL_PARAM_free> parameters(
        require(OSSL_PARAM_BLD_to_param(builder.get()), "importing a key"));
    return keyFromParameters(library, algorithm, selection, parameters.get());
}

}  // namespace zel
