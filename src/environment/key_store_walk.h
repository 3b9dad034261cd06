#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "environment/key_record.h"
#include "platform/crypto/key_agreement.h"

namespace zel {

struct AttachedTokens;
struct ZELSSLEnvHandle;

/// What an environment takes from its key store.
struct KeyStoreContents {
    /// In stored order, and not loaded yet.
    std::vector<std::unique_ptr<ZELKeyRecord>> keys;
    /// The last one that is marked as the default.
    const ZELKeyRecord* defaultKey = nullptr;

    /// The trusted certificates that verify with their own key; the other trusted ones only help to build paths.
    CertificateChain anchors;
    CertificateChain intermediates;
    Bytes caNameList;
    std::vector<std::string> initialPolicies;

    std::optional<DhParameters> dhParameters;
    std::optional<DssParameters> dssParameters;
    SecretBytes preSharedKey;
};

/// Opens and reads the key store and the token that the environment names, telling its expiry callbacks of what has
/// expired or soon will. Throws if the store cannot be opened, or holds DH parameters or a pre-shared key that are too
/// small.
KeyStoreContents walkDB(ZELSSLEnvHandle& environment, const ZELKRYCompositeAlgorithmFactory& factory,
                        const AttachedTokens& tokens);

}  // namespace zel
