/*
 * Makes and checks cookies as SHA-256 digests over a secret and the hello's input, replacing the
 * secret on the first use after it expires.
 */
#include "dtls/cookie.h"

#include <utility>

#include "common/constant_time.h"

namespace zel {
namespace {

constexpr size_t kSecretSize = 32;
constexpr int64_t kSecretLifetime = 300;

}  // namespace

DigestValue CookieSecrets::makeCookie(ByteView input, int64_t now) {
    return compute(getCookieSecret(now), input);
}

bool CookieSecrets::verifyCookie(ByteView input, ByteView cookie, int64_t now) {
    if (zelsslConstTimeCompare(makeCookie(input, now), cookie)) return true;
    // `makeCookie` may just have replaced the secret, so a cookie made at second 299 of its
    // lifetime still passes here at second 301.
    return !previous_.empty() && zelsslConstTimeCompare(compute(previous_, input), cookie);
}

ByteView CookieSecrets::getCookieSecret(int64_t now) {
    if (now > expiry_) {
        DigestValue fresh(kSecretSize);
        factory_.randomBytes(fresh);
        previous_ = std::exchange(current_, fresh);
        expiry_ = now + kSecretLifetime;
    }
    return current_;
}

DigestValue CookieSecrets::compute(ByteView secret, ByteView input) const {
    return Digest(factory_, HashAlgorithm::Sha256).compute({secret, input});
}

}  // namespace zel
