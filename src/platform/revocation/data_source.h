#pragma once

#include "platform/revocation/crl.h"
#include "platform/revocation/expiring_cache.h"
#include "platform/revocation/http_client.h"

namespace zel {

struct CrlQuery {
    enum class Kind {
        Crls,      ///< The revocation lists in a directory entry.
        Arls,      ///< Its authority revocation lists.
        Location,  ///< The lists at a URL.
    };

    Kind kind;
    /// The entry's name as RFC 2253 text, or the URL.
    std::string target;
};

/// Somewhere to get CRLs from. One source serves all sockets at once.
class ZELDataSource {
public:
    virtual ~ZELDataSource() = default;

    /// The lists, none of them checked yet. Throws a `ZELException` when the source fails.
    virtual CrlList getCRLs(const CrlQuery& query) = 0;
    /// Says that the answer was not to be believed, and so must not be kept.
    virtual void forget(const CrlQuery&) {}
    virtual std::string cacheStatistics() const { return "cache unused."; }
};

/// Fetches the CRL at an HTTP location.
class ZELHttpDataSource final : public ZELDataSource {
public:
    explicit ZELHttpDataSource(ZELHttpClient client) : client_(std::move(client)) {}

    CrlList getCRLs(const CrlQuery& query) override;

private:
    const ZELHttpClient client_;
};

/// Keeps the answers of another source, but none beyond its nextUpdate.
class ZELCRLCacheManager final : public ZELDataSource {
public:
    static constexpr uint64_t defaultCacheSize = 32;

    /// A lifetime, in seconds, of 0 sets no limit of its own; a size of 0 means the default.
    ZELCRLCacheManager(std::unique_ptr<ZELDataSource> source, uint64_t entryLifetime, uint64_t size);

    CrlList getCRLs(const CrlQuery& query) override;
    void forget(const CrlQuery& query) override;
    std::string cacheStatistics() const override { return cache_.statistics(); }

private:
    int64_t expiryOf(const CrlList& lists) const;

    const std::unique_ptr<ZELDataSource> source_;
    const int64_t entryLifetime_;
    ExpiringCache<CrlList> cache_;
};

/// An environment's sources; either may be null.
struct DataSources {
    std::shared_ptr<ZELDataSource> directory;
    std::shared_ptr<ZELDataSource> http;
};

}  // namespace zel
