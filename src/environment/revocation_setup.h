#pragma once

#include <memory>
#include <string>

namespace zel {

struct DataSources;
struct ZELSSLEnvHandle;
struct ZELValidator;
class ZELContext;

/// Whether the environment has a way to reach an OCSP responder.
bool usesOcsp(const ZELSSLEnvHandle& environment);

/// Connects to the environment's directory servers, and puts its caches in front of them and of HTTP. HTTP
/// distribution points are followed whether or not there is an LDAP server. Throws for a bad setting, a refused login,
/// or no answer where one is required.
std::unique_ptr<const DataSources> connectDataSources(ZELSSLEnvHandle& environment);

/// Gives the validator the OCSP and CRL checks that the environment asks for. `context` has its keys and sources by
/// now.
void addRevocationChecks(ZELValidator& validator, ZELSSLEnvHandle& environment, const ZELContext& context);

/// The text of `ZEL_CRLCACHE_STATS`.
std::string describeCrlCaches(const ZELSSLEnvHandle& environment);

}  // namespace zel
