#pragma once

#include <optional>

#include "platform/pkcs11/token.h"

namespace zel {

struct ZELSSLEnvHandle;

/// An environment's connection to its PKCS #11 driver.
struct AttachedTokens {
    /// Null without a driver, or if that has no slots.
    std::unique_ptr<ZELPKCS11Manager> driver;
    /// The one with the configured label, logged in.
    std::optional<Token> token;
};

/// Connects to the driver that the environment names, if any, and hands the tokens the share of the factory's work
/// that the accelerator mode asks for.
AttachedTokens attachTokens(const ZELSSLEnvHandle& environment, ZELKRYCompositeAlgorithmFactory& factory);

/// The label by which applications know a key on a token.
inline std::string tokenKeyName(const std::string& tokenLabel, const ZELKeyCertItem& key) {
    return tokenLabel + ':' + key.label;
}

}  // namespace zel
