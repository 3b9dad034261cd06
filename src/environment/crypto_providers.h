#pragma once

#include "platform/crypto/algorithm_factory.h"

namespace zel {

struct AttachedTokens;
struct ZELSSLEnvHandle;

/// The algorithm factory that the environment's accelerator, token, FIPS and provider settings ask for. An accelerator
/// that is not there is switched off in those settings; FIPS mode that cannot be had throws.
ZELKRYCompositeAlgorithmFactory attachCryptoProviders(ZELSSLEnvHandle& environment, AttachedTokens& tokens);

}  // namespace zel
