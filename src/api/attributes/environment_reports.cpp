// The buffer attributes that describe the library and an environment's caches.

#include "api/attributes/attribute.h"
#include "common/trace.h"
#include "environment/context.h"
#include "environment/revocation_setup.h"
#include "environment/validation_status_cache.h"
#include "platform/revocation/ocsp_manager.h"

namespace zel::attributes {
namespace {

template <std::string ZELSSLEnvHandle::*Field>
Reading<Buffer> getFact(const Target& target) {
    return Buffer::copy(target[Field]);
}

Reading<Buffer> getUnexpectedData(const Target&) {
    return Buffer::copy(ZELTrace::lastFirstFailure());
}

Reading<Buffer> getImplementationMap(const Target& target) {
    std::string text;
    for (const auto& [algorithm, provider] : target.env.d_context->factory().getLastImplHandlerMap()) {
        text += concat(algorithm, "   ", provider, '\n');
    }
    return Buffer::copy(text).withTerminator();
}

Reading<Buffer> getSessionCacheStats(const Target& target) {
    return Buffer::copyUnlessEmpty(target.env.d_context->sidCache().GetStats()).withTerminator();
}

Reading<Buffer> getStatusCacheStats(const Target& target) {
    const ZELValStatusCache* cache = target.env.d_context->validationStatusCache();
    return cache ? Buffer::copyUnlessEmpty(cache->GetStats()).withTerminator() : Buffer();
}

Reading<Buffer> getCrlCacheStats(const Target& target) {
    return Buffer::copy(describeCrlCaches(target.env)).withTerminator();
}

Reading<Buffer> getOcspCacheStats(const Target& target) {
    const auto& ocsp = target.env.d_context->validator()->ocsp;
    return ocsp ? Buffer::copyUnlessEmpty(ocsp->cacheStatistics()).withTerminator() : Buffer();
}

constexpr BufferAttribute kRows[] = {
    {NAMED(ZEL_VERSION_NUMBER), kEnvironment, {getFact<&ZELSSLEnvHandle::d_versionNumber>}},
    {NAMED(ZEL_SSL_LIB_PATH), kEnvironment, {getFact<&ZELSSLEnvHandle::d_sslLibPath>}},
    {NAMED(ZEL_UNEXPECTED_DATA), kBoth, {getUnexpectedData}},
    {NAMED(ZEL_FACTORY_IMPL_MAP), kInitialised, {getImplementationMap}},
    {NAMED(ZEL_SIDCACHE_STATS), kInitialised, {getSessionCacheStats}},
    {NAMED(ZEL_VALSTATUSCACHE_STATS), kInitialised, {getStatusCacheStats}},
    {ZEL_CRLCACHE_STATS, nullptr, kInitialised, {getCrlCacheStats}},
    {ZEL_OCSPCACHE_STATS, nullptr, kInitialised, {getOcspCacheStats}},
};

}  // namespace

constexpr Table<BufferAttribute> kEnvironmentReports = kRows;

}  // namespace zel::attributes
