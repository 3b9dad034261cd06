#pragma once

#include "negotiation/suite_table.h"
#include "support/handles.h"
#include "support/hex.h"

namespace zel::test {

inline constexpr char kRsaSuite[] = "TLS_RSA_WITH_AES_128_CBC_SHA";
inline constexpr char kDheSuite[] = "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256";
inline constexpr char kEcdheSuite[] = "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256";
inline constexpr char kEcdsaSuite[] = "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256";

inline constexpr char kPskLabel[] = "defaultPsk";
inline constexpr char kPskHex[] = "000102030405060708090A0B0C0D0E0F";

/// Adds DH parameters and a pre-shared key, so that a store serves every key exchange.
inline TestStore withSecrets(TestStore store) {
    return store.addDhParameters().addPreSharedKey(fromHex(kPskHex));
}

/// The server identity that a suite needs.
inline const Identity& identityFor(const SuiteInfo& suite) {
    return sharedIdentity(suite.keyExchange == KeyExchange::EcdheEcdsa ? KeyKind::P256 : KeyKind::Rsa2048);
}

/// A client and a server environment that can speak one suite of one version, and are still open to more settings.
struct SuiteEnds {
    explicit SuiteEnds(std::string_view suite = kEcdheSuite, Protocol version = Protocol::Tls12) {
        const SuiteInfo& row = *findSuite(suite);
        clients.store(withSecrets(TestStore().trust(sharedRoot()))).only(version).suites(version, suite);
        servers.store(withSecrets(TestStore().addKey("server", identityFor(row)))).only(version).suites(version, suite);
        servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION);
        clients.set(ZEL_SSLV2HELLO_ENABLE, ZEL_FALSE);
    }

    /// Gives both environments a setting.
    template <class... Setting>
    SuiteEnds& set(const Setting&... setting) {
        clients.set(setting...);
        servers.set(setting...);
        return *this;
    }

    /// Gives the client a certificate, and makes the server insist on one.
    SuiteEnds& authenticateClient(const Identity& identity = sharedIdentity()) {
        clients.store(withSecrets(TestStore().trust(sharedRoot()).addKey("client", identity)));
        clients.set(ZEL_KEYRING_LABEL, "client");
        servers.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
        return *this;
    }

    Environment clients;
    Environment servers;
};

}  // namespace zel::test
