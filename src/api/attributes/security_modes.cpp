// The enumerated attributes that stand for a whole policy: each rewrites versions, suites or lists.

#include "api/attributes/int_accessors.h"
#include "common/trace.h"

namespace zel::attributes {
namespace {

// Traces the reason and returns the one status for settings that exclude each other, so a setter
// can refuse in a single return.
int conflict(const char* reason) {
    ZEL_TRACE_INFO(reason);
    return ZEL_CONFLICTING_ATTRIBUTE_SETTING;
}

// Only an explicit choice of RSA counts; the system default does not.
bool usesRsaLibrary(const Target& target) {
    return target.env.d_baseCryptoLibrary == ZEL_BASE_CRYPTO_RSA;
}

// Shared by SSL FIPS mode, the Common Criteria mode and SP 800-131A. It replaces the suites and
// drops SSL 2.0 and 3.0, but leaves the group lists alone; setSslFipsMode narrows those itself.
void restrictToApprovedSuites(const Target& target) {
    target.env.d_sslFipsModeProcessing = ZEL_SSL_FIPS_MODE_PROCESSING_ON;
    target.settings.d_protocolMask.clear(Protocol::Ssl2, Protocol::Ssl3);
    target.settings.d_cipherSuite.setFIPSCipherSpecs();
}

// Switches TLS 1.2 on without switching other versions off; callers that want those gone clear
// them themselves. The same names go into the list in use and the list of what is allowed, so the
// two agree.
void requireTls12Signatures(const Target& target, const Names& algorithms) {
    target.settings.d_protocolMask.set(Protocol::Tls12);
    // The signature algorithms travel in a hello extension, and a hello in the SSL 2.0 format
    // cannot carry one.
    target.settings.d_sslv2HelloEnable = false;
    target.env.d_sigAlgList.setSigAlgString(algorithms);
    target.env.d_sigAlgAllowedList.setSigAlgString(algorithms);
}

// Moves three flags together: the overall mode, the SSL mode and the provider mode. It writes the
// SSL flag directly and does not call setSslFipsMode, so versions, suites and groups stay as they
// were. The conflict is found before the first write, so a refusal changes nothing.
int setFipsMode(const Target& target, int value) {
    const bool on = value == ZEL_FIPS_MODE_PROCESSING_ON;
    if (on && usesRsaLibrary(target)) return conflict("FIPS mode on was specified, conflicts with crypto library RSA");
    target.env.d_sslFipsModeProcessing = on ? ZEL_SSL_FIPS_MODE_PROCESSING_ON : ZEL_SSL_FIPS_MODE_PROCESSING_OFF;
    target.env.d_yrbFipsModeProcessing = on ? ZEL_YRB_FIPS_MODE_PROCESSING_ON : ZEL_YRB_FIPS_MODE_PROCESSING_OFF;
    return setField<&ZELSSLEnvHandle::d_fipsModeProcessing>(target, value);
}

// Switching on replaces the suites and both group lists. Switching off only stores the flag and
// brings none of them back.
int setSslFipsMode(const Target& target, int value) {
    if (value == ZEL_SSL_FIPS_MODE_PROCESSING_ON) {
        restrictToApprovedSuites(target);
        target.env.d_supportedGroupsList.setFips();
        target.env.d_supportedGroupsAllowedList.setFips();
    }
    return setField<&ZELSSLEnvHandle::d_sslFipsModeProcessing>(target, value);
}

// The counterpart of setCryptoLibrary: each refuses if the other's choice is already in place, so
// whichever of the two is set first wins.
int setProviderFipsMode(const Target& target, int value) {
    if (value == ZEL_YRB_FIPS_MODE_PROCESSING_ON && usesRsaLibrary(target)) {
        return conflict("YRB FIPS mode on was specified, conflicts with crypto library RSA");
    }
    return setField<&ZELSSLEnvHandle::d_yrbFipsModeProcessing>(target, value);
}

int setCryptoLibrary(const Target& target, int value) {
    // Asks about the provider's mode and not the SSL one, so SSL FIPS mode alone does not keep the
    // RSA library out.
    if (value == ZEL_BASE_CRYPTO_RSA && target.env.inProviderFipsMode()) {
        return conflict("Crypto library RSA was specified, conflicts with FIPS (or YRB_FIPS) processing mode on");
    }
    return setField<&ZELSSLEnvHandle::d_baseCryptoLibrary>(target, value);
}

int enableCommonCriteriaFips(const Target& target) {
    ZELSSLEnvHandle& env = target.env;
    // The refusal can still have an effect: if SSL FIPS mode is already on, the versions and
    // suites are cut back before the conflict is returned. The provider mode and the Common
    // Criteria flags stay untouched.
    if (usesRsaLibrary(target)) {
        if (env.inSslFipsMode()) restrictToApprovedSuites(target);
        return conflict("CC_MODE_FIPS_ON was specified, conflicts with crypto library RSA");
    }
    restrictToApprovedSuites(target);
    env.d_yrbFipsModeProcessing = ZEL_YRB_FIPS_MODE_PROCESSING_ON;
    // The two TDEA settings outlast the mode, since ZEL_CC_MODE_FIPS_OFF resets only the third
    // flag.
    env.d_enforceTdeaRestriction = env.d_tdeaKeyCheck = env.d_ccFips = true;
    return ZEL_OK;
}

// The value is a command and not a state: each option has one value for on and another for off,
// and a call changes only the option it names. That is why the row has a setter and no getter.
int setCommonCriteriaMode(const Target& target, int value) {
    ZELSSLEnvHandle& env = target.env;
    switch (value) {
        case ZEL_CC_MODE_FIPS_ON: return enableCommonCriteriaFips(target);
        case ZEL_CC_MODE_FIPS_OFF:
            env.d_sslFipsModeProcessing = ZEL_SSL_FIPS_MODE_PROCESSING_OFF;
            // Zero is the third value that the row of the provider mode accepts, beside its on and
            // off.
            env.d_yrbFipsModeProcessing = 0;
            env.d_ccFips = false;
            break;
        case ZEL_CC_MODE_DISABLE_STASH_FILE_ON: env.d_ccDisableStashFile = true; break;
        case ZEL_CC_MODE_DISABLE_STASH_FILE_OFF: env.d_ccDisableStashFile = false; break;
        case ZEL_CC_MODE_ENFORCE_STRONG_PWD_ON: env.d_ccEnforceStrongPassword = true; break;
        case ZEL_CC_MODE_ENFORCE_STRONG_PWD_OFF: env.d_ccEnforceStrongPassword = false; break;
        case ZEL_CC_MODE_ENFORCE_STRONG_KDB_ON: env.d_ccEnforceStrongKeyDatabase = true; break;
        case ZEL_CC_MODE_ENFORCE_STRONG_KDB_OFF: env.d_ccEnforceStrongKeyDatabase = false; break;
        case ZEL_CC_MODE_ENFORCE_RIP_ON: env.d_ccEnforceRip = true; break;
        case ZEL_CC_MODE_ENFORCE_RIP_OFF: env.d_ccEnforceRip = false; break;
        // Accepted for the sake of the applications that set them.
        case ZEL_CC_MODE_DISABLE_PKCS11_ON:
        case ZEL_CC_MODE_DISABLE_PKCS11_OFF:
        case ZEL_CC_MODE_STRICT_BASIC_CONST_ON:
        case ZEL_CC_MODE_STRICT_BASIC_CONST_OFF:
        case ZEL_YRB_CC_MODE_DISABLE_ALT_TRNG_ON:
        case ZEL_YRB_CC_MODE_DISABLE_ALT_TRNG_OFF: break;
        // An unknown command changes nothing and is reported.
        default: return ZEL_ATTRIBUTE_INVALID_ENUMERATION;
    }
    return ZEL_OK;
}

// Only ZEL_TRUE acts, by replacing the suites with the FIPS ones without TDEA. Other values
// succeed and do nothing, so this cannot bring TDEA back.
int setTdeaOff(const Target& target, int value) {
    if (value == ZEL_TRUE) target.settings.d_cipherSuite.setFIPSCipherSpecsNoTDEA();
    return ZEL_OK;
}

/// Switching a level off restores none of what switching it on took away.
template <auto Level, void (CipherSuite::*SetSuites)()>
int setSuiteBLevel(const Target& target, int value) {
    if (value != ZEL_FALSE) {
        Names algorithms = {"ZEL_TLS_SIGALG_ECDSA_WITH_SHA256", "ZEL_TLS_SIGALG_ECDSA_WITH_SHA384"};
        // The erase relies on the SHA-256 entry being first. At the 192-bit level only ECDSA with
        // SHA-384 is left; the 128-bit level and setSuiteB keep both.
        if (Level == &ZELSSLEnvHandle::d_suiteB192Mode) algorithms.erase(algorithms.begin());
        requireTls12Signatures(target, algorithms);
        // TLS 1.2 was switched on just above, so at least one version remains. TLS 1.3 is not
        // named here and stays as it was.
        target.settings.d_protocolMask.clear(Protocol::Ssl2, Protocol::Ssl3, Protocol::Tls10, Protocol::Tls11);
        (target.settings.d_cipherSuite.*SetSuites)();
    }
    return setField<Level>(target, value);
}

// Writes both level flags itself and lets setSuiteBLevel store the overall one, so the suites are
// set once, by setSuiteBCipherSpecs. The reverse does not hold: setting a single level leaves
// d_suiteBMode alone.
int setSuiteB(const Target& target, int value) {
    target.env.d_suiteB128Mode = target.env.d_suiteB192Mode = value != ZEL_FALSE;
    return setSuiteBLevel<&ZELSSLEnvHandle::d_suiteBMode, &CipherSuite::setSuiteBCipherSpecs>(target, value);
}

// Any value but ZEL_FALSE applies the whole policy: RSA keys of at least 2048 bits, FIPS suites,
// TLS 1.2 and signatures with SHA-224 or stronger. ZEL_FALSE only clears the mode flag, so the key
// size, suites and lists remain.
int setSp800131aMode(const Target& target, int value) {
    if (value != ZEL_FALSE) {
        target.settings.d_minRsaKeySize = 2048;
        // Goes with the size, just as the ZEL_MIN_RSA_KEY_SIZE attribute sets the two together.
        target.settings.d_minRsaKeySizeSet = true;
        restrictToApprovedSuites(target);
        requireTls12Signatures(target, {"ZEL_TLS_SIGALG_RSA_WITH_SHA224", "ZEL_TLS_SIGALG_RSA_WITH_SHA256",
                                        "ZEL_TLS_SIGALG_RSA_WITH_SHA384", "ZEL_TLS_SIGALG_RSA_WITH_SHA512",
                                        "ZEL_TLS_SIGALG_ECDSA_WITH_SHA224", "ZEL_TLS_SIGALG_ECDSA_WITH_SHA256",
                                        "ZEL_TLS_SIGALG_ECDSA_WITH_SHA384", "ZEL_TLS_SIGALG_ECDSA_WITH_SHA512"});
        target.env.d_strictSigAlg = true;
    }
    return setField<&ZELSSLEnvHandle::d_nistSp800131aMode>(target, value);
}

// Replaces the whole list, so names set earlier are lost either way. The list of allowed
// algorithms is not touched.
int selectAllSignatureAlgorithms(const Target& target, int value) {
    target.env.d_sigAlgList = value == ZEL_TRUE ? ZELSigAlgList::secureDefault() : ZELSigAlgList();
    return ZEL_OK;
}

/// Fills a scheme list with all schemes, or else with those that do without SHA-1.
template <int ListId>
int selectAllSchemes(const Target& target, int value) {
    // A newly made list supplies the schemes without SHA-1 as text. The two SHA-1 names are
    // appended with a leading comma, which relies on that text not being empty.
    std::string schemes = ZELTLSV13SignatureSchemeList().getAPIBuffer();
    if (value == ZEL_TRUE) {
        schemes += ",ZEL_TLS_SIG_SCHEME_RSA_PKCS1_SHA1,ZEL_TLS_SIG_SCHEME_ECDSA_SHA1";
    } else if (ListId == ZEL_TLS_EXTN_SIG_SCHEME_CERT) {
        // Only the certificate scheme list is set to none by ZEL_FALSE; the other three, the
        // allowed certificate list among them, get the schemes without SHA-1.
        schemes = "NONE";
    }
    // Goes through the public setter, so the text is parsed and checked as if the application had
    // set it, and that status is returned.
    return zel_attribute_set_buffer(&target.env, ListId, schemes.c_str(), 0);
}

// There is no getter, since the action changes a list and keeps no flag of its own.
template <auto Set>
constexpr IntAccessors strictAction{.set = setOneOf<Set, ZEL_TRUE, ZEL_FALSE>};

// The value defaults to ZEL_TRUE, so a step that gives only an id switches that attribute on.
struct PresetStep {
    zel_enum_id id;
    zel_enum_value value = ZEL_TRUE;
};

// Each step runs through the public setter with its own checks and side effects. The first failure
// ends the run and its status is returned; the steps before it stay applied.
int applyPreset(const Target& target, std::initializer_list<PresetStep> steps) {
    for (const PresetStep& step : steps) {
        if (const int status = zel_attribute_set_enum(&target.env, step.id, step.value)) return status;
    }
    return ZEL_OK;
}

int vaccinate(const Target& target, int value) {
    // Switching off succeeds without undoing a preset that was applied earlier.
    if (value == ZEL_FALSE) return ZEL_OK;
    // The order matters. SP 800-131A and SSL FIPS mode both load the FIPS suites, so ZEL_TDEA_OFF
    // comes after them; placed earlier, its choice of suites would be overwritten. The list is a
    // named variable, which keeps its steps alive until applyPreset has read them.
    const std::initializer_list<PresetStep> steps = {
        {ZEL_NIST_SP800_131A_MODE},
        {ZEL_SSLV2HELLO_SERVER_ENABLE, ZEL_FALSE},
        {ZEL_PROTOCOL_SSLV2, ZEL_FALSE},
        {ZEL_PROTOCOL_SSLV3, ZEL_FALSE},
        {ZEL_PROTOCOL_TLSV12},
        {ZEL_SSL_FIPS_MODE_PROCESSING, ZEL_SSL_FIPS_MODE_PROCESSING_ON},
        {ZEL_TDEA_OFF},
        {ZEL_SSL_EXTN_ENCRYPTTHENMAC_SERVER_ENABLE},
        {ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE},
        {ZEL_SSL_EXTN_PADDING_ENABLE},
        {ZEL_PKIX_CERT_VALIDATION_MODE, ZEL_PKIX_CERT_VALIDATION_MODE_ON},
        {ZEL_RENEGOTIATION_PEER_IDENTITY_CHECK},
        {ZEL_ENFORCE_TDEA_RESTRICTION},
        {ZEL_ENFORCE_GCM_RESTRICTION},
        {ZEL_ENFORCE_GCM_RESTRICTION_EX},
        {ZEL_TDEA_KEYCHECK},
        {ZEL_STRICT_EE_KEYUSAGE_CHECK},
        {ZEL_CRYPTOTEST_ENABLE},
        {ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_SERVER_ENABLE},
        {ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE},
    };
    return applyPreset(target, steps);
}

/// A socket can read this mode, but only its environment can set it.
int setPostQuantumMode(const Target& target, int value) {
    if (target.socket) return ZEL_ATTRIBUTE_INVALID_ID;
    if (value == ZEL_TRUE) {
        // The suite comes first, so if it is refused the versions are still unchanged.
        int status = zel_attribute_set_buffer(&target.env, ZEL_TLSV13_CIPHER_SPECS_EX, "TLS_AES_256_GCM_SHA384", 0);
        if (status != ZEL_OK) return status;
        // TLS 1.3 is switched on before the older versions go off, so a failure part of the way
        // never leaves the environment without a version.
        status = applyPreset(target, {{ZEL_PROTOCOL_TLSV13},
                                      {ZEL_PROTOCOL_TLSV12, ZEL_FALSE},
                                      {ZEL_PROTOCOL_TLSV11, ZEL_FALSE},
                                      {ZEL_PROTOCOL_TLSV10, ZEL_FALSE}});
        if (status != ZEL_OK) return status;
    }
    // The flag is stored last, so it reads as on only once the suite and the versions have been
    // accepted. ZEL_FALSE comes straight here and restores none of them.
    return strictFlag<&ZELSSLConnSettings::d_pqcDemoEnable>.set(target, value);
}

// The allowed values are given to setOneOf together with the setter. The setters lean on this:
// setFipsMode treats whatever is not on as off.
template <auto Field, auto Set, int... Allowed>
constexpr IntAccessors mode{getField<Field>, setOneOf<Set, Allowed...>};

// One Level serves both functions, so the getter reads the very flag that the setter stores.
template <auto Level, auto SetSuites>
constexpr IntAccessors suiteBLevel{getField<Level>, setSuiteBLevel<Level, SetSuites>};

// Rows with only .set are commands, whose effect shows in other attributes. Many of these settings
// rewrite the same suites and lists, so the result depends on the order in which an application
// sets them.
constexpr IntAttribute kRows[] = {
    {NAMED(ZEL_FIPS_MODE_PROCESSING), kEnvironment,
     mode<&ZELSSLEnvHandle::d_fipsModeProcessing, setFipsMode, ZEL_FIPS_MODE_PROCESSING_ON,
          ZEL_FIPS_MODE_PROCESSING_OFF>},
    {NAMED(ZEL_SSL_FIPS_MODE_PROCESSING), kEnvironment,
     mode<&ZELSSLEnvHandle::d_sslFipsModeProcessing, setSslFipsMode, ZEL_SSL_FIPS_MODE_PROCESSING_ON,
          ZEL_SSL_FIPS_MODE_PROCESSING_OFF>},
    {NAMED(ZEL_YRB_FIPS_MODE_PROCESSING), kEnvironment,
     mode<&ZELSSLEnvHandle::d_yrbFipsModeProcessing, setProviderFipsMode, ZEL_YRB_FIPS_MODE_PROCESSING_ON,
          ZEL_YRB_FIPS_MODE_PROCESSING_OFF, 0>},
    {NAMED(ZEL_BASE_CRYPTO_LIBRARY), kEnvironment,
     mode<&ZELSSLEnvHandle::d_baseCryptoLibrary, setCryptoLibrary, ZEL_BASE_CRYPTO_RSA, ZEL_BASE_CRYPTO_YRB,
          ZEL_BASE_CRYPTO_SYSTEM_DEFAULT>},
    {NAMED(ZEL_CC_MODE_CONTROL), kEnvironment, {.set = setCommonCriteriaMode}},
    {NAMED(ZEL_TDEA_OFF), kEnvironment, {.set = setTdeaOff}},
    {NAMED(ZEL_SSL_SUITEB_MODE_PROCESSING), kEnvironment, {getField<&ZELSSLEnvHandle::d_suiteBMode>, setSuiteB}},
    {NAMED(ZEL_SSL_SUITEB_128BIT_MODE_PROCESSING), kEnvironment,
     suiteBLevel<&ZELSSLEnvHandle::d_suiteB128Mode, &CipherSuite::setSuiteB128BitCipherSpecs>},
    {NAMED(ZEL_SSL_SUITEB_192BIT_MODE_PROCESSING), kEnvironment,
     suiteBLevel<&ZELSSLEnvHandle::d_suiteB192Mode, &CipherSuite::setSuiteB192BitCipherSpecs>},
    {NAMED(ZEL_NIST_SP800_131A_MODE),
     kEnvironment,
     {getField<&ZELSSLEnvHandle::d_nistSp800131aMode>, setSp800131aMode}},
    {NAMED(ZEL_VACCINATE), kEnvironment, {.set = vaccinate}},
    {NAMED(ZEL_PQCDEMO_ENABLE), kBoth, {getField<&ZELSSLConnSettings::d_pqcDemoEnable>, setPostQuantumMode}},

    {NAMED(ZEL_SSL_EXTN_SIGALG_SELECT_ALL), kEnvironment, strictAction<selectAllSignatureAlgorithms>},
    {NAMED(ZEL_TLS_EXTN_SIG_SCHEME_SELECT_ALL), kEnvironment, strictAction<selectAllSchemes<ZEL_TLS_EXTN_SIG_SCHEME>>},
    {NAMED(ZEL_TLS_EXTN_SIG_SCHEME_ALLOWED_SELECT_ALL), kEnvironment,
     strictAction<selectAllSchemes<ZEL_TLS_EXTN_SIG_SCHEME_ALLOWED>>},
    {NAMED(ZEL_TLS_EXTN_SIG_SCHEME_CERT_SELECT_ALL), kEnvironment,
     strictAction<selectAllSchemes<ZEL_TLS_EXTN_SIG_SCHEME_CERT>>},
    {NAMED(ZEL_TLS_EXTN_SIG_SCHEME_CERT_ALLOWED_SELECT_ALL), kEnvironment,
     strictAction<selectAllSchemes<ZEL_TLS_EXTN_SIG_SCHEME_CERT_ALLOWED>>},
};

}  // namespace

// The modes have the same row type as the numeric settings but a table of their own.
constexpr Table<IntAttribute> kSecurityModes = kRows;

}  // namespace zel::attributes
