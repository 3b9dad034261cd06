/*
 * Holds the state that the sockets of one environment share, and turns an opaque handle back into
 * that state after testing its first word. A socket keeps a plain reference to this object and
 * copies only `d_settings` when it is constructed. So a later change there reaches new sockets
 * alone, while the other members exist once for them all. The state, the counts and the
 * closed-socket queue go on changing after initialisation, and so are atomic or locked. The
 * reference does not keep the environment alive: it must outlast its sockets.
 */
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "negotiation/group_lists.h"
#include "negotiation/signature_lists.h"
#include "platform/base/password.h"
#include "session/ticket_keys.h"
#include "settings/callback_agents.h"
#include "settings/closed_socket_queue.h"
#include "settings/conn_settings.h"
#include "settings/expiry_watch.h"
#include "settings/handle_header.h"
#include "settings/ldap_server_list.h"

namespace zel {

// Declaring these two is enough for the members below, because a `shared_ptr` takes its deleter
// where the object is made. A `unique_ptr` would need the full type wherever an environment is
// destroyed.
class AttributeReadout;
class ZELContext;

// `isInitialised` is false in the first state and in the last, so code that must tell a new
// environment from a closing one has to read `d_state` itself.
enum class EnvironmentState { Opened, Initialised, Closing };

/// What an environment handle points at: every environment attribute, starting at its default. Attributes are set
/// before initialisation and only read afterwards, so they need no lock.
struct ZELSSLEnvHandle : HandleHeader {
    // Must stay constexpr, since `HandleHeader::matches` packs it at compile time, and must differ
    // from the socket's "ZELSOC", or one kind of handle would pass for the other. Its six
    // characters leave two zero bytes in the eight-byte word.
    static constexpr std::string_view kEyeCatcher = "ZELENV";

    // Because this constructor is user-provided, even `new ZELSSLEnvHandle()` zeroes nothing
    // beforehand. A new member of a plain type therefore needs its own initialiser, or it starts
    // with an indeterminate value.
    ZELSSLEnvHandle() : HandleHeader(kEyeCatcher) {}

    // A snapshot only: the state is atomic, and another thread may move it on as soon as it has
    // been read.
    bool isInitialised() const { return d_state == EnvironmentState::Initialised; }
    /// The three FIPS modes: the whole library's, the protocols' and the crypto provider's.
    bool inFipsMode() const { return d_fipsModeProcessing == ZEL_FIPS_MODE_PROCESSING_ON; }
    // Each of these tests reads its own field and accepts only the ON value. Any other number
    // counts as off, and switching one mode on does not make the other two report true.
    bool inSslFipsMode() const { return d_sslFipsModeProcessing == ZEL_SSL_FIPS_MODE_PROCESSING_ON; }
    bool inProviderFipsMode() const { return d_yrbFipsModeProcessing == ZEL_YRB_FIPS_MODE_PROCESSING_ON; }

    // Life cycle
    std::atomic<EnvironmentState> d_state = EnvironmentState::Opened;
    /// Built by initialisation.
    std::shared_ptr<ZELContext> d_context;
    // Starts at 0 where `d_holders` starts at 1, because the application is a holder from the
    // outset but is no socket. With three sockets open `d_holders` is 4, and 3 once the
    // application has let go.
    std::atomic<int64_t> d_socCount = 0;
    /// The open sockets and the application. A delayed close only gives up the application's hold.
    std::atomic<int64_t> d_holders = 1;
    // A socket pushed at millisecond 1000 survives a `removeAged` in that same millisecond and can
    // go from 1001 on. Members are destroyed in reverse order, so those declared below this one
    // are already gone when the queue itself is destroyed; a socket's teardown that needs them has
    // to happen earlier, through `clear`.
    ZELSSLSocHandleQueue d_closedSocQueue;
    int d_closeOption = ZEL_NORMAL_ENVIRONMENT_CLOSE;
    /// Milliseconds; 0 waits for ever and -1 not at all.
    int d_closeLockTimeout = 0;
    // Read as each socket is constructed. When true, the socket mutex serialises the calls and the
    // connection slot takes no lock; when false, the slot locks for itself. Changing it while
    // sockets are open would leave them with the arrangement they began with.
    bool d_useSocMutex = true;
    bool d_useIoEvents = false;
    bool d_useIoEventsHandshake = false;
    bool d_alertSpecificError = false;
    // Borrowed: nothing in this struct frees it.
    void* d_userEnvPtr = nullptr;
    std::string d_versionNumber;
    std::string d_sslLibPath;

    /// What every new socket starts from.
    ZELSSLConnSettings d_settings;

    // Callbacks
    zel_sid_cache_callbacks d_sidCacheCallback{};
    // The empty braces matter for these callback structs: they value-initialise them, so that a
    // callback nobody has set can be recognised as null.
    zel_sid_cache_callbacks_ex d_sidCacheCallbackEx{};
    zel_client_cert_callback d_clientCertCallback = nullptr;
    zel_handle_callback d_environmentCloseCallback = nullptr;
    zel_cert_validation_callback d_certValidationCallback{};
    ZELValidationDoneCallbackAgent d_validationDoneAgent;
    ZELPeerCertReadyCallbackAgent d_peerCertReadyAgent;
    ZELYRBSetCallBackAgent d_yrbAttrSetAgent;
    ZELYRBGetCallBackAgent d_yrbAttrGetAgent;
    ZELLDAPInitCallBackAgent d_ldapInitAgent;
    ZELCURLCallBackAgent d_curlAgent;
    /// While it holds a hook the environment cannot be initialised.
    ZELTraceCallBackAgent d_traceAgent;
    ZELWLPQCallBackAgent d_wlpqAgent;

    /// What the attribute getters have handed out; made when first needed.
    std::shared_ptr<AttributeReadout> d_readout;
    // Making `d_readout` on first use is a write that may come long after initialisation, so the
    // rule that attributes need no lock does not cover it.
    std::mutex d_readoutMutex;

    // Key store
    std::string d_keyringFile;
    SecretBytes d_keyringData;
    ZELPasswordEncryptor d_keyringPassword;
    std::string d_keyringStashFile;
    bool d_strictKeyfileErrors = false;
    std::string d_dhParamsLabel;
    std::string d_dssParamsLabel;
    std::string d_preSharedKeyLabel;
    bool d_dhParamsEphemeral = false;
    uint32_t d_dhParamsMinimumBits = 2048;
    uint32_t d_minimalPskSize = 16;
    // Both callbacks start null, and `check` then returns at once. The 30 days, or 2,592,000
    // seconds, apply to this watch alone: a socket's own watch starts at 0 days, a window in which
    // no pending expiry can fall.
    CertificateExpiryWatch d_certExpiry{.pendingDays = 30};
    bool d_mscapiEnable = false;
    bool d_mscngEnable = false;
    std::string d_mscngCryptoProvider;
    std::string d_mscngStorageProvider;
    ZELPasswordEncryptor d_mscngPin;
    bool d_mscngSmartcardSelect = false;
    bool d_useWindowsCertStore = false;

    // Tokens
    std::string d_pkcs11DriverPath;
    std::string d_pkcs11TokenLabel;
    ZELPasswordEncryptor d_pkcs11TokenPassword;
    bool d_pkcs11SymmetricCipher = false;
    bool d_pkcs11Digest = false;
    bool d_pkcs11RandomData = false;
    bool d_pkcs11PublicKeyGeneration = false;
    bool d_pkcs11OnlyTrusted = false;
    bool d_pkcs11RsaPaddingProtection = true;
    bool d_pkcs11UseMechDirect = false;
    bool d_pkcs11ForceCacheTokenInfo = false;

    // Crypto providers and their modes
    int d_baseCryptoLibrary = ZEL_BASE_CRYPTO_SYSTEM_DEFAULT;
    int d_fipsModeProcessing = ZEL_FIPS_MODE_PROCESSING_OFF;
    int d_sslFipsModeProcessing = ZEL_SSL_FIPS_MODE_PROCESSING_OFF;
    /// 0 until it is set.
    int d_yrbFipsModeProcessing = 0;
    int d_rainbowAccelerator = ZEL_ACCELERATOR_RAINBOW_CS_OFF;
    bool d_rainbowAcceleratorDefault = true;
    int d_ncipherAccelerator = ZEL_ACCELERATOR_NCIPHER_NF_OFF;
    bool d_ncipherAcceleratorDefault = true;
    uint32_t d_yrbPrngSelection = 0;
    uint32_t d_yrbTrngSelection = 0;
    uint32_t d_yrbNumRngSelection = 0;
    bool d_yrbAesniDisable = false;
    bool d_yrbNoloadN = false;
    bool d_yrbNoloadC = false;
    bool d_cryptoTestEnable = false;
    bool d_suiteBMode = false;
    bool d_suiteB128Mode = false;
    bool d_suiteB192Mode = false;
    bool d_nistSp800131aMode = false;
    bool d_nistDesFipsDeprecation = false;

    // Common-criteria mode
    bool d_ccDisableStashFile = false;
    bool d_ccEnforceStrongPassword = false;
    bool d_ccEnforceStrongKeyDatabase = false;
    /// Destroy the connection on every failed read or write.
    bool d_ccEnforceRip = false;
    bool d_ccFips = false;

    // Session caches
    uint32_t d_v2SessionTimeout = 100;
    uint32_t d_v3SessionTimeout = 86400;
    uint64_t d_v2SidCacheSize = 256;
    uint64_t d_v3SidCacheSize = 512;
    uint32_t d_sidCacheBuckets = 0;
    /// With the key store password, it makes the key that protects sessions in the application's cache.
    std::string d_sidCacheKeyPhrase = "plomvek";

    // Session tickets
    bool d_sessionTicketEnable = false;
    bool d_newSessionTicketEnable = false;
    bool d_sessionTicketEnableEphemeral = false;
    bool d_sessionTicketForwardSecrecy = false;
    bool d_sessionTicketResumeForwardSecrecy = true;
    bool d_sessionTicketNoReuse = false;
    uint64_t d_sessionTicketMaxSize = 8192;
    uint64_t d_sessionTicketNumber = 2;
    /// These may change while connections run.
    TicketKeyRing d_ticketKeys;

    // Certificate validation
    int d_clientAuthType = ZEL_CLIENT_AUTH_FULL;
    int d_serverAuthType = ZEL_SERVER_AUTH_FULL;
    uint32_t d_validationMaxChainLen = 35;
    uint32_t d_validationMaxChainAttempts = 10;
    bool d_pkixCertValidationMode = false;
    bool d_strictBasicConstraint = false;
    bool d_validateExtendedKeyUsageEnable = false;
    bool d_validateExtendedKeyUsageCritical = false;
    bool d_allowNoncriticalBasicConstraint = false;
    bool d_allowNoncriticalInhibitAnyPolicy = false;
    bool d_allowNoncriticalNameConstraints = false;
    bool d_allowIgnoreSymantecCaPolicy = false;
    bool d_allowIgnorePkixPolicy = false;
    bool d_truncatePeerCertChain = false;
    bool d_binaryDnMatchingEnable = false;
    // Kept beside the string because an empty string alone could not tell a set that was given
    // empty from one that was never given.
    bool d_userInitialPolicySetGiven = false;
    std::string d_validationUserInitialPolicySet;
    bool d_strictEeKeyUsageCheck = false;
    bool d_strictSigAlg = false;
    bool d_checkPeerCertChain = false;
    bool d_allowNonstandardEcCert = false;
    bool d_allowRsassaPssCertificates = false;
    bool d_allowSha3Certificates = false;
    bool d_tlsFeaturesExtnEnable = false;
    bool d_validationServiceEnable = false;
    uint64_t d_validationServiceMaxThreads = 2;
    uint64_t d_validationStatusCacheSize = 0;
    uint64_t d_validationStatusCacheEntryLifetime = 3600;

    // Revocation lists
    LDAPServerList d_ldapServerList;
    int d_ldapRequiredAtInit = ZEL_INIT_CRL_LDAP_REQUIRED_OFF;
    int d_ldapFailoverReconnectionPeriod = -1;
    bool d_ldapServerIsUri = false;
    bool d_inhibitLdapCrl = false;
    bool d_uriCdpDisable = false;
    uint64_t d_crlCacheEntryLifetime = 0;
    uint64_t d_crlCacheSize = 0;
    uint64_t d_httpCrlCacheSize = 0;
    // This is 200 times 1024, ten times the OCSP limit further down. A revocation list grows with
    // the number of revoked certificates, while an OCSP answer usually covers just one.
    uint64_t d_httpCdpMaxResponseSize = 204800;
    uint32_t d_httpCdpTimeout = 30;
    uint32_t d_httpConnectTimeout = 0;
    bool d_httpPollEnable = true;
    std::string d_httpProxyServerName;
    uint32_t d_httpProxyServerPort = 0;
    std::string d_libcurlName;

    // OCSP
    bool d_ocspEnable = false;
    std::string d_ocspUrl;
    bool d_ocspCheckAiaFirst = false;
    bool d_ocspNonceCheckEnable = false;
    bool d_ocspNonceGenerationEnable = false;
    uint32_t d_ocspNonceSize = 0;
    bool d_ocspRetrieveViaGet = false;
    bool d_ocspGetViaHeader = false;
    uint32_t d_ocspMaxFollows = 0;
    uint64_t d_ocspMaxResponseSize = 20480;
    uint32_t d_ocspTimeout = 30;
    uint64_t d_ocspClientCacheSize = 0;
    std::string d_ocspRequestSigKeyLabel;
    int d_ocspRequestSigAlg = 0;
    std::string d_ocspProxyServerName;
    uint32_t d_ocspProxyServerPort = 0;

    // Handshakes
    uint64_t d_maxSslMessageSize = 131072;
    uint64_t d_maxFragmentSize = 0;
    uint64_t d_extendedRandomSize = 0;
    bool d_extendedRandomCritical = false;
    bool d_certStatusRequestEnable = false;
    bool d_multipleCertStatusRequestEnable = false;
    bool d_paddingEnable = false;
    bool d_certReqDnListEnable = true;
    bool d_clientDeflate = false;
    bool d_serverDeflate = false;
    // The fallback signal belongs only in a retry at a lower version. Sent in a first attempt
    // below the server's best version, it makes a server that honours it refuse the handshake.
    bool d_fallbackScsvClient = false;
    bool d_fallbackScsvServer = false;
    bool d_strictClientVersionCheck = false;
    bool d_tls13MiddleboxMode = true;
    /// Numbers the post-handshake certificate requests.
    std::atomic<uint64_t> d_certRequestContextCounter = 0;

    // What is offered, and what is accepted from the peer's offer
    ZELSigAlgList d_sigAlgList;
    // Starts from a named default, whereas the list above is default-constructed. The two share a
    // type, so the compiler will not notice if they are swapped.
    ZELSigAlgList d_sigAlgAllowedList = ZELSigAlgList::secureDefault();
    ZELTLSV13SignatureSchemeList d_sigSchemeList;
    ZELTLSV13SignatureSchemeList d_sigSchemeAllowedList;
    ZELTLSV13SignatureSchemeCertificateList d_sigSchemeCertList;
    // Unlike the other pairs here, this list and the one above have distinct types, so an offered
    // list cannot be passed for an accepted one unnoticed.
    ZELTLSV13SignatureSchemeCertificateAllowedList d_sigSchemeCertAllowedList;
    ZELTLSV13SupportedGroupsList d_supportedGroupsList;
    ZELTLSV13SupportedGroupsList d_supportedGroupsAllowedList;

    // Renegotiation
    bool d_allowRenegotiation = false;
    bool d_allowAbbreviatedRenegotiation = false;
    bool d_allowOnlyExtendedRenegotiation = true;
    bool d_extendedRenegotiationIndicationEnable = true;
    // A client can announce secure renegotiation by this pseudo cipher suite or by the extension
    // that the next switch names. The suite also gets past old servers that fail on unknown
    // extensions.
    bool d_extendedRenegotiationIndicationScsv = true;
    bool d_extendedRenegotiationIndicationRiExtn = false;
    bool d_extendedRenegotiationCriticalClient = false;
    bool d_extendedRenegotiationCriticalServer = false;
    bool d_renegotiationPeerIdentityCheck = false;

    // Records
    bool d_restrictedRecordCoalesce = false;
    uint32_t d_cbcProtectionMethod = 0;
    bool d_strictCheckCbcPadBytes = true;
    // SSL 3.0 leaves the content of CBC padding bytes open, so a strict test there can reject a
    // correct peer. TLS fixes them: each equals the padding length, as in 03 03 03 03.
    bool d_strictCheckCbcPadBytesSsl = false;
    uint64_t d_paddingCheckProtectMaxSize = 0;
    uint64_t d_paddingProtectMaxSize = 0;
    bool d_enforceRc4Restriction = false;
    bool d_enforceGcmRestriction = false;
    bool d_enforceGcmRestrictionEx = false;
    bool d_enforceTdeaRestriction = false;
    bool d_tdeaKeyCheck = false;

    // Switches for testing peers
    bool d_testPaddingSmart = false;
    bool d_testPaddingMax = false;
    bool d_testPaddingFlip = false;
    Bytes d_testOcspResponseData;
    std::string d_testClientHelloVersionTolerance;
};

// Null gives false. Any other pointer is read before its kind is known, so it must address at
// least one readable, aligned eight-byte word. An invalidated header no longer matches, but its
// memory must still exist.
inline bool isEnvHandle(const void* handle) {
    return HandleHeader::matches(handle, ZELSSLEnvHandle::kEyeCatcher);
}

/// The environment behind a handle, or null if it is not one.
inline ZELSSLEnvHandle* asEnvironment(zel_handle handle) {
    // The cast from an untyped pointer adjusts nothing, so the header has to stay at the very
    // start of the object. A virtual function or another base placed ahead of it would break both
    // the test and the cast. A socket's handle gives null here; `environmentOf` accepts either
    // kind.
    return isEnvHandle(handle) ? static_cast<ZELSSLEnvHandle*>(handle) : nullptr;
}

}  // namespace zel
