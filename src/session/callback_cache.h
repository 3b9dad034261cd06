#pragma once

#include <optional>
#include <string_view>

#include "platform/base/password.h"
#include "platform/crypto/memory_encryptor.h"
#include "session/cache.h"
#include "session/session.h"
#include "zelssl.h"

namespace zel {

/// A session cache that keeps nothing, and hands serialised sessions to the application's callbacks.
///
/// With a key store password a blob's master secret is encrypted and the rest of it authenticated, under a key that
/// every process with the same password and phrase derives alike.
class SSLCallbackSidCache final : public ZELCache<ZelSSLSession> {
public:
    /// The extended callbacks are used if they are set.
    SSLCallbackSidCache(const zel_sid_cache_callbacks& plain, const zel_sid_cache_callbacks_ex& extended,
                        const ZELPasswordEncryptor& password, std::string_view keyPhrase,
                        const ZELKRYCompositeAlgorithmFactory& factory);

    bool Find(ZelSSLSession& item, bool touch) override;
    bool Replace(const ZelSSLSession& item, bool touch) override;
    bool Insert(const ZelSSLSession& item) override;
    void Delete(const ZelSSLSession& item) override;

private:
    template <class Plain, class Extended, class... Arguments>
    auto call(const char* name, Plain plain, Extended extended, Arguments... arguments) const;

    SecretBytes seal(ZelSSLSession session) const;
    std::optional<ZelSSLSession> open(ByteView blob) const;
    DigestValue recordDigest(const ZelSSLSession& session) const;

    const zel_sid_cache_callbacks plain_;
    const zel_sid_cache_callbacks_ex extended_;
    const ZELKRYCompositeAlgorithmFactory factory_;
    std::optional<ZELMemoryEncryptor> encryptor_;
};

}  // namespace zel
