#pragma once

#include "platform/revocation/data_source.h"

struct ldap;

namespace zel {

inline constexpr int kLdapVersion3 = 3;

struct DirectoryConnectInfo {
    /// "host:port", or "host" for the usual port.
    std::string authority;
    /// Empty for an anonymous bind.
    std::string user = {};
    SecretBytes password = {};
    /// The LDAP library; empty for the installed one.
    std::string driverPath = {};
    int version = kLdapVersion3;
    /// In seconds, with 0 for no limit.
    int searchTimeout = 0;
    int connectTimeout = 0;
    /// When set, it opens the connection, which is then ours to bind and close; null is failure.
    std::function<void*()> open = {};
    /// When set, it is shown each list that arrives.
    std::function<void(const Crl&)> onCrl = {};
};

/// The connection to one LDAP server, which is opened again whenever it is lost. For one thread at a time.
class ZELDIRManager {
public:
    /// Loads the LDAP library, or throws.
    explicit ZELDIRManager(DirectoryConnectInfo info);
    ~ZELDIRManager();

    /// Connects and binds. Throws a `ZELDIRException`.
    void connect();
    /// Empty if the server has no such entry or attribute. Of a location, the host is ignored. Throws a `ZELException`
    /// when the server fails.
    CrlList getCRLs(const CrlQuery& query);

private:
    struct Driver;

    int search(const std::string& dn, const std::string& attribute, std::vector<Bytes>& values);
    void setTimeout(int option, int seconds);
    void disconnect();

    const DirectoryConnectInfo info_;
    const std::unique_ptr<const Driver> ldap_;
    ldap* connection_ = nullptr;
};

}  // namespace zel
