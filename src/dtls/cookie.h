#pragma once

#include "platform/crypto/digest.h"

namespace zel {

/// The secrets behind the cookies of one server connection. A secret makes cookies for five minutes, and is accepted
/// until its successor is replaced. `input` is the hello's cookie input, and `now` is in seconds.
class CookieSecrets {
public:
    explicit CookieSecrets(const ZELKRYCompositeAlgorithmFactory& factory) : factory_(factory) {}

    DigestValue makeCookie(ByteView input, int64_t now);
    bool verifyCookie(ByteView input, ByteView cookie, int64_t now);

private:
    ByteView getCookieSecret(int64_t now);
    DigestValue compute(ByteView secret, ByteView input) const;

    const ZELKRYCompositeAlgorithmFactory& factory_;
    DigestValue current_;
    DigestValue previous_;
    int64_t expiry_ = INT64_MIN;
};

}  // namespace zel
