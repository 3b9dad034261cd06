/*
 * Builds an environment's algorithm factory in a fixed order: accelerators, then tokens, then the
 * default provider. Every step works on the same factory, which is returned by value, while the
 * tokens go out through the caller's reference. A failure with `PlatformError::NotSupported` is
 * treated apart from the others: for an accelerator it is written into the settings and passed
 * over, but for FIPS it stops the set-up with an error code of its own.
 */
#include "environment/crypto_providers.h"

#include "common/exception.h"
#include "common/trace.h"
#include "environment/attached_tokens.h"
#include "settings/env_handle.h"

namespace zel {
namespace {

using Provider = ZELKRYCompositeAlgorithmFactory::Provider;

// Member pointers let one routine read and correct the settings of either accelerator.
struct Accelerator {
    Provider provider;
    const char* name;
    int ZELSSLEnvHandle::*setting;
    bool ZELSSLEnvHandle::*isDefault;
    int on;
    int off;
};

constexpr Accelerator kAccelerators[] = {
    {Provider::NCipher, "NCipher", &ZELSSLEnvHandle::d_ncipherAccelerator,
     &ZELSSLEnvHandle::d_ncipherAcceleratorDefault, ZEL_ACCELERATOR_NCIPHER_NF_ON, ZEL_ACCELERATOR_NCIPHER_NF_OFF},
    {Provider::Rainbow, "Rainbow", &ZELSSLEnvHandle::d_rainbowAccelerator,
     &ZELSSLEnvHandle::d_rainbowAcceleratorDefault, ZEL_ACCELERATOR_RAINBOW_CS_ON, ZEL_ACCELERATOR_RAINBOW_CS_OFF},
};

void attachAccelerator(const Accelerator& accelerator, ZELSSLEnvHandle& environment,
                       ZELKRYCompositeAlgorithmFactory& factory) {
    // Any value but `on` leaves both the factory and the settings as they were.
    if (environment.*accelerator.setting != accelerator.on) return;
    try {
        factory.attachImpl(accelerator.provider);
    } catch (const ZELException& failure) {
        const bool absent = failure.is(PlatformError::NotSupported);
        if (!absent) cms_traceException(failure);
        ZEL_TRACE_ERROR("Error: ", failure.getError(), " while attaching SSL ", accelerator.name, " accelerator");
        // Corrected ahead of the rethrow, so the accelerator reads as switched off whichever way
        // the function ends.
        environment.*accelerator.setting = accelerator.off;
        environment.*accelerator.isDefault = false;
        if (!absent) throw;
    }
}

void attachFipsProvider(ZELKRYCompositeAlgorithmFactory& factory) {
    ZEL_TRACE_INFO("Loading YRB library with FIPS support as default crypto provider");
    try {
        factory.attachImpl(Provider::Fips);
    } catch (const ZELException& failure) {
        cms_traceException(failure);
        ZEL_TRACE_ERROR("Error: ", failure.getError(), " while attaching YRB library with FIPS support enabled");
        if (!failure.is(PlatformError::NotSupported)) throw;
        // Only this failure gets the FIPS code; the others reach the caller unchanged.
        throw ZELException(ZEL_ERROR_FIPS_NOT_SUPPORTED, "Fips not supported");
    }
}

/// Outside FIPS mode the provider that a factory starts with serves every choice.
void attachDefaultProvider(const ZELSSLEnvHandle& environment, ZELKRYCompositeAlgorithmFactory& factory) {
    // The order of the tests is a ranking: FIPS mode beats the processing setting, and processing
    // OFF beats the choice of BSAFE.
    if (environment.inProviderFipsMode()) {
        attachFipsProvider(factory);
    } else if (environment.d_yrbFipsModeProcessing == ZEL_YRB_FIPS_MODE_PROCESSING_OFF) {
        ZEL_TRACE_INFO("Loading YRB library with FIPS support OFF as default crypto provider");
    } else if (environment.d_baseCryptoLibrary == ZEL_BASE_CRYPTO_RSA) {
        ZEL_TRACE_ERROR("Loading BSAFE (RSA) library as default crypto provider");
        // Leaves before the two agents below, which the other three branches all go on to call.
        return;
    } else {
        ZEL_TRACE_INFO("Loading YRB library with both Non FIPS and FIPS as default crypto providers");
        ZEL_TRACE_INFO("Loading YRB library without FIPS as backup crypto provider");
    }
    // A non-zero result is traced and does not stop the set-up.
    if (const int result = environment.d_yrbAttrSetAgent()) ZEL_TRACE_ERROR("YRB set callback returned ", result);
    if (const int result = environment.d_yrbAttrGetAgent()) ZEL_TRACE_ERROR("YRB get callback returned ", result);
}

}  // namespace

ZELKRYCompositeAlgorithmFactory attachCryptoProviders(ZELSSLEnvHandle& environment, AttachedTokens& tokens) {
    ZELKRYCompositeAlgorithmFactory factory;
    factory.setTdeaKeyCheck(environment.d_tdeaKeyCheck);
    for (const Accelerator& accelerator : kAccelerators) attachAccelerator(accelerator, environment, factory);
    tokens = attachTokens(environment, factory);
    attachDefaultProvider(environment, factory);
    return factory;
}

}  // namespace zel
