// The routines of this file are deprecated in libcrypto 3.0 for the providers' interface, which has no way to copy a
// state without allocating.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "platform/crypto/in_place_hash.h"

#include <openssl/md5.h>
#include <openssl/sha.h>

#include <algorithm>

#include "platform/crypto/digest.h"

namespace zel {
namespace {

// Wraps typed routines in captureless lambdas that take `void*`, so that one table type serves
// states of different types. The caller must pass a state of the table's own type, as nothing
// checks it.
template <class State, int (*Init)(State*), int (*Update)(State*, const void*, size_t),
          int (*Finish)(unsigned char*, State*)>
constexpr InPlaceHash kRoutines = {
    sizeof(State),
    [](void* state) { return Init(static_cast<State*>(state)); },
    [](void* state, const void* data, size_t size) { return Update(static_cast<State*>(state), data, size); },
    [](uint8_t* out, void* state) { return Finish(out, static_cast<State*>(state)); },
};

// HashState builds, copies and wipes these states in its fixed room without checking their size,
// so one that outgrew the room has to stop the build here.
static_assert(std::max({sizeof(MD5_CTX), sizeof(SHA_CTX), sizeof(SHA256_CTX), sizeof(SHA512_CTX)}) <=
              kMaxInPlaceHashState);
static_assert(std::max({alignof(MD5_CTX), alignof(SHA_CTX), alignof(SHA256_CTX), alignof(SHA512_CTX)}) <=
              kInPlaceHashAlignment);

}  // namespace

const InPlaceHash* inPlaceHash(HashAlgorithm hash) {
    switch (hash) {
        case HashAlgorithm::Md5: return &kRoutines<MD5_CTX, MD5_Init, MD5_Update, MD5_Final>;
        case HashAlgorithm::Sha1: return &kRoutines<SHA_CTX, SHA1_Init, SHA1_Update, SHA1_Final>;
        case HashAlgorithm::Sha256: return &kRoutines<SHA256_CTX, SHA256_Init, SHA256_Update, SHA256_Final>;
        // SHA-384 is SHA-512 with other starting values and a shorter output, so it runs on the
        // same state type.
        case HashAlgorithm::Sha384: return &kRoutines<SHA512_CTX, SHA384_Init, SHA384_Update, SHA384_Final>;
        // Null makes HashState fall back to a provider's Digest.
        default: return nullptr;
    }
}

}  // namespace zel
