#include <algorithm>

#include "api/attributes/attribute_frame.h"
#include "api/attributes/attribute_names.h"

namespace zel::attributes {
namespace {

/// Takes what the application passed: a function, or the address of a structure.
using Install = int (*)(const Target&, void* callback);
using CallbackAttribute = Attribute<Install>;

template <class Function>
int store(Function& slot, void* callback) {
    slot = reinterpret_cast<Function>(callback);
    return ZEL_OK;
}

template <class Function>
void storeUnlessNull(Function& slot, Function callback) {
    if (callback) slot = callback;
}

template <auto Field>
int function(const Target& target, void* callback) {
    return store(target[Field], callback);
}

template <auto Agent>
int agent(const Target& target, void* callback) {
    return store(target[Agent].callback, callback);
}

template <auto Field>
int expiryFunction(const Target& target, void* callback) {
    return store(target.expiryWatch().*Field, callback);
}

template <auto Agent, class Hook>
int traceHook(const Target& target, void* callback) {
    target[Agent].install(&target.env, reinterpret_cast<Hook>(callback));
    return ZEL_OK;
}

int streamIo(const Target& target, void* callback) {
    const auto& io = *static_cast<const zel_io_callbacks*>(callback);
    storeUnlessNull(target.settings.d_ioRead, io.read);
    storeUnlessNull(target.settings.d_ioWrite, io.write);
    storeUnlessNull(target.settings.d_ioGetPeerId, io.get_peer_id);
    storeUnlessNull(target.settings.d_ioSetSocketOptions, io.set_socket_options);
    storeUnlessNull(target.settings.d_ioWouldBlock, io.would_block);
    return ZEL_OK;
}

int datagramIo(const Target& target, void* callback) {
    const auto& io = *static_cast<const zel_dtls_io_callbacks*>(callback);
    if (io.version != ZEL_DTLS_IO_VERSION) return ZEL_INVALID_PARAMETER;
    storeUnlessNull(target.settings.d_dtlsIoRead, io.read);
    storeUnlessNull(target.settings.d_dtlsIoWrite, io.write);
    return ZEL_OK;
}

int tokenPrompts(const Target& target, void* callback) {
    target.settings.d_pkcs11Callback = *static_cast<const zel_pkcs11_callbacks*>(callback);
    return ZEL_OK;
}

template <class Cache, Cache ZELSSLEnvHandle::*Field>
int sessionCache(const Target& target, void* callback) {
    if (!callback) return ZEL_INVALID_PARAMETER;
    Cache& cache = *static_cast<Cache*>(callback);
    if (!cache.get || !cache.put || !cache.remove || !cache.release) return ZEL_ATTRIBUTE_INVALID_SID_CACHE;
    if constexpr (requires { cache.context; }) {
        if (!cache.context) cache.context = &target.env;
    }
    target[Field] = cache;
    return ZEL_OK;
}

int validation(const Target& target, void* callback) {
    const bool passesThrough = target.settings.isServer() ? target.env.d_clientAuthType == ZEL_CLIENT_AUTH_PASSTHRU
                                                          : target.env.d_serverAuthType == ZEL_SERVER_AUTH_PASSTHRU;
    if (passesThrough) return ZEL_CONFLICTING_VALIDATION_SETTING;
    if (!callback) return ZEL_INVALID_PARAMETER;
    target.env.d_certValidationCallback = *static_cast<const zel_cert_validation_callback*>(callback);
    return ZEL_OK;
}

constexpr CallbackAttribute kCallbacks[] = {
    {NAMED(ZEL_IO_CALLBACK), kBoth | kRequired, streamIo},
    {NAMED(ZEL_DTLS_IO_CALLBACK), kBoth | kRequired, datagramIo},
    {NAMED(ZEL_PKCS11_CALLBACK), kBoth | kRequired, tokenPrompts},
    {NAMED(ZEL_SID_CACHE_CALLBACK), kEnvironment,
     sessionCache<zel_sid_cache_callbacks, &ZELSSLEnvHandle::d_sidCacheCallback>},
    {NAMED(ZEL_SID_CACHE_CALLBACK_EX), kEnvironment,
     sessionCache<zel_sid_cache_callbacks_ex, &ZELSSLEnvHandle::d_sidCacheCallbackEx>},
    {NAMED(ZEL_CERT_VALIDATION_CALLBACK), kEnvironment, validation},
    {NAMED(ZEL_CLIENT_CERT_CALLBACK), kEnvironment, function<&ZELSSLEnvHandle::d_clientCertCallback>},
    {NAMED(ZEL_ENVIRONMENT_CLOSE_CALLBACK), kEnvironment, function<&ZELSSLEnvHandle::d_environmentCloseCallback>},
    {NAMED(ZEL_RESET_SESSION_TYPE_CALLBACK), kBoth, function<&ZELSSLConnSettings::d_resetSessionTypeCallback>},
    {NAMED(ZEL_CIPHER_SESSION_RESET), kBoth, function<&ZELSSLConnSettings::d_cipherSessionReset>},
    {NAMED(ZEL_CIPHER_HIGHWATER_CALLBACK), kBoth, function<&ZELSSLConnSettings::d_cipherHighwaterCallback>},
    {NAMED(ZEL_CERT_EXPIRY_CALLBACK), kBoth, expiryFunction<&CertificateExpiryWatch::expired>},
    {NAMED(ZEL_CERT_PENDING_EXPIRY_CALLBACK), kBoth, expiryFunction<&CertificateExpiryWatch::pending>},
    {NAMED(ZEL_LDAP_INIT), kEnvironment, agent<&ZELSSLEnvHandle::d_ldapInitAgent>},
    {NAMED(ZEL_YRB_ATTR_SET), kEnvironment, agent<&ZELSSLEnvHandle::d_yrbAttrSetAgent>},
    {NAMED(ZEL_YRB_ATTR_GET), kEnvironment, agent<&ZELSSLEnvHandle::d_yrbAttrGetAgent>},
    {NAMED(ZEL_VALIDATION_DONE_CALLBACK), kEnvironment, agent<&ZELSSLEnvHandle::d_validationDoneAgent>},
    {NAMED(ZEL_PEER_CERT_READY_CALLBACK), kEnvironment, agent<&ZELSSLEnvHandle::d_peerCertReadyAgent>},
    {ZEL_HTTP_TRANSFER_CALLBACK, nullptr, kEnvironment, agent<&ZELSSLEnvHandle::d_curlAgent>},
    {NAMED(ZEL_TRACE_HOOK), kEnvironment, traceHook<&ZELSSLEnvHandle::d_traceAgent, zel_trace_hook>},
    {ZEL_FIRST_FAILURE_CALLBACK, nullptr, kEnvironment, traceHook<&ZELSSLEnvHandle::d_wlpqAgent, zel_handle_callback>},
};

/// Unlike the other setters, this one judges the id before the handle.
int setCallback(zel_handle handle, int id, void* callback) {
    const CallbackAttribute* row = std::ranges::find(kCallbacks, id, &CallbackAttribute::id);
    const bool known = row != std::end(kCallbacks);
    const bool namedAsAttribute = id == ZEL_KEYRING_FILE || id == ZEL_LDAP_SEARCH_TIMEOUT;
    ZEL_TRACE_INFO(known && row->name ? row->name : namedAsAttribute ? getAttributeName(id) : std::to_string(id));
    traceCallbackAddress(callback);

    if (!known) return ZEL_ATTRIBUTE_INVALID_ID;
    if (!callback && row->has(kRequired)) return ZEL_INVALID_PARAMETER;
    if (!row->has(kSocket) && !isEnvHandle(handle)) return ZEL_INVALID_HANDLE;
    return withTarget(handle, [&](const Target& target) {
        return target.isConfigurable() ? row->access(target, callback) : ZEL_INVALID_STATE;
    });
}

}  // namespace
}  // namespace zel::attributes

int zel_attribute_set_callback(zel_handle handle, int id, void* callback) {
    using namespace zel::attributes;
    return attributeCall(__func__, handle, [&] { return setCallback(handle, id, callback); });
}
