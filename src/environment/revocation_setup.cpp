/*
 * Turns an environment's settings into the CRL and OCSP sources that certificate validation draws
 * on. connectDataSources comes first: it connects the listed LDAP servers, builds an HTTP source
 * on a callback or curl transport, and puts caches in front where the settings ask for them.
 * addRevocationChecks then reads those sources from the context and gives a validator its OCSP
 * manager and revocation checker. The callback transport and the LDAP open callback hold a
 * reference to the environment, so it must outlive them. An LDAP server that cannot be reached is
 * tolerated unless the settings require one.
 */
#include "environment/revocation_setup.h"

#include "common/exception.h"
#include "common/trace.h"
#include "environment/context.h"
#include "environment/ldap_data_source.h"
#include "platform/revocation/ocsp_manager.h"
#include "platform/revocation/revocation_checker.h"
#include "platform/revocation/source_error.h"
#include "platform/revocation/url.h"
#include "settings/env_handle.h"

namespace zel {
namespace {

using Entry = LDAPServerList::Entry;

bool hasCrlCache(const ZELSSLEnvHandle& environment) {
    return environment.d_crlCacheEntryLifetime != 0 || environment.d_crlCacheSize != 0;
}

// HTTP

HttpTransport transportOf(ZELSSLEnvHandle& environment) {
    // The application's callback takes precedence over curl. A nonzero result becomes a
    // NoConnection error, so callers see the same kind of exception as for an unreachable source.
    if (environment.d_curlAgent) {
        return [&environment](const HttpQuery& query, const HttpOptions& options) {
            auto [result, code, body] = environment.d_curlAgent(
                &environment,
                {query.url, options.proxy, !query.contentType.empty(), query.contentType, toBase64(query.body)});
            if (result != 0) throw ZELDIRException(SourceError::NoConnection, concat("the callback gave ", result));
            return HttpAnswer{code, std::move(body)};
        };
    }
    // An empty transport means that nothing in the settings calls for HTTP. connectDataSources
    // tests for it to decide whether there is any source at all.
    const bool wanted = environment.d_ldapServerIsUri || !environment.d_libcurlName.empty() || usesOcsp(environment);
    return wanted ? makeCurlTransport(environment.d_libcurlName) : nullptr;
}

// Without a port the host is passed on as it stands, and an empty host stays empty whatever the
// port, which leaves the proxy unset.
std::string proxyOf(const std::string& host, uint32_t port) {
    return host.empty() || port == 0 ? host : joinHostAndPort(host, static_cast<int>(port));
}

/// The transport, the connect timeout and the way of waiting are the same for CRLs and OCSP.
ZELHttpClient makeHttpClient(ZELSSLEnvHandle& environment, HttpTransport transport, HttpOptions options) {
    options.connectTimeout = environment.d_httpConnectTimeout;
    options.poll = environment.d_httpPollEnable;
    return {std::move(transport), std::move(options)};
}

ZELHttpClient makeCrlClient(ZELSSLEnvHandle& environment, HttpTransport transport) {
    constexpr long kRedirects = 5;
    return makeHttpClient(environment, std::move(transport),
                          {.proxy = proxyOf(environment.d_httpProxyServerName, environment.d_httpProxyServerPort),
                           .maxResponseSize = environment.d_httpCdpMaxResponseSize,
                           .timeout = environment.d_httpCdpTimeout,
                           .maxRedirects = kRedirects});
}

ZELHttpClient makeOcspClient(ZELSSLEnvHandle& environment) {
    constexpr uint32_t kDefaultRedirects = 1;
    constexpr uint32_t kMostRedirects = 10;
    // Values from 2 to 10 are taken as they are. Anything else falls back to 1 and is not clamped:
    // 0 gives 1, 10 gives 10, but 11 gives 1 again.
    const uint32_t follows = environment.d_ocspMaxFollows;
    return makeHttpClient(
        environment, transportOf(environment),
        {.proxy = proxyOf(environment.d_ocspProxyServerName, environment.d_ocspProxyServerPort),
         .maxResponseSize = environment.d_ocspMaxResponseSize,
         .timeout = environment.d_ocspTimeout,
         .maxRedirects = follows > kDefaultRedirects && follows <= kMostRedirects ? follows : kDefaultRedirects});
}

// OCSP

std::optional<OcspRequestSigner> ocspRequestSigner(const ZELSSLEnvHandle& environment, const ZELContext& context) {
    constexpr int kMd5WithRsa = 1;
    // An empty label and a label that matches no key have the same outcome: no signer, and no
    // exception. With a key, algorithm 1 selects MD5 and every other value SHA-1.
    if (environment.d_ocspRequestSigKeyLabel.empty()) return std::nullopt;
    const ZELKeyRecord* key = context.GetKeyByLabel(environment.d_ocspRequestSigKeyLabel);
    if (!key) return std::nullopt;
    return OcspRequestSigner{&key->GetPrivateKey(), key->certificate(),
                             environment.d_ocspRequestSigAlg == kMd5WithRsa ? HashAlgorithm::Md5 : HashAlgorithm::Sha1};
}

// In d_pkixCertValidationMode the OCSP cache size is forced to 0, whatever d_ocspClientCacheSize
// says. The nonce flags are read here, so addRevocationChecks has to adjust them before this call.
OcspOptions ocspOptions(const ZELSSLEnvHandle& environment, const ZELContext& context) {
    return {.url = environment.d_ocspUrl,
            .useAia = environment.d_ocspEnable,
            .aiaFirst = environment.d_ocspCheckAiaFirst,
            .generateNonce = environment.d_ocspNonceGenerationEnable,
            .checkNonce = environment.d_ocspNonceCheckEnable,
            .nonceSize = environment.d_ocspNonceSize,
            .viaGet = environment.d_ocspRetrieveViaGet,
            .viaHeader = environment.d_ocspGetViaHeader,
            .signer = ocspRequestSigner(environment, context),
            .cacheSize = environment.d_pkixCertValidationMode ? 0 : environment.d_ocspClientCacheSize};
}

// LDAP

/// What holds for any server. The user and password are not among it: no host that a certificate names gets them.
DirectoryConnectInfo anonymousInfo(const Entry& entry) {
    // The authority stays empty here; connectInfo fills it in for a configured server.
    DirectoryConnectInfo info{.authority = {},
                              .driverPath = entry.driverPath,
                              .version = entry.version,
                              .searchTimeout = entry.searchTimeout,
                              .connectTimeout = entry.connectTimeout};
    if (entry.traceFullCRL) info.onCrl = [](const Crl& crl) { ZEL_TRACE_INFO(hexdump("CRL", crl.der())); };
    return info;
}

DirectoryConnectInfo connectInfo(ZELSSLEnvHandle& environment, const Entry& entry) {
    DirectoryConnectInfo info = anonymousInfo(entry);
    info.authority = joinHostAndPort(entry.server, entry.port);
    info.user = entry.user;
    info.password = entry.password;
    // The callback replaces the way the connection is opened. Any result but 0 discards the
    // connection it returned and yields null.
    if (environment.d_ldapInitAgent) {
        info.open = [&environment] {
            const auto outcome = environment.d_ldapInitAgent(&environment, environment.d_ldapServerList.current());
            return outcome.result == 0 ? outcome.connection : nullptr;
        };
    }
    return info;
}

// The user is traced, but the password is left out on purpose of this list of settings.
void traceConnection(const ZELSSLEnvHandle& environment, const Entry& entry, const char* outcome) {
    ZEL_TRACE_INFO("Server: ", entry.server, ",Port: ", entry.port,
                   ",Search timeout (zero means none): ", entry.searchTimeout, ",Version: ", entry.version,
                   ",User: ", entry.user, ",Init call back set ", static_cast<bool>(environment.d_ldapInitAgent),
                   ",Tracing full CRL? ", entry.traceFullCRL, ".  connection ", outcome, '\n');
}

/// A server that is down may come back, but a refused login is a mistake in the settings.
bool testConnection(const ZELSSLEnvHandle& environment, const Entry& entry, ZELDIRManager& server) {
    try {
        server.connect();
        traceConnection(environment, entry, "succeed");
        return true;
    } catch (const ZELException& failure) {
        traceConnection(environment, entry, "failed");
        cms_traceException(failure);
        // Rethrowing leaves connectDirectories as well, so one refused login ends the set-up even
        // if an earlier server has answered. Other failures only count as no answer.
        if (hasCode(failure, SourceError::NoSuchObject) || hasCode(failure, SourceError::InvalidCredentials)) throw;
        return false;
    }
}

std::unique_ptr<ZELDataSource> connectDirectories(ZELSSLEnvHandle& environment) {
    std::vector<std::unique_ptr<ZELDIRManager>> servers;
    std::optional<DirectoryConnectInfo> anyServer;
    bool answered = false;
    for (const Entry& entry : environment.d_ldapServerList.entries()) {
        // The first entry without a server name ends the list, and entries behind it are not
        // looked at.
        if (entry.server.empty()) break;
        if (entry.version != 2 && entry.version != 3) {
            throw ZELException(PlatformError::InvalidParameter, "ldapInfoPtr->version");
        }
        // A kUri entry names no host, so there is nothing to connect to yet. It counts as
        // answered, and if there are several, the last one supplies the settings.
        if (entry.server == LDAPServerList::kUri) {
            anyServer = anonymousInfo(entry);
            traceConnection(environment, entry, "succeed");
            answered = true;
        } else {
            // The server joins the list before it is tested and stays there if the test fails, so
            // that LDAPDataSource can still turn to it later.
            servers.push_back(std::make_unique<ZELDIRManager>(connectInfo(environment, entry)));
            // The compound assignment does not short-circuit, so each server is tried even after
            // one has answered. With the first down and the second up, answered goes from false to
            // true and both are kept.
            answered |= testConnection(environment, entry, *servers.back());
        }
    }
    // If no server is required at init, a list in which every server is down is still handed on.
    if (!answered && environment.d_ldapRequiredAtInit == ZEL_INIT_CRL_LDAP_REQUIRED_ON) {
        throw ZELDIRException(SourceError::NoConnection, "No LDAP server available");
    }
    return std::make_unique<LDAPDataSource>(std::move(servers), std::move(anyServer),
                                            environment.d_ldapFailoverReconnectionPeriod);
}

}  // namespace

// transportOf asks this too, so switching on OCSP also gives connectDataSources a transport, and
// with it an HTTP source for CRLs.
bool usesOcsp(const ZELSSLEnvHandle& environment) {
    return environment.d_ocspEnable || !environment.d_ocspUrl.empty();
}

std::unique_ptr<const DataSources> connectDataSources(ZELSSLEnvHandle& environment) {
    auto sources = std::make_unique<DataSources>();
    const bool hasDirectory = !environment.d_ldapServerList.current().server.empty();
    if (hasDirectory) {
        std::unique_ptr<ZELDataSource> directory = connectDirectories(environment);
        // Either setting alone, a lifetime or a size, is enough to put the cache in place.
        if (hasCrlCache(environment)) {
            directory = std::make_unique<ZELCRLCacheManager>(std::move(directory), environment.d_crlCacheEntryLifetime,
                                                             environment.d_crlCacheSize);
        }
        sources->directory = std::move(directory);
    }

    // With neither a directory nor a way to the web there is nothing to ask, and a certificate that names
    // distribution points passes with a warning. Beside a directory, a point that HTTP cannot reach counts against it.
    HttpTransport transport = transportOf(environment);
    // Past this point http is always set, even with an empty transport beside a directory.
    // describeCrlCaches relies on this: a directory implies an HTTP source.
    if (!hasDirectory && !transport) return sources;
    std::unique_ptr<ZELDataSource> http =
        std::make_unique<ZELHttpDataSource>(makeCrlClient(environment, std::move(transport)));
    // The HTTP cache depends on its own size alone, and takes 0 for the entry lifetime that the
    // LDAP cache gets from the settings.
    if (environment.d_httpCrlCacheSize != 0) {
        http = std::make_unique<ZELCRLCacheManager>(std::move(http), 0, environment.d_httpCrlCacheSize);
    }
    sources->http = std::move(http);
    return sources;
}

void addRevocationChecks(ZELValidator& validator, ZELSSLEnvHandle& environment, const ZELContext& context) {
    const DataSources& sources = context.dataSources();
    // A response nonce can only be checked against one that was sent, so checking switches
    // generation on. This changes the environment itself, and must precede ocspOptions.
    environment.d_ocspNonceGenerationEnable |= environment.d_ocspNonceCheckEnable;
    if (usesOcsp(environment)) {
        validator.ocsp = std::make_shared<ZELOCSPManager>(
            context.factory(), validator.trustStore, makeOcspClient(environment), ocspOptions(environment, context));
    }
    // A missing HTTP source means that there is no directory either, so the validator is left
    // without a revocation checker.
    if (!validator.ocsp && !sources.http) return;
    // Inhibiting LDAP CRLs hides the directory from this validator only; the context keeps its
    // source.
    const DataSources allowed{environment.d_inhibitLdapCrl ? nullptr : sources.directory, sources.http};
    validator.revocation =
        std::make_shared<OcspAndCrlChecker>(context.factory(), allowed, !environment.d_uriCdpDisable);
}

std::string describeCrlCaches(const ZELSSLEnvHandle& environment) {
    const DataSources& sources = environment.d_context->dataSources();
    // The test for a directory also protects the use of http below, since connectDataSources never
    // sets the first without the second.
    if (!hasCrlCache(environment) || !sources.directory) return "cache unused.";
    return concat("CRL cache via LDAP server: ", sources.directory->cacheStatistics(),
                  "CRL cache via CDP URI:     ", sources.http->cacheStatistics());
}

}  // namespace zel
