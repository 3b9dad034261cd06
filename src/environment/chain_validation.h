#pragma once

#include <optional>

#include "common/result.h"
#include "platform/validation/validator.h"

namespace zel {

struct ZELSSLEnvHandle;

/// All that a verdict depends on besides the chain and the environment.
struct ChainRules {
    /// This side is the server, and so judges a client's certificate.
    bool isServer = false;
    /// Every chain is accepted unseen.
    bool passThrough = false;
    /// The post-quantum mode lifts the limit on key sizes.
    bool postQuantum = false;
};

struct ChainVerdict {
    Result result;
    /// What the validator said, if the chain got that far. The application's callback may have overruled it.
    std::optional<ValidationStatus> status;
    bool stepUpApproved = false;
    /// For how many seconds the result may be cached.
    int64_t lifetime = 0;
};

/// Validates certificate entries with `manager`, and lets the application's callback have its say. Never throws.
ChainVerdict cms_validateCertChain(const ZELSSLEnvHandle& environment, ZELVALManager& manager, const ChainRules& rules,
                                   ByteView entries);

/// Asks the application's callback about a chain. A refusal is `Error::CoreNoCertificate`.
Result askValidationCallback(const ZELSSLEnvHandle& environment, ByteView entries, int status);

/// Whether the certificate lets an export client move on to stronger suites. Throws if its extended key usage is
/// malformed.
bool approveSSLStepUp(const Certificate& certificate);

}  // namespace zel
