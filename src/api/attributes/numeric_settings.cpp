/*
 * Ties each integer attribute id to its scope and to the functions that read and write it, ending
 * in one constant table. Plain settings need only a field pointer and perhaps limits, while the
 * functions ahead of the rows serve those whose value is checked against other state or changes
 * it. These setters check first and write afterwards, so a number they refuse leaves the settings
 * alone. The order of calls can matter: the ticket size is measured against the message size in
 * force at that moment, and the two extended random attributes overwrite each other.
 */
#include <algorithm>

#include "api/attributes/int_accessors.h"
#include "session/session.h"

namespace zel::attributes {
namespace {

// In seconds, 24 * 60 * 60. It is the upper limit for the session, ticket key, cache entry and
// failover times that have one of a day.
constexpr int kOneDay = 86400;
// 2 to the power 14, the most plaintext that one TLS record carries. It is also the upper limit of
// the two padding sizes in the rows.
constexpr int kLargestFragment = 16384;

// The list itself judges the index; its false becomes the same error that a number out of range
// gives.
int setLdapServerIndex(const Target& target, int index) {
    return target.env.d_ldapServerList.setIndex(index) ? ZEL_OK : ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE;
}

// Three outcomes: the protocol's own maximum switches the limit off, a length from
// kMaxFragmentLengths is stored and rules out SSL 2.0, and other numbers are refused with nothing
// changed.
int setMaxFragmentSize(const Target& target, int size) {
    // The full record size needs no agreement with the peer, so it is stored as 0 and also reads
    // back as 0. This path leaves SSL 2.0 as it is.
    if (size == kLargestFragment) return setField<&ZELSSLEnvHandle::d_maxFragmentSize>(target, 0);
    // The cast turns a negative size into a huge one, which matches no fragment length, so no
    // separate test for the sign is needed.
    if (std::ranges::count(kMaxFragmentLengths, static_cast<size_t>(size)) == 0)
        return ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE;
    // SSL 2.0 and its hello have no room for extensions.
    target.settings.d_protocolMask.clear(Protocol::Ssl2);
    // Going back to 16384 later does not switch this or SSL 2.0 on again, because that path
    // returns before it gets here.
    target.settings.d_sslv2HelloEnable = false;
    return setField<&ZELSSLEnvHandle::d_maxFragmentSize>(target, size);
}

/// A number whose setting also decides a switch.
template <auto Field, auto Switch, bool On>
constexpr IntAccessors numberAndSwitch{
    getField<Field>,
    [](const Target& target, int value) {
        // The setter of the plain number does the range check, and the switch moves only if it
        // succeeds. The two extended random rows share the size and differ in On, so setting the
        // critical one and then the other leaves the new size with critical off. For the RSA key
        // size the switch records that a minimum was set.
        const int status = number<Field>.set(target, value);
        if (status == ZEL_OK) target[Switch] = On;
        return status;
    },
};

int setTicketMaxSize(const Target& target, int size) {
    constexpr uint64_t kMessageOverhead = 8;
    // The sign must be tested first, because the sum is unsigned 64-bit: -1 would wrap to 7 and
    // pass. With a message limit of 100, a ticket of 92 bytes fits exactly and 93 is refused. The
    // limit is read now, and the row that sets it does not come back to check the ticket size.
    if (size < 0 || size + kMessageOverhead > target.env.d_maxSslMessageSize) {
        return ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE;
    }
    return setField<&ZELSSLEnvHandle::d_sessionTicketMaxSize>(target, size);
}

// The lifetime lives in the ticket keys object and not in a plain field, so it is read and written
// through that object's methods.
constexpr IntAccessors kTicketKeyLifetime{
    [](const Target& target) -> Reading<int> { return static_cast<int>(target.env.d_ticketKeys.lifetime()); },
    [](const Target& target, int seconds) -> int {
        // Both ends are allowed, 1 and 86400; zero is refused, so it cannot stand for a lifetime
        // without end.
        if (seconds < 1 || seconds > kOneDay) return ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE;
        target.env.d_ticketKeys.setLifetime(seconds);
        return ZEL_OK;
    },
};

// Goes through expiryWatch() for both reading and writing, so a socket and an environment use the
// same code. There is a lower limit of one day and no upper one.
constexpr IntAccessors kPendingExpiryDays{
    [](const Target& target) -> Reading<int> { return target.expiryWatch().pendingDays; },
    [](const Target& target, int days) -> int {
        if (days < 1) return ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE;
        target.expiryWatch().pendingDays = days;
        return ZEL_OK;
    },
};

// The arguments after a field are its limits, lower and then upper:
// ZEL_VALIDATION_SERVICE_MAXTHREADS has 1 and 32, and ZEL_SSL_DH_PARAMS_MINIMUM_BITS names only a
// lower one, 1024. The ticket key lifetime is the one row with the kEnvironmentAnyTime scope.
constexpr IntAttribute kRows[] = {
    // Transport
    {NAMED(ZEL_FD), kSocket, anyNumber<&ZELSSLSocHandle::d_fd>},
    {NAMED(ZEL_SKIO_TIMEOUT), kBoth, number<&ZELSSLConnSettings::d_skioTimeout>},
    {NAMED(ZEL_DTLS_PMTU), kBoth, anyNumber<&ZELSSLConnSettings::d_dtlsPmtu>},
    {NAMED(ZEL_CLOSELOCK_TIMEOUT), kEnvironment, anyNumber<&ZELSSLEnvHandle::d_closeLockTimeout>},

    // Protocol
    {NAMED(ZEL_MAX_SSL_MESSAGE_SIZE), kEnvironment, number<&ZELSSLEnvHandle::d_maxSslMessageSize>},
    {NAMED(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE),
     kEnvironment,
     {getField<&ZELSSLEnvHandle::d_maxFragmentSize>, setMaxFragmentSize}},
    {NAMED(ZEL_SSL_EXTN_EXTENDEDRANDOM_SIZE), kEnvironment,
     numberAndSwitch<&ZELSSLEnvHandle::d_extendedRandomSize, &ZELSSLEnvHandle::d_extendedRandomCritical, false>},
    {NAMED(ZEL_SSL_EXTN_EXTENDEDRANDOM_CRITICAL_SIZE), kEnvironment,
     numberAndSwitch<&ZELSSLEnvHandle::d_extendedRandomSize, &ZELSSLEnvHandle::d_extendedRandomCritical, true>},
    {NAMED(ZEL_TLS_CBCPROTECTION_METHOD), kEnvironment, number<&ZELSSLEnvHandle::d_cbcProtectionMethod, 0, 3>},
    {NAMED(ZEL_PADDING_PROTECT_MAXSIZE), kEnvironment,
     number<&ZELSSLEnvHandle::d_paddingProtectMaxSize, 0, kLargestFragment>},
    {NAMED(ZEL_PADDINGCHECK_PROTECT_MAXSIZE), kEnvironment,
     number<&ZELSSLEnvHandle::d_paddingCheckProtectMaxSize, 0, kLargestFragment>},
    {NAMED(ZEL_MIN_RSA_KEY_SIZE), kEnvironment,
     numberAndSwitch<&ZELSSLConnSettings::d_minRsaKeySize, &ZELSSLConnSettings::d_minRsaKeySizeSet, true>},
    {NAMED(ZEL_SSL_DH_PARAMS_MINIMUM_BITS), kEnvironment, number<&ZELSSLEnvHandle::d_dhParamsMinimumBits, 1024>},

    // Sessions and tickets
    {NAMED(ZEL_V2_SESSION_TIMEOUT), kEnvironment, number<&ZELSSLEnvHandle::d_v2SessionTimeout, 0, 100>},
    {NAMED(ZEL_V3_SESSION_TIMEOUT), kEnvironment, number<&ZELSSLEnvHandle::d_v3SessionTimeout, 0, kOneDay>},
    {NAMED(ZEL_V2_SIDCACHE_SIZE), kEnvironment, number<&ZELSSLEnvHandle::d_v2SidCacheSize, 0, 2047>},
    {NAMED(ZEL_V3_SIDCACHE_SIZE), kEnvironment, number<&ZELSSLEnvHandle::d_v3SidCacheSize>},
    {NAMED(ZEL_SIDCACHE_BUCKETS), kEnvironment, number<&ZELSSLEnvHandle::d_sidCacheBuckets>},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_KEY_LIFETIME), kEnvironmentAnyTime, kTicketKeyLifetime},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_MAX_SIZE),
     kEnvironment,
     {getField<&ZELSSLEnvHandle::d_sessionTicketMaxSize>, setTicketMaxSize}},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_NUMBER), kEnvironment, number<&ZELSSLEnvHandle::d_sessionTicketNumber, 0, 16>},

    // Validation
    {NAMED(ZEL_VALIDATION_MAX_CHAIN_LEN), kEnvironment, number<&ZELSSLEnvHandle::d_validationMaxChainLen>},
    {NAMED(ZEL_VALIDATION_MAX_CHAIN_ATTEMPTS), kEnvironment, number<&ZELSSLEnvHandle::d_validationMaxChainAttempts>},
    {NAMED(ZEL_VALIDATION_SERVICE_MAXTHREADS), kEnvironment,
     number<&ZELSSLEnvHandle::d_validationServiceMaxThreads, 1, 32>},
    {NAMED(ZEL_VALIDATION_STATUS_CACHE_SIZE), kEnvironment, number<&ZELSSLEnvHandle::d_validationStatusCacheSize>},
    {NAMED(ZEL_VALIDATION_STATUS_CACHE_ENTRY_LIFETIME), kEnvironment,
     number<&ZELSSLEnvHandle::d_validationStatusCacheEntryLifetime, 0, kOneDay>},
    {NAMED(ZEL_CERT_PENDING_EXPIRY_DAYS), kBoth, kPendingExpiryDays},

    // LDAP
    {NAMED(ZEL_LDAP_SERVER_INDEX), kEnvironment, {.set = setLdapServerIndex}},
    {NAMED(ZEL_LDAP_SERVER_PORT), kEnvironment, anyNumber<&LDAPServerList::Entry::port>},
    {NAMED(ZEL_LDAP_SERVER_VERSION), kEnvironment, anyNumber<&LDAPServerList::Entry::version>},
    {NAMED(ZEL_LDAP_SEARCH_TIMEOUT), kEnvironment, number<&LDAPServerList::Entry::searchTimeout>},
    {NAMED(ZEL_LDAP_CONNECT_TIMEOUT), kEnvironment, number<&LDAPServerList::Entry::connectTimeout>},
    {NAMED(ZEL_LDAP_FAILOVER_RECONNECTION_PERIOD), kEnvironment,
     number<&ZELSSLEnvHandle::d_ldapFailoverReconnectionPeriod, 0, kOneDay>},
    {NAMED(ZEL_CRL_CACHE_SIZE), kEnvironment, number<&ZELSSLEnvHandle::d_crlCacheSize>},
    {NAMED(ZEL_CRL_CACHE_ENTRY_LIFETIME), kEnvironment, number<&ZELSSLEnvHandle::d_crlCacheEntryLifetime>},

    // OCSP and HTTP
    {NAMED(ZEL_OCSP_TIMEOUT), kEnvironment, number<&ZELSSLEnvHandle::d_ocspTimeout>},
    {NAMED(ZEL_OCSP_MAX_RESPONSE_SIZE), kEnvironment, number<&ZELSSLEnvHandle::d_ocspMaxResponseSize, 100>},
    {NAMED(ZEL_OCSP_NONCE_SIZE), kEnvironment, number<&ZELSSLEnvHandle::d_ocspNonceSize>},
    {NAMED(ZEL_OCSP_REQUEST_SIGALG), kEnvironment, number<&ZELSSLEnvHandle::d_ocspRequestSigAlg, 0, 2>},
    {NAMED(ZEL_OCSP_CLIENT_CACHE_SIZE), kEnvironment, number<&ZELSSLEnvHandle::d_ocspClientCacheSize>},
    {NAMED(ZEL_OCSP_MAX_FOLLOWS), kEnvironment, number<&ZELSSLEnvHandle::d_ocspMaxFollows>},
    {NAMED(ZEL_OCSP_PROXY_SERVER_PORT), kEnvironment, anyNumber<&ZELSSLEnvHandle::d_ocspProxyServerPort>},
    {NAMED(ZEL_HTTP_CDP_TIMEOUT), kEnvironment, number<&ZELSSLEnvHandle::d_httpCdpTimeout>},
    {NAMED(ZEL_HTTP_CDP_MAX_RESPONSE_SIZE), kEnvironment, number<&ZELSSLEnvHandle::d_httpCdpMaxResponseSize, 100>},
    {NAMED(ZEL_HTTP_CRL_CACHE_SIZE), kEnvironment, number<&ZELSSLEnvHandle::d_httpCrlCacheSize>},
    {NAMED(ZEL_HTTP_PROXY_SERVER_PORT), kEnvironment, anyNumber<&ZELSSLEnvHandle::d_httpProxyServerPort>},
    {NAMED(ZEL_HTTP_CONNECT_TIMEOUT), kEnvironment, number<&ZELSSLEnvHandle::d_httpConnectTimeout>},

    // Crypto provider
    {NAMED(ZEL_YRB_PRNG_SELECTION), kEnvironment, number<&ZELSSLEnvHandle::d_yrbPrngSelection>},
    {NAMED(ZEL_YRB_TRNG_SELECTION), kEnvironment, number<&ZELSSLEnvHandle::d_yrbTrngSelection, 0, 5>},
    {NAMED(ZEL_YRB_NUM_RNG_SELECTION), kEnvironment, number<&ZELSSLEnvHandle::d_yrbNumRngSelection, 1, 256>},
};

}  // namespace

// The table takes in the rows above, so a new numeric attribute joins it by getting a row.
constexpr Table<IntAttribute> kNumericSettings = kRows;

}  // namespace zel::attributes
