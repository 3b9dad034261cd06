#pragma once

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <initializer_list>
#include <memory>
#include <string_view>

#include "platform/base/bytes.h"

// Ownership and error handling for libcrypto's objects. For the platform layer only.
namespace zel {

template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* object) const {
        Free(object);
    }
};

template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

using OwnedBignum = Owned<BIGNUM, BN_free>;
using OwnedKey = Owned<EVP_PKEY, EVP_PKEY_free>;
using OwnedKeyContext = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

/// Takes back whatever libcrypto adds to the thread's error queue, which the application may be using too.
class ErrorQueueScope {
public:
    ErrorQueueScope() { ERR_set_mark(); }
    ErrorQueueScope(const ErrorQueueScope&) = delete;
    ErrorQueueScope& operator=(const ErrorQueueScope&) = delete;
    ~ErrorQueueScope() { ERR_pop_to_mark(); }
};

[[noreturn]] void throwCryptoFailure(std::string_view what);
[[noreturn]] void throwUnavailable(std::string_view algorithm);

/// Throws unless a libcrypto call reported success.
inline void require(int result, std::string_view what) {
    if (result <= 0) throwCryptoFailure(what);
}

template <typename T>
T* require(T* object, std::string_view what) {
    if (!object) throwCryptoFailure(what);
    return object;
}

OwnedBignum toBignum(ByteView number);
/// A number of a key, padded on the left to at least `size` bytes.
Bytes keyNumber(const EVP_PKEY* key, const char* name, size_t size = 0);

struct NamedNumber {
    const char* name;
    ByteView value;
};

/// Builds a key, or just its parameters, without going through a decoder.
OwnedKey keyFromParameters(OSSL_LIB_CTX* library, const char* algorithm, int selection, OSSL_PARAM* parameters);
OwnedKey keyFromNumbers(OSSL_LIB_CTX* library, const char* algorithm, int selection,
                        std::initializer_list<NamedNumber> numbers);

/// Throws `PlatformError::AlgorithmUnavailable` when the library has no such algorithm.
OwnedKeyContext newKeyContext(OSSL_LIB_CTX* library, const char* algorithm);

}  // namespace zel
