/*
 * Fetches CRLs either from the host that a location names or from the configured servers in turn.
 * The first way uses a `ZELDIRManager` made for that query, takes no lock, and lets a failure go
 * straight to the caller. The second shares its position and retry time under `mutex_`, so such
 * queries run one after another.
 */
#include "environment/ldap_data_source.h"

#include "common/exception.h"
#include "platform/revocation/source_error.h"
#include "platform/revocation/url.h"

namespace zel {
namespace {

/// A lone server is tried again at once.
int defaultPeriodFor(size_t serverCount) {
    constexpr int kFiveMinutes = 300;
    return serverCount > 1 ? kFiveMinutes : 0;
}

}  // namespace

LDAPDataSource::LDAPDataSource(std::vector<std::unique_ptr<ZELDIRManager>> servers,
                               std::optional<DirectoryConnectInfo> anyServer, int reconnectionPeriod)
    : servers_(std::move(servers)),
      anyServer_(std::move(anyServer)),
      reconnectionPeriod_(reconnectionPeriod == kDefaultPeriod ? defaultPeriodFor(servers_.size())
                                                               : reconnectionPeriod) {
    if (servers_.empty() && !anyServer_)
        throw ZELException(PlatformError::InvalidParameter, "failOverListPtr is empty");
}

CrlList LDAPDataSource::getCRLs(const CrlQuery& query) {
    // Other kinds of query, and locations that do not parse, go to the configured servers.
    const auto url = query.kind == CrlQuery::Kind::Location ? LdapUrl::parse(query.target) : std::nullopt;
    if (anyServer_ && url && !url->authority.empty()) {
        DirectoryConnectInfo info = *anyServer_;
        info.authority = url->authority;
        return ZELDIRManager(std::move(info)).getCRLs(query);
    }
    // Without configured servers the answer is an empty list, not an error.
    return servers_.empty() ? CrlList() : queryWithFailOver(query);
}

CrlList LDAPDataSource::queryWithFailOver(const CrlQuery& query) {
    const std::lock_guard lock(mutex_);
    // Must precede the test for exhaustion, or servers that had run out would stay so for good.
    if (retryTime_ != 0 && retryTime_ <= currentTime()) {
        position_ = 0;
        retryTime_ = 0;
    }
    if (position_ == servers_.size()) {
        throw ZELDIRException(SourceError::OutOfServers, "Ran out of LDAP servers to query.");
    }

    std::optional<CrlList> lists;
    while (!lists && position_ < servers_.size()) {
        try {
            lists = servers_[position_]->getCRLs(query);
        } catch (const ZELException& failure) {
            cms_traceException(failure);
            // The position outlasts the query, so later ones skip the failed server too.
            ++position_;
        }
    }
    // Set only on leaving the first server; further failures do not postpone the return. With a
    // period of 300, leaving at 1000 means going back from 1300 on.
    if (position_ != 0 && retryTime_ == 0) retryTime_ = currentTime() + reconnectionPeriod_;
    if (!lists) throw ZELDIRException(SourceError::OutOfServers, "Ran out of LDAPservers to query.");
    return std::move(*lists);
}

}  // namespace zel
