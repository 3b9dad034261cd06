/*
 * Checks how process variables become attribute values when an environment is created. Each test
 * puts its variables in place through a guard object, builds an Environment while the guard lives
 * and reads the attributes back. The tables cover the words and numbers that are taken or ignored,
 * and the last test covers two variables that aim at one attribute and what the trace may show of
 * them.
 */
#include <cstdlib>

#include "api/attributes/helpers.h"
#include "settings/env_handle.h"

namespace zel::test {
namespace {

/// Sets process variables while it lives.
class Variables {
public:
    // Keeps only the pointers, which the destructor uses again, so the strings must outlive the
    // object. Literals do. An existing variable of the same name is overwritten.
    Variables(std::initializer_list<std::pair<const char*, const char*>> values) : values_(values) {
        for (const auto& [name, value] : values_) setenv(name, value, 1);
    }
    ~Variables() {
        for (const auto& [name, value] : values_) unsetenv(name);
    }

private:
    const std::vector<std::pair<const char*, const char*>> values_;
};

TEST(EnvironmentVariables, EachKindHasItsOwnWords) {
    // The accepted words differ from one variable to the next. ZEL_NO_RENEGOTIATION takes "NO" but
    // not "no", while ZEL_OCSP_GET_VIA_HEADER takes "tRuE" in mixed case and ignores "YES".
    const std::tuple<const char*, const char*, zel_enum_id, int> cases[] = {
        {"ZEL_OCSP_ENABLE", "NO", ZEL_OCSP_ENABLE, ZEL_TRUE},
        {"ZEL_NO_RENEGOTIATION", "NO", ZEL_ALLOW_ANY_RENEGOTIATION, ZEL_TRUE},
        {"ZEL_NO_RENEGOTIATION", "no", ZEL_ALLOW_ANY_RENEGOTIATION, ZEL_FALSE},
        {"ZEL_USE_SOC_MUTEX", "OFF", ZEL_USE_SOC_MUTEX, ZEL_USE_SOC_MUTEX_OFF},
        {"ZEL_CIPHER_V3", "DISABLED", ZEL_PROTOCOL_SSLV3, ZEL_PROTOCOL_SSLV3_OFF},
        {"ZEL_PROTOCOL_TLSV1", "NO", ZEL_PROTOCOL_TLSV10, ZEL_TRUE},
        {"ZEL_OCSP_RETRIEVE_VIA_GET", "ENABLED", ZEL_OCSP_RETRIEVE_VIA_GET, ZEL_TRUE},
        {"ZEL_OCSP_GET_VIA_HEADER", "tRuE", ZEL_OCSP_GET_VIA_HEADER, ZEL_TRUE},
        {"ZEL_OCSP_GET_VIA_HEADER", "YES", ZEL_OCSP_GET_VIA_HEADER, ZEL_FALSE},
        {"ZEL_PKIX_CERT_VALIDATION_MODE", "ON", ZEL_PKIX_CERT_VALIDATION_MODE, ZEL_PKIX_CERT_VALIDATION_MODE_ON},
        {"ZEL_SERVER_AUTH_TYPE", "ZEL_SERVER_AUTH_PASSTHRU", ZEL_SERVER_AUTH_TYPE, ZEL_SERVER_AUTH_PASSTHRU},
    };
    for (const auto& [name, text, id, expected] : cases) {
        // Lives for one round, so a name that occurs in several rows starts unset each time.
        const Variables variables{{name, text}};
        EXPECT_EQ(Environment().get(id), expected) << name << '=' << text;
    }
}

TEST(EnvironmentVariables, BadNumbersLeaveTheDefault) {
    // 86401 is one above the limit and "1h" has a tail, so both leave 86400. 4294967297 is 2 to
    // the power 32 plus 1: cut to 32 bits it would pass as 1, but the default of 512 stays. A
    // nonce size of 8 is ignored and 9 is taken.
    const std::tuple<const char*, const char*, zel_numeric_id, int> cases[] = {
        {"ZEL_V3_SESSION_TIMEOUT", "60", ZEL_V3_SESSION_TIMEOUT, 60},
        {"ZEL_V3_SESSION_TIMEOUT", "86401", ZEL_V3_SESSION_TIMEOUT, 86400},
        {"ZEL_V3_SESSION_TIMEOUT", "1h", ZEL_V3_SESSION_TIMEOUT, 86400},
        {"ZEL_V3_SIDCACHE_SIZE", "4294967297", ZEL_V3_SIDCACHE_SIZE, 512},
        {"ZEL_OCSP_NONCE_SIZE", "8", ZEL_OCSP_NONCE_SIZE, 0},
        {"ZEL_OCSP_NONCE_SIZE", "9", ZEL_OCSP_NONCE_SIZE, 9},
        {"ZEL_LDAP_SERVER_PORT", "636", ZEL_LDAP_SERVER_PORT, 636},
    };
    for (const auto& [name, text, id, expected] : cases) {
        const Variables variables{{name, text}};
        EXPECT_EQ(Environment().get(id), expected) << name << '=' << text;
    }
}

TEST(EnvironmentVariables, TheFirstAliasAndTheLastRowWin) {
    // Must start before the environment is built, since the alias message is written while the
    // variables are read.
    const TraceCapture trace;
    const Variables variables{{"ZEL_KEY_LABEL", "first"},
                              {"ZEL_KEYRING_LABEL", "second"},
                              {"ZEL_CIPHER_V2", "ON"},
                              {"ZEL_PROTOCOL_SSLV2", "OFF"},
                              {"ZEL_CSP_NAME", "refused"},
                              {"ZEL_LDAP_PASSWORD", "hush"},
                              {"ZEL_SID_CACHE_KEY_PHRASE", "hush too"}};
    const Environment env;
    EXPECT_EQ(env.get(ZEL_KEYRING_LABEL), "first");
    EXPECT_EQ(env.get(ZEL_PROTOCOL_SSLV2), ZEL_PROTOCOL_SSLV2_OFF);
    EXPECT_EQ(env.get(ZEL_LDAP_USER_PW), "hush");
    // Read from the internal object behind the handle and not through the attribute calls.
    EXPECT_EQ(asEnvironment(env)->d_sidCacheKeyPhrase, "hush too");
    EXPECT_THAT(trace.text(), testing::HasSubstr("ZEL_KEYRING_LABEL alias clash"));
    // Both secrets contain this word, so one search covers the password and the key phrase.
    EXPECT_THAT(trace.text(), testing::Not(testing::HasSubstr("hush")));
}

}  // namespace
}  // namespace zel::test
