/*
 * Reads CRLs from an LDAP server through a client library loaded at run time. A query becomes an
 * entry name and an attribute, one entry is read, and each value found is parsed as a CRL. The
 * connection is opened on demand, kept between queries, and opened again once if the server turns
 * out to have dropped it. Outside connect(), a connection that is not null has been bound, and
 * failures that leave its state in doubt close it.
 */
#include "platform/revocation/directory.h"

#include <ldap.h>
#include <signal.h>

#include <utility>

#include "platform/base/dynamic_library.h"
#include "platform/revocation/source_error.h"
#include "platform/revocation/url.h"

namespace zel {
namespace {

constexpr std::string_view kCrlAttribute = "certificateRevocationList";
constexpr std::string_view kArlAttribute = "authorityRevocationList";

/// The LDAP library writes with write(), so a server that has gone would otherwise end the process.
class BrokenPipeShield {
public:
    // Blocks the signal for the calling thread only, which is the one that a failed write()
    // signals.
    BrokenPipeShield() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~BrokenPipeShield() {
        // The signal was blocked already, perhaps by an outer shield as when getCRLs() calls
        // connect(), so clearing and unblocking are left to whoever blocked it.
        if (sigismember(&before_, SIGPIPE)) return;
        const timespec noWait{};
        // Takes a pending SIGPIPE without waiting. This must come before the mask is restored, or
        // the signal would be delivered at that moment.
        sigtimedwait(&pipe_, nullptr, &noWait);
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    BrokenPipeShield(const BrokenPipeShield&) = delete;
    BrokenPipeShield& operator=(const BrokenPipeShield&) = delete;

private:
    sigset_t pipe_;
    sigset_t before_;
};

struct Search {
    std::string dn;
    std::string attribute;
};

Search searchFor(const CrlQuery& query) {
    if (query.kind != CrlQuery::Kind::Location) {
        return {query.target, std::string(query.kind == CrlQuery::Kind::Arls ? kArlAttribute : kCrlAttribute)};
    }
    const auto url = LdapUrl::parse(query.target);
    if (!url) throw ZELDIRException(SourceError::BadLocation, "not an LDAP URL");
    // Only the start is compared, so "authorityRevocationList;binary" counts too. Any other
    // attribute, or none, means the ordinary CRL attribute.
    const bool wantsArls = startsWithIgnoreCase(url->attributes, kArlAttribute);
    return {url->dn, std::string(wantsArls ? kArlAttribute : kCrlAttribute)};
}

SourceError errorOfBind(int result) {
    switch (result) {
        case LDAP_NO_SUCH_OBJECT: return SourceError::NoSuchObject;
        case LDAP_INVALID_CREDENTIALS: return SourceError::InvalidCredentials;
        default: return SourceError::NoConnection;
    }
}

/// The server is well, but does not hold the entry.
bool meansAbsent(int result) {
    // A referral counts as absent because connect() turns off the following of referrals.
    return result == LDAP_NO_SUCH_OBJECT || result == LDAP_INVALID_DN_SYNTAX || result == LDAP_REFERRAL;
}

}  // namespace

struct ZELDIRManager::Driver {
    explicit Driver(const std::string& path)
        : library(path, {"libldap.so.2", "libldap-2.5.so.0", "libldap_r-2.4.so.2"}) {
        // The library sets itself up on its first call, and takes no lock for that.
        static std::mutex initialising;
        const std::lock_guard lock(initialising);
        int version = 0;
        // The version read is not used; the call is there to trigger the set-up while the lock is
        // held.
        ldap_get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
    }

    DynamicLibrary library;
    ZEL_IMPORT(library, ldap_initialize);
    ZEL_IMPORT(library, ldap_get_option);
    ZEL_IMPORT(library, ldap_set_option);
    ZEL_IMPORT(library, ldap_sasl_bind_s);
    ZEL_IMPORT(library, ldap_unbind_ext_s);
    ZEL_IMPORT(library, ldap_search_ext_s);
    ZEL_IMPORT(library, ldap_first_entry);
    ZEL_IMPORT(library, ldap_get_values_len);
    ZEL_IMPORT(library, ldap_value_free_len);
    ZEL_IMPORT(library, ldap_msgfree);
    ZEL_IMPORT(library, ldap_err2string);
};

ZELDIRManager::ZELDIRManager(DirectoryConnectInfo info)
    : info_(std::move(info)), ldap_(std::make_unique<Driver>(info_.driverPath)) {}

ZELDIRManager::~ZELDIRManager() {
    // Runs before the members are destroyed, so the library is still loaded for the unbind.
    disconnect();
}

void ZELDIRManager::connect() {
    const BrokenPipeShield shield;
    disconnect();
    if (info_.open) {
        connection_ = static_cast<LDAP*>(info_.open());
    } else {
        // This only prepares a handle; the server is first contacted by the bind below. The null
        // check after it covers both ways of opening.
        ldap_->ldap_initialize(&connection_, concat(kLdapScheme, info_.authority).c_str());
    }
    if (!connection_) throw ZELDIRException(SourceError::NoConnection, "no connection to " + info_.authority);

    ldap_->ldap_set_option(connection_, LDAP_OPT_PROTOCOL_VERSION, &info_.version);
    ldap_->ldap_set_option(connection_, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // Any address means "on". LDAP_OPT_ON is one inside the library, which is not linked.
    ldap_->ldap_set_option(connection_, LDAP_OPT_RESTART, this);
    // A server that accepts and then stays silent must run into whichever limit there is.
    const int patience = info_.connectTimeout != 0 ? info_.connectTimeout : info_.searchTimeout;
    setTimeout(LDAP_OPT_NETWORK_TIMEOUT, info_.connectTimeout);
    setTimeout(LDAP_OPT_TIMEOUT, patience);

    // The length goes along, so the password needs no terminating zero. berval has no const form,
    // hence the cast.
    berval password{info_.password.size(), const_cast<char*>(asText(info_.password).data())};
    const int result = ldap_->ldap_sasl_bind_s(connection_, info_.user.c_str(), LDAP_SASL_SIMPLE, &password, nullptr,
                                               nullptr, nullptr);
    if (result != LDAP_SUCCESS) {
        // Without this, getCRLs() would take the unbound connection for a usable one.
        disconnect();
        throw ZELDIRException(errorOfBind(result), concat(info_.authority, ": ", ldap_->ldap_err2string(result)));
    }
    setTimeout(LDAP_OPT_TIMEOUT, info_.searchTimeout);
}

// Having no connection is treated like having lost one, so both lead to the same single reconnect.
// A second loss is an error. An absent entry gives an empty list, while one value that does not
// parse as a CRL makes the whole query throw.
CrlList ZELDIRManager::getCRLs(const CrlQuery& query) {
    const BrokenPipeShield shield;
    const auto [dn, attribute] = searchFor(query);
    std::vector<Bytes> values;
    // Servers close idle connections, so losing an old one is worth another try.
    int result = connection_ ? search(dn, attribute, values) : LDAP_SERVER_DOWN;
    if (result == LDAP_SERVER_DOWN) {
        connect();
        result = search(dn, attribute, values);
    }
    // Other failures, such as a timeout, also give up the connection, so the next query starts
    // with a fresh one.
    if (result != LDAP_SUCCESS && !meansAbsent(result)) {
        disconnect();
        throw ZELDIRException(SourceError::QueryFailed, concat(info_.authority, ": ", ldap_->ldap_err2string(result)));
    }

    CrlList lists;
    for (Bytes& value : values) {
        lists.push_back(std::make_shared<Crl>(std::move(value)));
        if (info_.onCrl) info_.onCrl(*lists.back());
    }
    return lists;
}

/// Reads one entry. The filter is fixed, so nothing from a certificate can widen the search.
int ZELDIRManager::search(const std::string& dn, const std::string& attribute, std::vector<Bytes>& values) {
    // Servers differ in whether they return the attribute with the ";binary" option, so both names
    // are requested and read. The strings are not const because the C interface wants char*.
    std::string names[] = {attribute + ";binary", attribute};
    char* wanted[] = {names[0].data(), names[1].data(), nullptr};
    LDAPMessage* message = nullptr;
    // No timeout is passed, so the LDAP_OPT_TIMEOUT set by connect() applies. Base scope and a
    // size limit of 1 keep the answer to the named entry.
    const int result = ldap_->ldap_search_ext_s(connection_, dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)", wanted, 0,
                                                nullptr, nullptr, nullptr, 1, &message);
    // Taken into ownership before the result is looked at, since a failed search can also return a
    // message to free.
    const std::unique_ptr<LDAPMessage, int (*)(LDAPMessage*)> owner(message, ldap_->ldap_msgfree);
    LDAPMessage* entry = result == LDAP_SUCCESS ? ldap_->ldap_first_entry(connection_, message) : nullptr;
    // A successful search without an entry returns LDAP_SUCCESS and no values, which the caller
    // sees as an empty answer.
    if (!entry) return result;

    for (const std::string& name : names) {
        const std::unique_ptr<berval*, void (*)(berval**)> found(
            ldap_->ldap_get_values_len(connection_, entry, name.c_str()), ldap_->ldap_value_free_len);
        for (berval** value = found.get(); value && *value; ++value) {
            values.push_back(toBytes(asBytes({(*value)->bv_val, (*value)->bv_len})));
        }
    }
    return result;
}

void ZELDIRManager::setTimeout(int option, int seconds) {
    // The library takes -1 seconds as no limit, so the 0 used in the settings is translated.
    const timeval limit{seconds != 0 ? seconds : -1, 0};
    ldap_->ldap_set_option(connection_, option, &limit);
}

void ZELDIRManager::disconnect() {
    if (!connection_) return;
    const BrokenPipeShield shield;
    // The member is cleared first, so the freed handle cannot be used again. Unbinding also writes
    // to the socket, hence the shield.
    ldap_->ldap_unbind_ext_s(std::exchange(connection_, nullptr), nullptr, nullptr);
}

}  // namespace zel
