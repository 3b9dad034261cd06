/*
 * Keeps sessions in storage that belongs to the application, reached through its get, put, delete
 * and free callbacks. Inserting seals a session into a blob and passes it to put; finding gets a
 * blob back, opens it, and checks that it matches the request and has not expired before the
 * caller's item is overwritten. Sealing and opening mirror each other and share the optional
 * encryptor, which exists only when a password is set. Each callback runs through one wrapper that
 * picks the plain or extended form and stops exceptions.
 */
#include "session/callback_cache.h"

#include <memory>
#include <utility>

#include "common/constant_time.h"
#include "common/trace.h"
#include "platform/base/clock.h"
#include "session/session_codec.h"

namespace zel {
namespace {

// Maps a session's generation to the version number passed to the callbacks; any generation but
// these two becomes 0.
int callbackVersion(const ZelSSLSession& session) {
    constexpr int kSsl2 = 20;
    constexpr int kSsl3AndLater = 30;
    switch (session.majorVersion) {
        case kSsl2Generation: return kSsl2;
        case kSsl3Generation: return kSsl3AndLater;
        default: return 0;
    }
}

unsigned lengthOf(ByteView bytes) {
    return static_cast<unsigned>(bytes.size());
}

void traceSessionId(const ZelSSLSession& session) {
    ZEL_TRACE(kTraceMessages, hexdump("SID", session.sessionID));
}

}  // namespace

SSLCallbackSidCache::SSLCallbackSidCache(const zel_sid_cache_callbacks& plain,
                                         const zel_sid_cache_callbacks_ex& extended,
                                         const ZELPasswordEncryptor& password, std::string_view keyPhrase,
                                         const ZELKRYCompositeAlgorithmFactory& factory)
    : plain_(plain), extended_(extended), factory_(factory) {
    // Without a password there is no encryptor, and `seal` and `open` merely encode and decode.
    if (!password.isSet()) return;
    const DigestValue key = Digest(factory, HashAlgorithm::Sha1).compute({password.getPassword(), asBytes(keyPhrase)});
    encryptor_.emplace(key.view(), factory);
}

/// Gives the callback's result, or true if it has none; null or false if it throws.
template <class Plain, class Extended, class... Arguments>
auto SSLCallbackSidCache::call(const char* name, Plain plain, Extended extended, Arguments... arguments) const {
    // The extended form takes the same arguments plus the application's context, in last place.
    const auto invoke = [&] { return extended ? extended(arguments..., extended_.context) : plain(arguments...); };
    constexpr bool kHasResult = !std::is_void_v<decltype(invoke())>;
    std::conditional_t<kHasResult, decltype(invoke()), bool> result{};
    try {
        if constexpr (kHasResult) {
            result = invoke();
        } else {
            invoke();
            result = true;
        }
    } catch (...) {
        // The exception ends here: a throwing get becomes a miss in `Find`, and a throwing put
        // makes `Insert` return false.
        ZEL_TRACE_INFO("Caught exception from SID cache ", extended ? "ex " : "", name, " callback");
    }
    return result;
}

bool SSLCallbackSidCache::Find(ZelSSLSession& item, bool) {
    ZEL_TRACE_FUNCTION("SSLCallbackSidCache<T>::Find");
    traceSessionId(item);

    const ByteView key = item.cacheKey();
    const auto release = [this](zel_session_blob* blob) { call("free", plain_.release, extended_.release, blob); };
    // The blob goes back through the free callback on every way out, including the early returns;
    // a null blob is not released.
    const std::unique_ptr<zel_session_blob, decltype(release)> blob(
        call("get", plain_.get, extended_.get, key.data(), lengthOf(key), callbackVersion(item)), release);
    if (!blob || !blob->data) return false;

    std::optional<ZelSSLSession> stored = open({blob->data, blob->length});
    // The application may hand back any blob, so the session in it has to match the one asked for.
    if (!stored || !stored->Compare(item)) return false;
    if (stored->expiry < currentTime()) {
        Delete(*stored);
        return false;
    }
    // The result takes on the generation of the request, or 0 if the callbacks have no number for
    // that.
    stored->majorVersion = callbackVersion(item) != 0 ? item.majorVersion : 0;
    item = std::move(*stored);
    traceSessionId(item);
    return true;
}

/// The application's store has no overwrite: the manager deletes and inserts in its place.
bool SSLCallbackSidCache::Replace(const ZelSSLSession&, bool) {
    ZEL_TRACE_FUNCTION("SSLCallbackSidCache<T>::Replace");
    return false;
}

bool SSLCallbackSidCache::Insert(const ZelSSLSession& item) {
    ZEL_TRACE_FUNCTION("SSLCallbackSidCache<T>::Insert");
    SecretBytes encoded = seal(item);
    // The blob only points into `encoded`, which is gone once this method returns, so a callback
    // has to copy the bytes it wants to keep.
    const zel_session_blob blob{lengthOf(encoded), encoded.data()};
    const ByteView key = item.cacheKey();
    traceSessionId(item);
    return call("put", plain_.put, extended_.put, &blob, key.data(), lengthOf(key), callbackVersion(item));
}

void SSLCallbackSidCache::Delete(const ZelSSLSession& item) {
    ZEL_TRACE_FUNCTION("SSLCallbackSidCache<T>::Delete");
    const ByteView key = item.cacheKey();
    if (!key.empty()) call("delete", plain_.remove, extended_.remove, key.data(), lengthOf(key), callbackVersion(item));
}

/// The digest of all other fields is encrypted along with the master secret, so that none of them, the peer's
/// certificate least of all, can be changed in the application's storage.
SecretBytes SSLCallbackSidCache::seal(ZelSSLSession session) const {
    if (encryptor_) {
        // The secret is moved out before the digest is taken, so the digest covers the session
        // with an empty secret. A 48-byte secret and the 32-byte digest make 80 bytes of
        // plaintext.
        SecretBytes plaintext = std::exchange(session.masterSecret, {});
        append(plaintext, recordDigest(session).view());
        session.masterSecret = toSecret(encryptor_->encrypt(plaintext));
    }
    return encodeSession(session);
}

std::optional<ZelSSLSession> SSLCallbackSidCache::open(ByteView blob) const {
    std::optional<ZelSSLSession> session = decodeSession(blob);
    if (!session || !encryptor_) return session;

    // Emptying the field first restores the state that `seal` digested; with the ciphertext still
    // in it the digests would differ.
    const std::optional<SecretBytes> plaintext = encryptor_->decrypt(std::exchange(session->masterSecret, {}));
    const DigestValue expected = recordDigest(*session);
    if (!plaintext || plaintext->size() < expected.size()) return std::nullopt;
    const ByteView opened = *plaintext;
    if (!zelsslConstTimeCompare(opened.last(expected.size()), expected.view())) return std::nullopt;
    // The digest sits at the end, so of 80 bytes the first 48 are the secret.
    session->masterSecret = toSecret(opened.first(opened.size() - expected.size()));
    return session;
}

// Hashes the encoded form, so a decoded session must encode to the same bytes again. Both callers
// empty the master secret beforehand.
DigestValue SSLCallbackSidCache::recordDigest(const ZelSSLSession& session) const {
    return digestData(factory_, HashAlgorithm::Sha256, encodeSession(session));
}

}  // namespace zel
