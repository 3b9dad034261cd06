#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "environment/key_store_walk.h"
#include "session/sid_cache_manager.h"

namespace zel {

struct AttachedTokens;
struct DataSources;
struct ZELSSLEnvHandle;
struct ZELSSLSocHandle;
struct ZELValidator;
class ZELValService;
class ZELValStatusCache;

/// What initialisation builds from an environment's settings: cryptography, keys, trust and caches. Everything here
/// is either fixed afterwards or locks itself, so connections on any thread may use it.
class ZELContext {
public:
    /// Reads the key store that `environment` names, with its `d_keyringPassword`. Throws on failure.
    explicit ZELContext(ZELSSLEnvHandle& environment);
    ~ZELContext();

    const ZELKRYCompositeAlgorithmFactory& factory() const { return factory_; }
    const AttachedTokens& tokens() const { return *tokens_; }
    /// Never throws.
    bool selftestKRY() const;

    // Own keys

    /// The last key with that label. An empty label means the default key, or else, with `singleKey`, the only one.
    /// Null if there is none.
    const ZELKeyRecord* GetKeyByLabel(std::string_view label, bool singleKey = true) const;
    /// The same, but of several keys with the label it prefers one whose certificate lists all `usages`.
    const ZELKeyRecord* GetKeyByLabelAndCertByEKU(std::string_view label, const std::vector<std::string>& usages,
                                                  bool singleKey) const;
    /// The labels of the keys whose chains hold one of these RFC 2253 names, last key first.
    std::vector<std::string> GetSupportedKeysList(const std::vector<std::string>& authorities) const;
    /// The 512-bit key that export handshakes share for five minutes. A handshake keeps the one that it sent.
    std::shared_ptr<const ZELRSATempKeyPair> tempRSAKeyPair();

    // What else the key store held

    /// The subjects of the trusted certificates, each DER behind a 2-byte length, as CertificateRequest lists them.
    ByteView caNameList() const { return store_.caNameList; }
    /// The trust anchors, in stored order.
    const CertificateChain& caCertificates() const { return store_.anchors; }
    /// Null if there are none.
    const DhParameters* dhParameters() const { return store_.dhParameters ? &*store_.dhParameters : nullptr; }
    const DssParameters* dssParameters() const { return store_.dssParameters ? &*store_.dssParameters : nullptr; }
    /// Empty if there is none.
    ByteView preSharedKey() const { return store_.preSharedKey; }

    ZELSIDCacheManager& sidCache() { return sidCache_; }

    // Validation

    const std::shared_ptr<const ZELValidator>& validator() const { return validator_; }
    const DataSources& dataSources() const { return *dataSources_; }
    /// For a new socket.
    std::shared_ptr<ZELVALManager> createValidationManager() const;
    /// Null unless `ZEL_VALIDATION_STATUS_CACHE_SIZE` is set.
    ZELValStatusCache* validationStatusCache() const { return validationStatusCache_.get(); }
    /// Null unless there is a status cache and the environment has `ZEL_USE_VALIDATION_EVENTS`.
    const std::shared_ptr<ZELValService>& validationService() const { return validationService_; }
    /// For a socket that is being closed.
    void dropValidationRequests(const ZELSSLSocHandle& socket);
    /// Drops all requests and waits for those that are running. The first step of closing the environment; call it
    /// with no socket locked.
    void stopValidationService();

private:
    const std::unique_ptr<AttachedTokens> tokens_;
    const ZELKRYCompositeAlgorithmFactory factory_;
    ZELSIDCacheManager sidCache_;
    const std::unique_ptr<const DataSources> dataSources_;
    const KeyStoreContents store_;

    std::mutex tempRSAKeyMutex_;
    std::shared_ptr<const ZELRSATempKeyPair> tempRSAKeyPair_;
    int64_t tempRSAKeyExpiry_ = 0;

    std::shared_ptr<const ZELValidator> validator_;
    std::unique_ptr<ZELValStatusCache> validationStatusCache_;
    std::shared_ptr<ZELValService> validationService_;
};

}  // namespace zel
