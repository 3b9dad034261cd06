#pragma once

#include "platform/revocation/directory.h"

namespace zel {

/// Gets CRLs from the configured directory servers. It stays with the one that answered last, moves on when that one
/// fails, and goes back to the first after the reconnection period.
class LDAPDataSource final : public ZELDataSource {
public:
    static constexpr int kDefaultPeriod = -1;

    /// With `anyServer`, a location that names its host is read there, with these settings. Throws if there is neither
    /// that nor a server.
    LDAPDataSource(std::vector<std::unique_ptr<ZELDIRManager>> servers, std::optional<DirectoryConnectInfo> anyServer,
                   int reconnectionPeriod);

    CrlList getCRLs(const CrlQuery& query) override;

private:
    CrlList queryWithFailOver(const CrlQuery& query);

    const std::vector<std::unique_ptr<ZELDIRManager>> servers_;
    const std::optional<DirectoryConnectInfo> anyServer_;
    const int reconnectionPeriod_;

    /// Held throughout a query.
    std::mutex mutex_;
    /// Past the end when the servers have run out.
    size_t position_ = 0;
    /// When to go back to the first server; 0 while that one is in use.
    int64_t retryTime_ = 0;
};

}  // namespace zel
