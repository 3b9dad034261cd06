#include "api/attributes/environment_variables.h"

#include <charconv>
#include <climits>
#include <cstdlib>

#include "api/attributes/attribute_names.h"
#include "common/trace.h"
#include "settings/env_handle.h"

namespace zel {
namespace {

/// Turns a variable's text into a call of an attribute setter.
using Apply = void (*)(zel_handle environment, int id, const char* text);

struct Variable {
    const char* name;
    int id;
    Apply apply;
    /// Read when `name` is not set.
    const char* alias = nullptr;
    /// How the trace calls the pair when both are set and differ; the alias unless given.
    const char* clashName = alias;
};

struct Word {
    std::string_view text;
    int value;
};

void setByWord(zel_handle environment, int id, std::string_view text, std::initializer_list<Word> words) {
    for (const Word& word : words) {
        if (word.text == text) zel_attribute_set_enum(environment, id, word.value);
    }
}

void text(zel_handle environment, int id, const char* text) {
    zel_attribute_set_buffer(environment, id, text, 0);
}

/// A decimal number; any other text is passed over.
template <int Minimum = INT_MIN>
void number(zel_handle environment, int id, const char* text) {
    const std::string_view digits = text;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc() && *end == '\0' && value >= Minimum)
        zel_attribute_set_numeric_value(environment, id, value);
}

void presence(zel_handle environment, int id, const char*) {
    zel_attribute_set_enum(environment, id, ZEL_TRUE);
}

template <int Yes = ZEL_TRUE, int No = ZEL_FALSE>
void yesOrNo(zel_handle environment, int id, const char* text) {
    setByWord(environment, id, text, {{"YES", Yes}, {"ON", Yes}, {"NO", No}, {"OFF", No}});
}

template <int On = ZEL_TRUE, int Off = ZEL_FALSE>
void enabledOrDisabled(zel_handle environment, int id, const char* text) {
    setByWord(environment, id, text, {{"ENABLED", On}, {"ON", On}, {"DISABLED", Off}, {"OFF", Off}});
}

void trueOrNot(zel_handle environment, int id, const char* text) {
    zel_attribute_set_enum(environment, id, equalsIgnoreCase(text, "TRUE"));
}

/// The name of one of two values.
template <int First, int Second>
void valueName(zel_handle environment, int id, const char* text) {
    setByWord(environment, id, text, {{getEnumValueName(First), First}, {getEnumValueName(Second), Second}});
}

void t61AsLatin1(zel_handle environment, int id, const char* text) {
    setByWord(environment, id, text, {{"YES", ZEL_T61_AS_LATIN1_ON}, {"NO", ZEL_T61_AS_LATIN1_OFF}});
}

/// This variable can only tighten validation.
void pkixMode(zel_handle environment, int id, const char* text) {
    constexpr int kOn = ZEL_PKIX_CERT_VALIDATION_MODE_ON;
    setByWord(environment, id, text, {{"YES", kOn}, {"ON", kOn}});
}

void sessionKeyPhrase(zel_handle environment, int, const char* text) {
    asEnvironment(environment)->d_sidCacheKeyPhrase = text;
}

constexpr int kNoAttribute = 0;
constexpr int kSmallestNonce = 9;

/// A variable that has its attribute's name.
#define SAME_NAME(id) #id, id

// In the order in which they are applied.
constexpr Variable kVariables[] = {
    {SAME_NAME(ZEL_TRACE_FULL_CRL), presence},
    {SAME_NAME(ZEL_STRICTCHECK_CBCPADBYTES), presence},
    {SAME_NAME(ZEL_STRICTCHECK_CBCPADBYTES_SSL), presence},
    {SAME_NAME(ZEL_NO_RENEGOTIATION), yesOrNo<>},
    {SAME_NAME(ZEL_ALLOW_ABBREVIATED_RENEGOTIATION), yesOrNo<>},
    {SAME_NAME(ZEL_OCSP_PROXY_SERVER_PORT), number<>},
    {SAME_NAME(ZEL_OCSP_NONCE_SIZE), number<kSmallestNonce>},
    {SAME_NAME(ZEL_OCSP_ENABLE), presence},
    {SAME_NAME(ZEL_OCSP_NONCE_CHECK_ENABLE), presence},
    {SAME_NAME(ZEL_OCSP_NONCE_GENERATION_ENABLE), presence},
    {SAME_NAME(ZEL_OCSP_URL), text},
    {SAME_NAME(ZEL_OCSP_PROXY_SERVER_NAME), text},
    {SAME_NAME(ZEL_OCSP_MAX_RESPONSE_SIZE), number<>},
    {SAME_NAME(ZEL_OCSP_RETRIEVE_VIA_GET), enabledOrDisabled<>},
    {SAME_NAME(ZEL_OCSP_GET_VIA_HEADER), trueOrNot},
    {SAME_NAME(ZEL_HTTP_CDP_MAX_RESPONSE_SIZE), number<>},
    {SAME_NAME(ZEL_HTTP_PROXY_SERVER_PORT), number<>},
    {SAME_NAME(ZEL_HTTP_PROXY_SERVER_NAME), text},
    {SAME_NAME(ZEL_CSP_NAME), text},
    {SAME_NAME(ZEL_V2_SESSION_TIMEOUT), number<>},
    {SAME_NAME(ZEL_V3_SESSION_TIMEOUT), number<>},
    {SAME_NAME(ZEL_V2_SIDCACHE_SIZE), number<>},
    {SAME_NAME(ZEL_V3_SIDCACHE_SIZE), number<>},
    {SAME_NAME(ZEL_CRL_CACHE_ENTRY_LIFETIME), number<>},
    {SAME_NAME(ZEL_CRL_CACHE_SIZE), number<>},
    {SAME_NAME(ZEL_KEYRING_FILE), text},
    {SAME_NAME(ZEL_KEYRING_PW), text},
    {"ZEL_KEYRING_STASH", ZEL_KEYRING_STASH_FILE, text, "ZEL_KEYRING_STASH_FILE", "ZEL_KEYRING_STASH"},
    {SAME_NAME(ZEL_LDAP_SERVER), text},
    {"ZEL_LDAP_PORT", ZEL_LDAP_SERVER_PORT, number<>, "ZEL_LDAP_SERVER_PORT"},
    {"ZEL_LDAP_VERSION", ZEL_LDAP_SERVER_VERSION, number<>, "ZEL_LDAP_SERVER_VERSION"},
    {SAME_NAME(ZEL_LDAP_FAILOVER_RECONNECTION_PERIOD), number<>},
    {SAME_NAME(ZEL_LDAP_USER), text},
    {"ZEL_LDAP_PASSWORD", ZEL_LDAP_USER_PW, text, "ZEL_LDAP_USER_PW"},
    {"ZEL_CIPHER_V2", ZEL_PROTOCOL_SSLV2, enabledOrDisabled<ZEL_PROTOCOL_SSLV2_ON, ZEL_PROTOCOL_SSLV2_OFF>},
    {"ZEL_CIPHER_V3", ZEL_PROTOCOL_SSLV3, enabledOrDisabled<ZEL_PROTOCOL_SSLV3_ON, ZEL_PROTOCOL_SSLV3_OFF>},
    {SAME_NAME(ZEL_PROTOCOL_SSLV2), enabledOrDisabled<ZEL_PROTOCOL_SSLV2_ON, ZEL_PROTOCOL_SSLV2_OFF>},
    {SAME_NAME(ZEL_PROTOCOL_SSLV3), enabledOrDisabled<ZEL_PROTOCOL_SSLV3_ON, ZEL_PROTOCOL_SSLV3_OFF>},
    {SAME_NAME(ZEL_PROTOCOL_TLSV1), enabledOrDisabled<ZEL_PROTOCOL_TLSV1_ON, ZEL_PROTOCOL_TLSV1_OFF>},
    {"ZEL_KEY_LABEL", ZEL_KEYRING_LABEL, text, "ZEL_KEYRING_LABEL"},
    {SAME_NAME(ZEL_V2_CIPHER_SPECS), text},
    {SAME_NAME(ZEL_V3_CIPHER_SPECS), text},
    {SAME_NAME(ZEL_PKCS11_DRIVER_PATH), text},
    {SAME_NAME(ZEL_ACCELERATOR_RAINBOW_CS),
     enabledOrDisabled<ZEL_ACCELERATOR_RAINBOW_CS_ON, ZEL_ACCELERATOR_RAINBOW_CS_OFF>},
    {SAME_NAME(ZEL_ACCELERATOR_NCIPHER_NF),
     enabledOrDisabled<ZEL_ACCELERATOR_NCIPHER_NF_ON, ZEL_ACCELERATOR_NCIPHER_NF_OFF>},
    {SAME_NAME(ZEL_SERVER_AUTH_TYPE), valueName<ZEL_SERVER_AUTH_FULL, ZEL_SERVER_AUTH_PASSTHRU>},
    {SAME_NAME(ZEL_ENVIRONMENT_CLOSE_OPTIONS), valueName<ZEL_NORMAL_ENVIRONMENT_CLOSE, ZEL_DELAYED_ENVIRONMENT_CLOSE>},
    {SAME_NAME(ZEL_T61_AS_LATIN1), t61AsLatin1},
    {SAME_NAME(ZEL_LDAP_REQUIRED_AT_INIT), valueName<ZEL_INIT_CRL_LDAP_REQUIRED_ON, ZEL_INIT_CRL_LDAP_REQUIRED_OFF>},
    {"ZEL_CC_MODE_STRICT_BASIC_CONST", ZEL_CC_MODE_CONTROL,
     yesOrNo<ZEL_CC_MODE_STRICT_BASIC_CONST_ON, ZEL_CC_MODE_STRICT_BASIC_CONST_OFF>},
    {SAME_NAME(ZEL_PKIX_CERT_VALIDATION_MODE), pkixMode},
    {SAME_NAME(ZEL_BINARY_DN_MATCHING_ENABLE), presence},
    {SAME_NAME(ZEL_USE_SOC_MUTEX), yesOrNo<ZEL_USE_SOC_MUTEX_ON, ZEL_USE_SOC_MUTEX_OFF>},
    {"ZEL_TRNG_SETTING", ZEL_YRB_TRNG_SELECTION, number<0>, "ZEL_YRB_TRNG_SELECTION"},
    {"ZEL_SID_CACHE_KEY_PHRASE", kNoAttribute, sessionKeyPhrase},
};

// The variables choose trust anchors and a driver to load, so a set-user-id program must not take them from its caller.
const char* textOf(const Variable& variable) {
    const char* text = secure_getenv(variable.name);
    const char* aliasText = variable.alias ? secure_getenv(variable.alias) : nullptr;
    if (text && aliasText && std::string_view(text) != aliasText) ZEL_TRACE_INFO(variable.clashName, " alias clash");
    return text ? text : aliasText;
}

}  // namespace

void readEnvironmentVariables(ZELSSLEnvHandle& environment) {
    ZEL_TRACE_FUNCTION("zel_envvar");
    for (const Variable& variable : kVariables) {
        if (const char* text = textOf(variable)) variable.apply(&environment, variable.id, text);
    }
}

}  // namespace zel
