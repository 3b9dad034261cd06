/*
 * Works out which protocol versions a socket can offer and whether its hello may use the SSL 2.0
 * format. The configured mask is copied and then narrowed by suites, FIPS mode and the extensions
 * in use. Versions are removed and not added, so the result can be empty. The configured mask
 * stays unchanged, but d_sslv2HelloEnable is cleared in the socket's own settings.
 */
#include "api/offered_versions.h"

namespace zel {
namespace {

using enum Protocol;

/// Whether a client is to send something that a hello in SSL 2.0 format has no room for.
bool needsExtendedHello(const ZELSSLEnvHandle& env, const ZELSSLConnSettings& settings) {
    return env.d_maxFragmentSize != 0 || env.d_extendedRandomSize != 0 || env.d_certStatusRequestEnable ||
           env.d_multipleCertStatusRequestEnable || env.d_paddingEnable || env.d_sessionTicketEnable ||
           env.d_newSessionTicketEnable || env.d_clientDeflate || settings.d_tcaEnable ||
           settings.d_encryptThenMacClientEnable || !settings.d_serverNameRequest.empty() ||
           !settings.d_serverNameKeyMap->isEmpty() || !settings.d_npnList.empty() || !settings.d_alpnList.empty();
}

}  // namespace

ProtocolMask settleOfferedVersions(ZELSSLSocHandle& socket) {
    const ZELSSLEnvHandle& env = socket.d_env;
    ZELSSLConnSettings& settings = socket.d_settings;
    ProtocolMask mask = settings.d_protocolMask;
    // Called without versions, it switches off the hello format alone.
    const auto dropV2HelloAnd = [&](auto... versions) {
        settings.d_sslv2HelloEnable = false;
        mask.clear(versions...);
    };

    for (const VersionTraits& version : kVersions) {
        if (!settings.d_cipherSuite.isEmpty(version.protocol)) continue;
        mask.clear(version.protocol);
        if (version.datagram) dropV2HelloAnd();
    }
    // Must follow the loop above: a TLS 1.2 or 1.3 that has no suites is already gone from the
    // mask and does not cost the socket its older versions.
    if (mask.has(Tls12)) dropV2HelloAnd();
    if (mask.has(Tls13)) dropV2HelloAnd(Ssl2, Ssl3);
    if (env.inFipsMode()) mask.clear(Ssl2, Ssl3);

    if (settings.isServer()) {
        // A server gives up old versions when the extension is both enabled and critical. A client
        // does so below as soon as it offers the extension.
        if (settings.d_extendedMasterSecretCritical && settings.d_extendedMasterSecretServerEnable)
            dropV2HelloAnd(Ssl2, Ssl3);
        if (settings.d_encryptThenMacCritical && settings.d_encryptThenMacServerEnable) dropV2HelloAnd(Ssl2);
    } else {
        if (needsExtendedHello(env, settings)) dropV2HelloAnd(Ssl2);
        if (env.d_extendedRenegotiationIndicationEnable && env.d_extendedRenegotiationIndicationRiExtn)
            dropV2HelloAnd();
        if (settings.d_extendedMasterSecretClientEnable) dropV2HelloAnd(Ssl2, Ssl3);
    }
    return mask;
}

}  // namespace zel
