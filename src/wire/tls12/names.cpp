/*
 * Translates numeric protocol codes into the words that the trace prints. Each kind of code has
 * its own constant table, and each public function is a thin wrapper that hands its argument and
 * the matching table to nameOf. The tables are the only data and are never written, so calls do
 * not depend on one another or on any order. To name a further code, add a row to its table; the
 * functions stay as they are.
 */
#include "wire/tls12/names.h"

namespace zel::zelsslProtocolDissector {
namespace {

constexpr CodeName kContentTypes[] = {
    {20, "change_cipher_spec"}, {21, "alert"}, {22, "handshake"}, {23, "application_data"}, {24, "heartbeat"},
};

// Keyed by the two version bytes read as one big-endian number: major 3, minor 1 is 0x0301,
// "TLSV10". SSL 2.0 has no row and so no name of its own.
constexpr CodeName kVersions[] = {
    {0x0300, "SSLV30"},
    {0x0301, "TLSV10"},
    {0x0302, "TLSV11"},
    {0x0303, "TLSV12"},
};

constexpr CodeName kAlertLevels[] = {
    {1, "AlertLevel::warning"},
    {2, "AlertLevel::fatal"},
};

// The names are printed as they stand, qualifier included, so editing one changes the trace. The
// codes have gaps, which is why each row carries its number instead of relying on its position.
constexpr CodeName kAlerts[] = {
    {0, "AlertDescription::close_notify"},
    {10, "AlertDescription::unexpected_message"},
    {20, "AlertDescription::bad_record_mac"},
    {21, "AlertDescription::decryption_failed_RESERVED"},
    {22, "AlertDescription::record_overflow"},
    {30, "AlertDescription::decompression_failure"},
    {40, "AlertDescription::handshake_failure"},
    {41, "AlertDescription::no_certificate_RESERVED"},
    {42, "AlertDescription::bad_certificate"},
    {43, "AlertDescription::unsupported_certificate"},
    {44, "AlertDescription::certificate_revoked"},
    {45, "AlertDescription::certificate_expired"},
    {46, "AlertDescription::certificate_unknown"},
    {47, "AlertDescription::illegal_parameter"},
    {48, "AlertDescription::unknown_ca"},
    {49, "AlertDescription::access_denied"},
    {50, "AlertDescription::decode_error"},
    {51, "AlertDescription::decrypt_error"},
    {60, "AlertDescription::export_restriction_RESERVED"},
    {70, "AlertDescription::protocol_version"},
    {71, "AlertDescription::insufficient_security"},
    {80, "AlertDescription::internal_error"},
    {86, "AlertDescription::inappropriate_fallback"},
    {90, "AlertDescription::user_canceled"},
    {100, "AlertDescription::no_renegotiation"},
    {110, "AlertDescription::unsupported_extension"},
    {112, "AlertDescription::unrecognized_name"},
    {113, "AlertDescription::bad_certificate_status_response"},
    {115, "AlertDescription::unknown_psk_identity"},
    {120, "AlertDescription::no_application_protocol"},
};

constexpr CodeName kHeartbeatTypes[] = {
    {1, "heartbeat_request"},
    {2, "heartbeat_response"},
};

// These names also head the messages in a transcript, by way of showMessageHeading.
constexpr CodeName kHandshakeTypes[] = {
    {0, "hello_request"},        {1, "client_hello"},       {2, "server_hello"},
    {4, "session_ticket"},       {11, "certificate"},       {12, "server_key_exchange"},
    {13, "certificate_request"}, {14, "server_hello_done"}, {15, "certificate_verify"},
    {16, "client_key_exchange"}, {20, "finished"},          {21, "certificate_url"},
    {22, "certificate_status"},  {23, "supplemental_data"}, {67, "next_protocol"},
};

// Code 10 is printed under its older name elliptic_curves, while the enum calls it
// SupportedGroups. Of the reserved GREASE values only 0x2A2A has a row; another one, such as
// 0x0A0A, is "unknown".
constexpr CodeName kExtensions[] = {
    {0, "server_name"},
    {1, "max_fragment_length"},
    {2, "client_certificate_url"},
    {3, "trusted_ca_keys"},
    {4, "truncated_hmac"},
    {5, "status_request"},
    {10, "elliptic_curves"},
    {11, "ec_point_formats"},
    {13, "signature_algorithms"},
    {15, "heartbeat"},
    {16, "application_layer_protocol_negotiation"},
    {17, "status_request_v2"},
    {21, "padding"},
    {22, "encrypt_then_mac"},
    {23, "extended_master_secret"},
    {26, "long_term_support"},
    {35, "session_ticket"},
    {0x2A2A, "tls_extn_GREASE"},
    {0x3374, "next_protocol_negotiation"},
    {0xFF01, "renegotiation_info"},
};

// Codes 1 to 25 without a gap, then the two markers for explicitly described curves. Later groups
// have no row: 29, which is x25519, shows as "unknown".
constexpr CodeName kCurves[] = {
    {1, "sect163k1"},
    {2, "sect163r1"},
    {3, "sect163r2"},
    {4, "sect193r1"},
    {5, "sect193r2"},
    {6, "sect233k1"},
    {7, "sect233r1"},
    {8, "sect239k1"},
    {9, "sect283k1"},
    {10, "sect283r1"},
    {11, "sect409k1"},
    {12, "sect409r1"},
    {13, "sect571k1"},
    {14, "sect571r1"},
    {15, "secp160k1"},
    {16, "secp160r1"},
    {17, "secp160r2"},
    {18, "secp192k1"},
    {19, "secp192r1"},
    {20, "secp224k1"},
    {21, "secp224r1"},
    {22, "secp256k1"},
    {23, "secp256r1"},
    {24, "secp384r1"},
    {25, "secp521r1"},
    {0xFF01, "arbitrary_explicit_prime_curves"},
    {0xFF02, "arbitrary_explicit_char2_curves"},
};

constexpr CodeName kPointFormats[] = {
    {0, "uncompressed"},
    {1, "ansiX962_compressed_prime"},
    {2, "ansiX962_compressed_char2"},
};

// Hash and signature are looked up apart, one byte each. A TLS 1.2 pair of hash 4 and signature 3
// is "sha256" and "ecdsa". A newer scheme such as 0x0804 splits into hash 8 and signature 4, and
// neither byte has a row.
constexpr CodeName kHashes[] = {
    {0, "none"}, {1, "md5"}, {2, "sha1"}, {3, "sha224"}, {4, "sha256"}, {5, "sha384"}, {6, "sha512"},
};

constexpr CodeName kSignatures[] = {
    {0, "anonymous"},
    {1, "rsa"},
    {2, "dsa"},
    {3, "ecdsa"},
};

}  // namespace

std::string_view contentTypeName(ContentType type) {
    return nameOf(type, kContentTypes);
}
// An SSLVersion can be passed as well, since it derives from ProtocolVersion. toWire yields the
// number by which kVersions is keyed.
std::string_view versionName(ProtocolVersion version) {
    return nameOf(version.toWire(), kVersions);
}
std::string_view alertLevelName(AlertLevel level) {
    return nameOf(level, kAlertLevels);
}
std::string_view alertDescriptionName(Alert description) {
    return nameOf(description, kAlerts);
}
std::string_view heartbeatTypeName(SSLV3HeartBeat::Type type) {
    return nameOf(type, kHeartbeatTypes);
}
std::string_view handshakeTypeName(HandshakeType type) {
    return nameOf(type, kHandshakeTypes);
}
std::string_view extensionName(ExtensionType type) {
    return nameOf(type, kExtensions);
}
std::string_view zelsslNamedCurveTypeString(NamedGroup curve) {
    return nameOf(curve, kCurves);
}
// This function and the next two take a bare byte, so the compiler cannot catch a mix-up: 1 is
// "ansiX962_compressed_prime" here, "md5" as a hash and "rsa" as a signature.
std::string_view pointFormatName(uint8_t format) {
    return nameOf(format, kPointFormats);
}
std::string_view hashName(uint8_t hash) {
    return nameOf(hash, kHashes);
}
std::string_view signatureName(uint8_t signature) {
    return nameOf(signature, kSignatures);
}

}  // namespace zel::zelsslProtocolDissector
