/*
 * Builds and keeps what an environment's sessions share: tokens, algorithm factory, session cache,
 * key store, validator and, if configured, a cache of validation results with its service.
 * Construction follows the dependencies, since the factory takes the tokens, the caches and the
 * store take the factory, and the validator takes the store. Destruction stops the service before
 * the members go away.
 */
#include "environment/context.h"

#include "common/trace.h"
#include "environment/attached_tokens.h"
#include "environment/crypto_providers.h"
#include "environment/revocation_setup.h"
#include "environment/validation_service.h"
#include "platform/base/clock.h"
#include "platform/revocation/data_source.h"
#include "platform/validation/validator.h"
#include "session/callback_cache.h"
#include "settings/env_handle.h"

namespace zel {
namespace {

ZELSIDCacheManager::Limits cacheLimits(const ZELSSLEnvHandle& environment) {
    return {environment.d_v2SessionTimeout, environment.d_v3SessionTimeout, environment.d_v2SidCacheSize,
            environment.d_v3SidCacheSize, environment.d_sidCacheBuckets};
}

// One of the two `get` callbacks is enough for a cache. With neither, the result is null, whatever
// other callbacks are set.
std::unique_ptr<SessionCache> makeCallbackCache(const ZELSSLEnvHandle& environment,
                                                const ZELKRYCompositeAlgorithmFactory& factory) {
    if (!environment.d_sidCacheCallback.get && !environment.d_sidCacheCallbackEx.get) return nullptr;
    return std::make_unique<SSLCallbackSidCache>(environment.d_sidCacheCallback, environment.d_sidCacheCallbackEx,
                                                 environment.d_keyringPassword, environment.d_sidCacheKeyPhrase,
                                                 factory);
}

std::shared_ptr<const ZELValidator> makeValidator(ZELSSLEnvHandle& environment, const ZELContext& context,
                                                  const KeyStoreContents& store) {
    ValidationOptions options;
    options.pkixMode = environment.d_pkixCertValidationMode;
    options.allowNoncriticalBasicConstraints = environment.d_allowNoncriticalBasicConstraint;
    options.allowNoncriticalInhibitAnyPolicy = environment.d_allowNoncriticalInhibitAnyPolicy;
    options.allowNoncriticalNameConstraints = environment.d_allowNoncriticalNameConstraints;
    options.strictBasicConstraints = environment.d_strictBasicConstraint;
    options.binaryNameMatching = environment.d_binaryDnMatchingEnable;
    options.initialPolicies = store.initialPolicies;
    options.ignoreCaPolicyErrors = environment.d_allowIgnoreSymantecCaPolicy;
    options.ignorePolicies = environment.d_allowIgnorePkixPolicy;
    options.checkExtendedKeyUsage = environment.d_validateExtendedKeyUsageEnable;
    options.checkCriticalExtendedKeyUsage = environment.d_validateExtendedKeyUsageCritical;
    options.maxChainAttempts = environment.d_validationMaxChainAttempts;
    const auto validator = std::make_shared<ZELValidator>(
        ZELValidator{TrustStore(store.anchors, store.intermediates), std::move(options), nullptr});
    // Done while the validator can still be changed; the caller receives it as const and shares it
    // that way.
    addRevocationChecks(*validator, environment, context);
    return validator;
}

std::string describeProviders(const ZELKRYCompositeAlgorithmFactory& factory) {
    std::string text = "getLastImplHandlerMap\n";
    for (const auto& [algorithm, provider] : factory.getLastImplHandlerMap()) {
        text += concat(algorithm, "   ", provider, '\n');
    }
    return text;
}

}  // namespace

// C++ initialises members in the order of their declaration in the class, not of this list, so the
// declarations must keep this sequence. `makeValidator` receives `*this` before construction is
// complete and may rely only on members that are initialised by then.
ZELContext::ZELContext(ZELSSLEnvHandle& environment)
    : tokens_(std::make_unique<AttachedTokens>()),
      factory_(attachCryptoProviders(environment, *tokens_)),
      sidCache_(cacheLimits(environment), makeCallbackCache(environment, factory_), factory_),
      dataSources_(connectDataSources(environment)),
      store_(walkDB(environment, factory_, *tokens_)),
      validator_(makeValidator(environment, *this, store_)) {
    ZEL_TRACE_FUNCTION("ZELContext::ZELContext(ctor)");
    const ZELVALManager chainBuilder(validator_);
    // The chain builder needs the finished validator, so the keys are set up here and not while
    // the store is being read.
    for (const auto& key : store_.keys) key->init_dataStore(chainBuilder, factory_);

    // A size of 0 also rules out the validation service, which is created further down.
    if (environment.d_validationStatusCacheSize == 0) return;
    validationStatusCache_ = std::make_unique<ZELValStatusCache>(environment.d_validationStatusCacheSize, factory_);
    if (!environment.d_settings.d_useValidationEvents) return;
    // Created even if it isn't started below, so with validation events on,
    // `dropValidationRequests` has a queue to work on.
    validationService_ = std::make_shared<ZELValService>(*this);
    if (environment.d_validationServiceEnable) validationService_->start(environment.d_validationServiceMaxThreads);
}

ZELContext::~ZELContext() {
    ZEL_TRACE_FUNCTION("ZELContext::~ZELContext(dtor)");
    // The service was given a reference to this context. Stopping it here, in the destructor's
    // body, comes before any member is destroyed.
    stopValidationService();
    ZEL_TRACE_ERROR(describeProviders(factory_));
}

bool ZELContext::selftestKRY() const {
    ZEL_TRACE_FUNCTION("ZELContext::selftestKRY");
    try {
        return factory_.selfTest();
    } catch (...) {
        // An exception of any type counts as a failed test, so callers need to handle only the
        // returned value.
        return false;
    }
}

std::shared_ptr<const ZELRSATempKeyPair> ZELContext::tempRSAKeyPair() {
    constexpr unsigned kExportKeyBits = 512;
    constexpr int64_t kLifetimeSeconds = 300;

    // Held during both the check and the replacement, so that threads arriving together don't each
    // generate a key pair.
    const std::lock_guard lock(tempRSAKeyMutex_);
    // A pair made at time 1000 expires at 1300: it is still handed out at 1300 and replaced from
    // 1301 on. Sessions that hold the old pair keep it alive through their shared pointer.
    if (!tempRSAKeyPair_ || tempRSAKeyExpiry_ < currentTime()) {
        tempRSAKeyPair_ = std::make_shared<ZELRSATempKeyPair>(factory_, kExportKeyBits);
        tempRSAKeyExpiry_ = currentTime() + kLifetimeSeconds;
    }
    return tempRSAKeyPair_;
}

// Each call gives a separate manager over the one shared validator, because a manager carries
// state of its own, such as the role set by `setServer`.
std::shared_ptr<ZELVALManager> ZELContext::createValidationManager() const {
    return std::make_shared<ZELVALManager>(validator_);
}

void ZELContext::dropValidationRequests(const ZELSSLSocHandle& socket) {
    // The service is null if the status cache has size 0 or validation events are off, and then
    // there are no requests to drop.
    if (validationService_) validationService_->queue().dropRequestsOf(socket);
}

void ZELContext::stopValidationService() {
    if (validationService_) validationService_->stop();
}

}  // namespace zel
