#include <algorithm>

#include "api/attributes/int_accessors.h"
#include "session/session.h"

namespace zel::attributes {
namespace {

using E = Environment;
using Ldap = LDAPServerList::Entry;

constexpr int kOneDay = 86400;
constexpr int kLargestFragment = 16384;

int setLdapServerIndex(const Target& target, int index) {
    return target.env.d_ldapServerList.setIndex(index) ? ZEL_OK : ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE;
}

int setMaxFragmentSize(const Target& target, int size) {
    if (size == kLargestFragment) return setField<&E::d_maxFragmentSize>(target, 0);
    if (std::ranges::count(kMaxFragmentLengths, static_cast<size_t>(size)) == 0)
        return ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE;
    // SSL 2.0 and its hello have no room for extensions.
    target.settings.d_protocolMask.clear(Protocol::Ssl2);
    target.settings.d_sslv2HelloEnable = false;
    return setField<&E::d_maxFragmentSize>(target, size);
}

/// A number whose setting also decides a switch.
template <auto Field, auto Switch, bool On>
constexpr IntAccessors numberAndSwitch{
    getField<Field>,
    [](const Target& target, int value) {
        const int status = number<Field>.set(target, value);
        if (status == ZEL_OK) target[Switch] = On;
        return status;
    },
};

int setTicketMaxSize(const Target& target, int size) {
    constexpr uint64_t kMessageOverhead = 8;
    if (size < 0 || size + kMessageOverhead > target.env.d_maxSslMessageSize) {
        return ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE;
    }
    return setField<&E::d_sessionTicketMaxSize>(target, size);
}

constexpr IntAccessors kTicketKeyLifetime{
    [](const Target& target) -> Reading<int> { return static_cast<int>(target.env.d_ticketKeys.lifetime()); },
    [](const Target& target, int seconds) -> int {
        if (seconds < 1 || seconds > kOneDay) return ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE;
        target.env.d_ticketKeys.setLifetime(seconds);
        return ZEL_OK;
    },
};

constexpr IntAccessors kPendingExpiryDays{
    [](const Target& target) -> Reading<int> { return target.expiryWatch().pendingDays; },
    [](const Target& target, int days) -> int {
        if (days < 1) return ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE;
        target.expiryWatch().pendingDays = days;
        return ZEL_OK;
    },
};

constexpr IntAttribute kRows[] = {
    // Transport
    {NAMED(ZEL_FD), kSocket, anyNumber<&Socket::d_fd>},
    {NAMED(ZEL_SKIO_TIMEOUT), kBoth, number<&Settings::d_skioTimeout>},
    {NAMED(ZEL_DTLS_PMTU), kBoth, anyNumber<&Settings::d_dtlsPmtu>},
    {NAMED(ZEL_CLOSELOCK_TIMEOUT), kEnv, anyNumber<&E::d_closeLockTimeout>},

    // Protocol
    {NAMED(ZEL_MAX_SSL_MESSAGE_SIZE), kEnv, number<&E::d_maxSslMessageSize>},
    {NAMED(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE), kEnv, {getField<&E::d_maxFragmentSize>, setMaxFragmentSize}},
    {NAMED(ZEL_SSL_EXTN_EXTENDEDRANDOM_SIZE), kEnv,
     numberAndSwitch<&E::d_extendedRandomSize, &E::d_extendedRandomCritical, false>},
    {NAMED(ZEL_SSL_EXTN_EXTENDEDRANDOM_CRITICAL_SIZE), kEnv,
     numberAndSwitch<&E::d_extendedRandomSize, &E::d_extendedRandomCritical, true>},
    {NAMED(ZEL_TLS_CBCPROTECTION_METHOD), kEnv, number<&E::d_cbcProtectionMethod, 0, 3>},
    {NAMED(ZEL_PADDING_PROTECT_MAXSIZE), kEnv, number<&E::d_paddingProtectMaxSize, 0, kLargestFragment>},
    {NAMED(ZEL_PADDINGCHECK_PROTECT_MAXSIZE), kEnv, number<&E::d_paddingCheckProtectMaxSize, 0, kLargestFragment>},
    {NAMED(ZEL_MIN_RSA_KEY_SIZE), kEnv,
     numberAndSwitch<&Settings::d_minRsaKeySize, &Settings::d_minRsaKeySizeSet, true>},
    {NAMED(ZEL_SSL_DH_PARAMS_MINIMUM_BITS), kEnv, number<&E::d_dhParamsMinimumBits, 1024>},

    // Sessions and tickets
    {NAMED(ZEL_V2_SESSION_TIMEOUT), kEnv, number<&E::d_v2SessionTimeout, 0, 100>},
    {NAMED(ZEL_V3_SESSION_TIMEOUT), kEnv, number<&E::d_v3SessionTimeout, 0, kOneDay>},
    {NAMED(ZEL_V2_SIDCACHE_SIZE), kEnv, number<&E::d_v2SidCacheSize, 0, 2047>},
    {NAMED(ZEL_V3_SIDCACHE_SIZE), kEnv, number<&E::d_v3SidCacheSize>},
    {NAMED(ZEL_SIDCACHE_BUCKETS), kEnv, number<&E::d_sidCacheBuckets>},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_KEY_LIFETIME), kEnvAnyTime, kTicketKeyLifetime},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_MAX_SIZE), kEnv, {getField<&E::d_sessionTicketMaxSize>, setTicketMaxSize}},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_NUMBER), kEnv, number<&E::d_sessionTicketNumber, 0, 16>},

    // Validation
    {NAMED(ZEL_VALIDATION_MAX_CHAIN_LEN), kEnv, number<&E::d_validationMaxChainLen>},
    {NAMED(ZEL_VALIDATION_MAX_CHAIN_ATTEMPTS), kEnv, number<&E::d_validationMaxChainAttempts>},
    {NAMED(ZEL_VALIDATION_SERVICE_MAXTHREADS), kEnv, number<&E::d_validationServiceMaxThreads, 1, 32>},
    {NAMED(ZEL_VALIDATION_STATUS_CACHE_SIZE), kEnv, number<&E::d_validationStatusCacheSize>},
    {NAMED(ZEL_VALIDATION_STATUS_CACHE_ENTRY_LIFETIME), kEnv,
     number<&E::d_validationStatusCacheEntryLifetime, 0, kOneDay>},
    {NAMED(ZEL_CERT_PENDING_EXPIRY_DAYS), kBoth, kPendingExpiryDays},

    // LDAP
    {NAMED(ZEL_LDAP_SERVER_INDEX), kEnv, {.set = setLdapServerIndex}},
    {NAMED(ZEL_LDAP_SERVER_PORT), kEnv, anyNumber<&Ldap::port>},
    {NAMED(ZEL_LDAP_SERVER_VERSION), kEnv, anyNumber<&Ldap::version>},
    {NAMED(ZEL_LDAP_SEARCH_TIMEOUT), kEnv, number<&Ldap::searchTimeout>},
    {NAMED(ZEL_LDAP_CONNECT_TIMEOUT), kEnv, number<&Ldap::connectTimeout>},
    {NAMED(ZEL_LDAP_FAILOVER_RECONNECTION_PERIOD), kEnv, number<&E::d_ldapFailoverReconnectionPeriod, 0, kOneDay>},
    {NAMED(ZEL_CRL_CACHE_SIZE), kEnv, number<&E::d_crlCacheSize>},
    {NAMED(ZEL_CRL_CACHE_ENTRY_LIFETIME), kEnv, number<&E::d_crlCacheEntryLifetime>},

    // OCSP and HTTP
    {NAMED(ZEL_OCSP_TIMEOUT), kEnv, number<&E::d_ocspTimeout>},
    {NAMED(ZEL_OCSP_MAX_RESPONSE_SIZE), kEnv, number<&E::d_ocspMaxResponseSize, 100>},
    {NAMED(ZEL_OCSP_NONCE_SIZE), kEnv, number<&E::d_ocspNonceSize>},
    {NAMED(ZEL_OCSP_REQUEST_SIGALG), kEnv, number<&E::d_ocspRequestSigAlg, 0, 2>},
    {NAMED(ZEL_OCSP_CLIENT_CACHE_SIZE), kEnv, number<&E::d_ocspClientCacheSize>},
    {NAMED(ZEL_OCSP_MAX_FOLLOWS), kEnv, number<&E::d_ocspMaxFollows>},
    {NAMED(ZEL_OCSP_PROXY_SERVER_PORT), kEnv, anyNumber<&E::d_ocspProxyServerPort>},
    {NAMED(ZEL_HTTP_CDP_TIMEOUT), kEnv, number<&E::d_httpCdpTimeout>},
    {NAMED(ZEL_HTTP_CDP_MAX_RESPONSE_SIZE), kEnv, number<&E::d_httpCdpMaxResponseSize, 100>},
    {NAMED(ZEL_HTTP_CRL_CACHE_SIZE), kEnv, number<&E::d_httpCrlCacheSize>},
    {NAMED(ZEL_HTTP_PROXY_SERVER_PORT), kEnv, anyNumber<&E::d_httpProxyServerPort>},
    {NAMED(ZEL_HTTP_CONNECT_TIMEOUT), kEnv, number<&E::d_httpConnectTimeout>},

    // Crypto provider
    {NAMED(ZEL_YRB_PRNG_SELECTION), kEnv, number<&E::d_yrbPrngSelection>},
    {NAMED(ZEL_YRB_TRNG_SELECTION), kEnv, number<&E::d_yrbTrngSelection, 0, 5>},
    {NAMED(ZEL_YRB_NUM_RNG_SELECTION), kEnv, number<&E::d_yrbNumRngSelection, 1, 256>},
};

}  // namespace

constexpr Table<IntAttribute> kNumericSettings = kRows;

}  // namespace zel::attributes
