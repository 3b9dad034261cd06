#pragma once

#include "support/pki.h"

namespace zel::test {

struct CrlSpec {
    std::vector<Identity> revoked = {};
    /// Relative to now.
    std::chrono::seconds thisUpdate = -std::chrono::minutes(1);
    std::chrono::seconds nextUpdate = std::chrono::hours(1);
    /// In the notation of openssl's x509v3_config.
    std::map<std::string, std::string> extensions = {};
    /// Signs in place of the issuer.
    std::optional<Identity> signer = {};
};

/// The DER of a CRL, made by libcrypto.
Bytes makeCrl(const Identity& issuer, const CrlSpec& spec = {});

}  // namespace zel::test
