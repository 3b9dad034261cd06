#include "fuzz/scenarios.h"

namespace zel::fuzz {
namespace {

using enum Protocol;
using enum Resumption;
using test::terminated;

constexpr auto kEc = &Cast::ec;
constexpr std::string_view kRsaCbc = "TLS_RSA_WITH_AES_128_CBC_SHA";
constexpr std::string_view kRsaGcm = "TLS_RSA_WITH_AES_128_GCM_SHA256";
constexpr std::string_view kEcdheRsa = "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256";
constexpr std::string_view kEcdheEcdsa = "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256";
constexpr std::string_view kDheRsa = "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256";

const Setting kAsksForCertificate{ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH};
const Setting kRequiresCertificate{ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL};
const Setting kAsksForName{ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("localhost")};
const Setting kServesName{ZEL_SSL_EXTN_SERVERNAME_LIST, terminated("localhost") + terminated("own")};
const Setting kAlpn{ZEL_SSL_EXTN_ALPN, "h2,http/1.1"};
const Setting kTickets{ZEL_SSL_EXTN_SESSIONTICKET_ENABLE};
const Setting kOcspSource{ZEL_OCSP_URL, "http://127.0.0.1/ocsp"};
const Setting kStapling{ZEL_SSL_EXTN_CERTSTATUSREQ_ENABLE};
const Setting kRetry{ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED, "ZEL_TLS_SUPPORTED_GROUP_ECDHE_SECP256R1"};

Setting v2Ciphers(const char* digits) {
    return {ZEL_V2_CIPHER_SPECS, digits};
}

}  // namespace

const std::vector<Scenario>& ssl2Scenarios() {
    static const std::vector<Scenario> scenarios = {
        {.version = Ssl2},
        {.version = Ssl2, .resumption = Cache, .both = {v2Ciphers("1")}},
        {.version = Ssl2, .both = {v2Ciphers("2")}, .server = {kAsksForCertificate}},
        {.version = Ssl2, .resumption = Cache, .both = {v2Ciphers("3")}, .server = {kRequiresCertificate}},
        {.version = Ssl2, .both = {v2Ciphers("46")}, .client = {{ZEL_PROTOCOL_TLSV10}}},
        {.version = Ssl2, .both = {v2Ciphers("6")}, .server = {{ZEL_PROTOCOL_TLSV10}}},
    };
    return scenarios;
}

const std::vector<Scenario>& tls12Scenarios() {
    static const std::vector<Scenario> scenarios = {
        {.version = Ssl3, .suite = kRsaCbc, .resumption = Cache, .server = {kRequiresCertificate}},
        {.version = Tls10,
         .suite = "TLS_RSA_WITH_RC4_128_SHA",
         .both = {{ZEL_ALLOW_ANY_RENEGOTIATION}},
         .server = {kAsksForCertificate},
         .clientOperation = ZEL_MISC_RENEGOTIATE_NEW_SESSION},
        {.version = Tls10, .suite = "TLS_RSA_EXPORT_WITH_RC4_40_MD5", .client = {{ZEL_PROTOCOL_TLSV11}}},
        {.version = Tls11,
         .suite = kRsaCbc,
         .resumption = Ticket,
         .both = {kTickets, {ZEL_CLIENT_DEFLATE_ENABLE}, {ZEL_SERVER_DEFLATE_ENABLE}}},
        {.version = Tls12,
         .suite = kEcdheRsa,
         .resumption = Cache,
         .both = {kAlpn, {ZEL_TLSV12_SAFE_CURVES_ENABLE}, {ZEL_SSL_EXTN_TCA_ENABLE}},
         .client = {kAsksForName, {ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE}, {ZEL_SSL_EXTN_PADDING_ENABLE}},
         .server = {kServesName, {ZEL_FALLBACK_SCSV_SERVER}}},
        {.version = Tls12,
         .suite = kEcdheEcdsa,
         .key = kEc,
         .resumption = Ticket,
         .both = {kTickets, {ZEL_SSL_EXTN_SESSIONTICKET_ENABLE_EPHEMERAL}},
         .client = {kAsksForName},
         .server = {kServesName, kRequiresCertificate}},
        {.version = Tls12,
         .suite = kRsaCbc,
         .both = {{ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION, "http/1.1"}, {ZEL_SSL_EXTN_EXTENDEDRANDOM_SIZE, 32}},
         .client = {{ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE},
                    {ZEL_SSL_EXTN_MAXFRAGMENT_SIZE, 512},
                    {ZEL_TLS_EXTN_SUPPORTEDVERSION_CLIENT_ENABLE}}},
        {.version = Tls12,
         .suite = kRsaGcm,
         .both = {kOcspSource, kStapling},
         .client = {{ZEL_OCSP_NONCE_GENERATION_ENABLE}}},
        {.version = Tls12, .suite = kRsaGcm, .both = {kOcspSource, {ZEL_SSL_EXTN_MULTIPLECERTSTATUSREQ_ENABLE}}},
        {.version = Tls12, .suite = kDheRsa, .server = {kAsksForCertificate}},
        {.version = Tls12,
         .suite = kEcdheEcdsa,
         .key = kEc,
         .resumption = Cache,
         .both = {{ZEL_SSL_EXTN_LONG_TERM_SUPPORT}}},
        {.version = Tls12, .suite = "TLS_PSK_WITH_AES_128_CCM_8"},
        {.version = Tls12, .suite = "TLS_DHE_PSK_WITH_AES_128_CCM"},
        {.version = Tls12, .suite = "TLS_ECDHE_PSK_WITH_AES_128_CBC_SHA256"},
        {.version = Tls12,
         .suite = kRsaGcm,
         .both = {{ZEL_RENEGOTIATION_PEER_IDENTITY_CHECK}},
         .server = {kRequiresCertificate},
         .serverOperation = ZEL_MISC_RENEGOTIATE_NEW_SESSION},
        {.version = Tls12,
         .suite = kRsaGcm,
         .resumption = Cache,
         .both = {{ZEL_ALLOW_ABBREVIATED_RENEGOTIATION}},
         .clientOperation = ZEL_MISC_REFRESH_KEYS},
        {.version = Tls12,
         .suite = "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256",
         .key = &Cast::longRsa,
         .client = {{ZEL_PROTOCOL_TLSV13}}},
        {.version = Tls12, .key = &Cast::longRsa, .server = {{ZEL_PROTOCOL_TLSV13}, {ZEL_PROTOCOL_TLSV10}}},
    };
    return scenarios;
}

const std::vector<Scenario>& tls13Scenarios() {
    static const std::vector<Scenario> scenarios = {
        {.version = Tls13,
         .key = kEc,
         .both = {kAlpn},
         .client = {kAsksForName, {ZEL_SSL_EXTN_PADDING_ENABLE}},
         .server = {kServesName},
         .clientOperation = ZEL_MISC_REFRESH_KEYS,
         .serverOperation = ZEL_MISC_REFRESH_KEYS},
        {.version = Tls13,
         .suite = "TLS_CHACHA20_POLY1305_SHA256",
         .key = kEc,
         .server = {kRetry, kRequiresCertificate}},
        {.version = Tls13,
         .key = kEc,
         .resumption = Ticket,
         .both = {kTickets, kAlpn},
         .client = {kAsksForName},
         .server = {kServesName},
         .serverOperation = ZEL_MISC_SEND_SESSION_TICKET},
        {.version = Tls13,
         .suite = "TLS_AES_256_GCM_SHA384",
         .key = kEc,
         .resumption = Ticket,
         .both = {kTickets, {ZEL_SSL_EXTN_SESSIONTICKET_NOREUSE}},
         .server = {kRetry, kAsksForCertificate}},
        {.version = Tls13,
         .key = kEc,
         .both = {{ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE}},
         .serverOperation = ZEL_MISC_REQUEST_CLIENT_CERT},
        {.version = Tls13, .key = kEc, .both = {kOcspSource, kStapling}, .server = {kAsksForCertificate}},
        {.version = Tls13,
         .key = &Cast::longRsa,
         .both = {{ZEL_PROTOCOL_TLSV12}, {ZEL_PADDING_PROTECT_MAXSIZE, 256}, {ZEL_PADDINGCHECK_PROTECT_MAXSIZE, 256}}},
        {.version = Tls13,
         .key = &Cast::rsaPss,
         .both = {{ZEL_TLSV13_MIDDLEBOXMODE, ZEL_FALSE}},
         .client = {{ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE}}},
        {.version = Tls13, .key = kEc, .both = {{ZEL_PQCDEMO_ENABLE}}},
        {.version = Tls13, .key = nullptr, .both = {{ZEL_PQCDEMO_ENABLE}}, .server = {kRequiresCertificate}},
    };
    return scenarios;
}

const std::vector<Scenario>& dtlsScenarios() {
    static const std::vector<Scenario> scenarios = {
        {.version = Dtls10, .suite = kRsaCbc, .server = {kAsksForCertificate}},
        {.version = Dtls12, .suite = kRsaGcm, .both = {{ZEL_DTLS_PMTU, 1400}}},
        {.version = Dtls12,
         .suite = kEcdheEcdsa,
         .key = kEc,
         .both = {kAlpn},
         .client = {kAsksForName},
         .server = {kServesName, kRequiresCertificate}},
        {.version = Dtls12,
         .suite = kRsaCbc,
         .both = {{ZEL_DTLS_PMTU, 200}},
         .client = {{ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE}, {ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE}}},
        {.version = Dtls12, .both = {{ZEL_PROTOCOL_DTLSV10}}},
        {.version = Dtls12, .suite = kRsaGcm, .both = {{ZEL_DTLS_PMTU, 0}}},
    };
    return scenarios;
}

}  // namespace zel::fuzz
