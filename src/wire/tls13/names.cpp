/*
 * Turns the code points of TLS 1.3 into names, by lookup in constant tables. Versions, handshake
 * types, extensions and cipher suites go on to the TLS 1.2 functions when nothing here matches, so
 * their tables hold only the differences. Groups, signature schemes and key update requests have
 * no such second step, and a code missing from their tables gets no name from elsewhere. Each
 * public function opens its trace record before the lookup.
 */
#include "wire/tls13/names.h"

#include "wire/display.h"
#include "wire/tls12/names.h"

namespace zel::zelsslTLS13 {
namespace {

namespace tls12 = zelsslProtocolDissector;

// These three hold what TLS 1.3 adds or renames.
constexpr CodeName kHandshakeTypes[] = {
    {4, "new_session_ticket"}, {5, "end_of_early_data"}, {8, "encrypted_extensions"},
    {24, "key_update"},        {254, "message_hash"},
};

// An entry here hides the older name of the same code: 10 gives "supported_groups" whatever the
// TLS 1.2 lookup would say.
constexpr CodeName kExtensions[] = {
    {10, "supported_groups"},
    {14, "use_srtp"},
    {18, "signed_certificate_timestamp"},
    {19, "client_certificate_type"},
    {20, "server_certificate_type"},
    {41, "pre_shared_key"},
    {42, "early_data"},
    {43, "supported_versions"},
    {44, "cookie"},
    {45, "psk_key_exchange_modes"},
    {47, "certificate_authorities"},
    {48, "oid_filters"},
    {49, "post_handshake_auth"},
    {50, "signature_algorithms_cert"},
    {51, "key_share"},
};

constexpr CodeName kSuites[] = {
    {0x1301, "tls_aes_128_gcm_sha256"}, {0x1302, "tls_aes_256_gcm_sha384"},   {0x1303, "tls_chacha20_poly1305_sha256"},
    {0x1304, "tls_aes_128_ccm_sha256"}, {0x1305, "tls_aes_128_ccm_8_sha256"},
};

// No older table is asked for a group, so those that TLS 1.2 uses as well, such as 23, must stand
// here too.
constexpr CodeName kGroups[] = {
    {23, "secp256r1"},  {24, "secp384r1"},  {25, "secp521r1"},  {29, "x25519"},     {30, "x448"},
    {256, "ffdhe2048"}, {257, "ffdhe3072"}, {258, "ffdhe4096"}, {259, "ffdhe6144"}, {260, "ffdhe8192"},
};

// The codes up to 0x0603 are the hash and signature pairs of TLS 1.2, with the hash in the high
// byte: 0x0403 is hash 4, SHA-256, with signature 3, ECDSA. The 0x08 codes do not split that way.
constexpr CodeName kSchemes[] = {
    {0x0201, "rsa_pkcs1_sha1"},
    {0x0202, "dsa_sha1_RESERVED"},
    {0x0203, "ecdsa_sha1"},
    {0x0401, "rsa_pkcs1_sha256"},
    {0x0402, "dsa_sha256_RESERVED"},
    {0x0403, "ecdsa_secp256r1_sha256"},
    {0x0501, "rsa_pkcs1_sha384"},
    {0x0502, "dsa_sha384_RESERVED"},
    {0x0503, "ecdsa_secp384r1_sha384"},
    {0x0601, "rsa_pkcs1_sha512"},
    {0x0602, "dsa_sha512_RESERVED"},
    {0x0603, "ecdsa_secp521r1_sha512"},
    {0x0804, "rsa_pss_rsae_sha256"},
    {0x0805, "rsa_pss_rsae_sha384"},
    {0x0806, "rsa_pss_rsae_sha512"},
    {0x0807, "ed25519"},
    {0x0808, "ed448"},
    {0x0809, "rsa_pss_pss_sha256"},
    {0x080A, "rsa_pss_pss_sha384"},
    {0x080B, "rsa_pss_pss_sha512"},
};

constexpr CodeName kKeyUpdateRequests[] = {
    {0, "update_not_requested"},
    {1, "update_requested"},
};

/// The name in `table`, else the one that `older` gives, which is looked up only then.
template <class Code, class Older>
std::string_view nameOr(Code code, std::span<const CodeName> table, Older older) {
    // The empty default marks a miss. With any other default a miss would look like a name and
    // `older` would not be asked, so no table entry may have an empty name.
    const std::string_view name = nameOf(code, table, {});
    // Handshake type 24 is found in kHandshakeTypes; type 1 is not, so it gets its TLS 1.2 name.
    return name.empty() ? older(code) : name;
}

}  // namespace

std::string_view versionName(ProtocolVersion version) {
    ZEL_TRACE_FUNCTION("TLSV13Version::getTypeString");
    // The legacy version fields carry the value of TLS 1.2, and so get the older name.
    return version == traitsOf(Protocol::Tls13).wire ? "TLSV13" : tls12::versionName(version);
}

std::string_view handshakeTypeName(HandshakeType type) {
    ZEL_TRACE_FUNCTION("TLSV13Handshake::getTypeString");
    return nameOr(type, kHandshakeTypes, tls12::handshakeTypeName);
}

std::string_view extensionName(ExtensionType type) {
    ZEL_TRACE_FUNCTION("TLSV13SingleExtension::getTypeString");
    return nameOr(type, kExtensions, tls12::extensionName);
}

std::string_view cipherSuiteName(uint16_t suite) {
    ZEL_TRACE_FUNCTION("TLSV13SingleCipherSuite::getTypeString");
    return nameOr(suite, kSuites, tls12::zelsslCipherSuiteTypeString);
}

// A list may mix old and new suites, since each one takes the fallback by itself.
std::string cipherSuiteNames(const TLSV13CipherSuites& suites) {
    ZEL_TRACE_FUNCTION("TLSV13CipherSuites::getTypeString");
    return joined(suites, cipherSuiteName);
}

std::string_view groupName(NamedGroup group) {
    ZEL_TRACE_FUNCTION("TLSV13Extension_Supported_Groups_Named_Group::getTypeString");
    return nameOf(group, kGroups);
}
std::string_view signatureSchemeName(Signature_Scheme scheme) {
    ZEL_TRACE_FUNCTION("TLSV13Extension_Signature_Schemes::Signature_Scheme::getTypeString");
    return nameOf(scheme, kSchemes);
}
std::string_view keyUpdateRequestName(KeyUpdateRequest request) {
    ZEL_TRACE_FUNCTION("TLSV13KeyUpdate::getTypeString");
    return nameOf(request, kKeyUpdateRequests);
}

}  // namespace zel::zelsslTLS13
