/*
 * Names cipher suites for the trace. One large table, kept in ascending order of code, serves both
 * lookups. The suite of a TLS-format hello goes straight to that table. A code from an SSL
 * 2.0-format hello is first tested against a short list of TLS suites, which decides whether the
 * large table or the small table of SSL 2.0 cipher kinds is asked. All tables are constant, so the
 * functions share no changing state and can be called in any order.
 */
#include <algorithm>

#include "wire/tls12/names.h"

namespace zel::zelsslProtocolDissector {
namespace {

// By code: every suite of a hello is looked up here.
constexpr CodeName kSuites[] = {
    {0x0000, "tls_rsa_with_null_null"},
    {0x0001, "tls_rsa_with_null_md5"},
    {0x0002, "tls_rsa_with_null_sha"},
    {0x0003, "tls_rsa_export_with_rc4_40_md5"},
    {0x0004, "tls_rsa_with_rc4_128_md5"},
    {0x0005, "tls_rsa_with_rc4_128_sha"},
    {0x0006, "tls_rsa_export_with_rc2_cbc_40_md5"},
    {0x0007, "tls_rsa_with_idea_cbc_sha"},
    {0x0008, "tls_rsa_export_with_des40_cbc_sha"},
    {0x0009, "tls_rsa_with_des_cbc_sha"},
    {0x000A, "tls_rsa_with_3des_ede_cbc_sha"},
    {0x000B, "tls_dh_dss_export_with_des40_cbc_sha"},
    {0x000C, "tls_dh_dss_with_des_cbc_sha"},
    {0x000D, "tls_dh_dss_with_3des_ede_cbc_sha"},
    {0x000E, "tls_dh_rsa_export_with_des40_cbc_sha"},
    {0x000F, "tls_dh_rsa_with_des_cbc_sha"},
    {0x0010, "tls_dh_rsa_with_3des_ede_cbc_sha"},
    {0x0011, "tls_dhe_dss_export_with_des40_cbc_sha"},
    {0x0012, "tls_dhe_dss_with_des_cbc_sha"},
    {0x0013, "tls_dhe_dss_with_3des_ede_cbc_sha"},
    {0x0014, "tls_dhe_rsa_export_with_des40_cbc_sha"},
    {0x0015, "tls_dhe_rsa_with_des_cbc_sha"},
    {0x0016, "tls_dhe_rsa_with_3des_ede_cbc_sha"},
    {0x0017, "tls_dh_anon_export_with_rc4_40_md5"},
    {0x0018, "tls_dh_anon_with_rc4_128_md5"},
    {0x0019, "tls_dh_anon_export_with_des40_cbc_sha"},
    {0x001A, "tls_dh_anon_with_des_cbc_sha"},
    {0x001B, "tls_dh_anon_with_3des_ede_cbc_sha"},
    {0x002F, "tls_rsa_with_aes_128_cbc_sha"},
    {0x0035, "tls_rsa_with_aes_256_cbc_sha"},
    {0x003B, "tls_rsa_with_null_sha256"},
    {0x003C, "tls_rsa_with_aes_128_cbc_sha256"},
    {0x003D, "tls_rsa_with_aes_256_cbc_sha256"},
    {0x0062, "tls_rsa_export1024_with_des_cbc_sha"},
    {0x0064, "tls_rsa_export1024_with_rc4_56_sha"},
    {0x0066, "tls_dhe_dss_with_rc4_128_sha"},
    {0x0067, "tls_dhe_rsa_with_aes_128_cbc_sha256"},
    {0x009C, "tls_rsa_with_aes_128_gcm_sha256"},
    {0x009D, "tls_rsa_with_aes_256_gcm_sha384"},
    {0x009E, "tls_dhe_rsa_with_aes_128_gcm_sha256"},
    {0x009F, "tls_dhe_rsa_with_aes_256_gcm_sha384"},
    {0x00A0, "tls_dh_rsa_with_aes_128_gcm_sha256"},
    {0x00A1, "tls_dh_rsa_with_aes_256_gcm_sha384"},
    {0x00A2, "tls_dhe_dss_with_aes_128_gcm_sha256"},
    {0x00A3, "tls_dhe_dss_with_aes_256_gcm_sha384"},
    {0x00A4, "tls_dh_dss_with_aes_128_gcm_sha256"},
    {0x00A5, "tls_dh_dss_with_aes_256_gcm_sha384"},
    {0x00A6, "tls_dh_anon_with_aes_128_gcm_sha256"},
    {0x00A7, "tls_dh_anon_with_aes_256_gcm_sha384"},
    {0x00A8, "tls_psk_with_aes_128_gcm_sha256"},
    {0x00A9, "tls_psk_with_aes_256_gcm_sha384"},
    {0x00AA, "tls_dhe_psk_with_aes_128_gcm_sha256"},
    {0x00AB, "tls_dhe_psk_with_aes_256_gcm_sha384"},
    {0x00AC, "tls_rsa_psk_with_aes_128_gcm_sha256"},
    {0x00AD, "tls_rsa_psk_with_aes_256_gcm_sha384"},
    {0x00AE, "tls_psk_with_aes_128_cbc_sha256"},
    {0x00AF, "tls_psk_with_aes_256_cbc_sha384"},
    {0x00B0, "tls_psk_with_null_sha256"},
    {0x00B1, "tls_psk_with_null_sha384"},
    {0x00B2, "tls_dhe_psk_with_aes_128_cbc_sha256"},
    {0x00B3, "tls_dhe_psk_with_aes_256_cbc_sha384"},
    {0x00B4, "tls_dhe_psk_with_null_sha256"},
    {0x00B5, "tls_dhe_psk_with_null_sha384"},
    {0x00B6, "tls_rsa_psk_with_aes_128_cbc_sha256"},
    {0x00B7, "tls_rsa_psk_with_aes_256_cbc_sha384"},
    {0x00B8, "tls_rsa_psk_with_null_sha256"},
    {0x00B9, "tls_rsa_psk_with_null_sha384"},
    {0x00FF, "tls_ri_scsv"},
    {0x5600, "tls_fallback_scsv"},
    {0xC006, "tls_ecdhe_ecdsa_with_null_sha"},
    {0xC007, "tls_ecdhe_ecdsa_with_rc4_128_sha"},
    {0xC008, "tls_ecdhe_ecdsa_with_3des_ede_cbc_sha"},
    {0xC009, "tls_ecdhe_ecdsa_with_aes_128_cbc_sha"},
    {0xC00A, "tls_ecdhe_ecdsa_with_aes_256_cbc_sha"},
    {0xC010, "tls_ecdhe_rsa_with_null_sha"},
    {0xC011, "tls_ecdhe_rsa_with_rc4_128_sha"},
    {0xC012, "tls_ecdhe_rsa_with_3des_ede_cbc_sha"},
    {0xC013, "tls_ecdhe_rsa_with_aes_128_cbc_sha"},
    {0xC014, "tls_ecdhe_rsa_with_aes_256_cbc_sha"},
    {0xC023, "tls_ecdhe_ecdsa_with_aes_128_cbc_sha256"},
    {0xC024, "tls_ecdhe_ecdsa_with_aes_256_cbc_sha384"},
    {0xC025, "tls_ecdh_ecdsa_with_aes_128_cbc_sha256"},
    {0xC026, "tls_ecdh_ecdsa_with_aes_256_cbc_sha384"},
    {0xC027, "tls_ecdhe_rsa_with_aes_128_cbc_sha256"},
    {0xC028, "tls_ecdhe_rsa_with_aes_256_cbc_sha384"},
    {0xC029, "tls_ecdh_rsa_with_aes_128_cbc_sha256"},
    {0xC02A, "tls_ecdh_rsa_with_aes_256_cbc_sha384"},
    {0xC02B, "tls_ecdhe_ecdsa_with_aes_128_gcm_sha256"},
    {0xC02C, "tls_ecdhe_ecdsa_with_aes_256_gcm_sha384"},
    {0xC02D, "tls_ecdh_ecdsa_with_aes_128_gcm_sha256"},
    {0xC02E, "tls_ecdh_ecdsa_with_aes_256_gcm_sha384"},
    {0xC02F, "tls_ecdhe_rsa_with_aes_128_gcm_sha256"},
    {0xC030, "tls_ecdhe_rsa_with_aes_256_gcm_sha384"},
    {0xC031, "tls_ecdh_rsa_with_aes_128_gcm_sha256"},
    {0xC032, "tls_ecdh_rsa_with_aes_256_gcm_sha384"},
    {0xC0AC, "tls_ecdhe_ecdsa_with_aes_128_cbc_ccm"},
    {0xC0AD, "tls_ecdhe_ecdsa_with_aes_256_cbc_ccm"},
    {0xC0AE, "tls_ecdhe_ecdsa_with_aes_128_cbc_ccm_8"},
    {0xC0AF, "tls_ecdhe_ecdsa_with_aes_256_cbc_ccm_8"},
    {0xCCA8, "tls_ecdhe_rsa_with_chacha20_poly1305_sha256"},
    {0xCCA9, "tls_ecdhe_ecdsa_with_chacha20_poly1305_sha256"},
    {0xCCAA, "tls_dhe_rsa_with_chacha20_poly1305_sha256"},
    {0xCCAB, "tls_psk_with_chacha20_poly1305_sha256"},
    {0xCCAC, "tls_ecdhe_psk_with_chacha20_poly1305_sha256"},
    {0xCCAD, "tls_dhe_psk_with_chacha20_poly1305_sha256"},
    {0xCCAE, "tls_rsa_psk_with_chacha20_poly1305_sha256"},
    {0xDADA, "tls_GREASE"},
    {0xFEFE, "ssl_rsa_fips_with_des_cbc_sha"},
    {0xFEFF, "ssl_rsa_fips_with_3des_ede_cbc_sha"},
};
// nameOfSorted relies on this order, so a row in the wrong place must stop the build instead of
// making lookups miss. Insert a new suite by its number, not at the end or next to its relatives:
// 0xC0A0, for example, belongs between 0xC032 and 0xC0AC.
static_assert(isSortedByCode(kSuites));

// SSL 2.0 cipher kinds are three bytes long, read as one number: 01 00 80 is 0x010080. A TLS suite
// in such a hello has a zero byte in front, so 00 00 2F is 0x00002F, the same number as its
// two-byte code. The smallest kind, 0x010080, lies above the largest two-byte code, 0xFFFF, so a
// kind and a suite can never be confused. This table is searched with nameOf and its order is not
// asserted.
constexpr CodeName kSSLV2CipherKinds[] = {
    {0x010080, "ssl_ck_rc4_128_with_md5"},     {0x020080, "ssl_ck_rc4_128_export40_with_md5"},
    {0x030080, "ssl_ck_rc2_128_cbc_with_md5"}, {0x040080, "ssl_ck_rc2_128_cbc_export40_with_md5"},
    {0x060040, "ssl_ck_des_64_cbc_with_md5"},  {0x0700C0, "ssl_ck_des_192_ede3_cbc_with_md5"},
};

// The TLS suites that are shown by name inside an SSL 2.0-format hello.
constexpr uint32_t kSuitesInSSLV2Hello[] = {0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0009, 0x000A,
                                            0x002F, 0x0035, 0x0062, 0x0064, 0x00FF, 0x5600, 0xFEFE, 0xFEFF};

}  // namespace

// Expects the plain two-byte code widened to 32 bits: 0xC02F gives
// "tls_ecdhe_rsa_with_aes_128_gcm_sha256". The signalling values 0x00FF and 0x5600 have rows like
// real suites, because clients send them in the same list. Of the GREASE values only 0xDADA has
// one.
std::string_view zelsslCipherSuiteTypeString(uint32_t suite) {
    return nameOfSorted(suite, kSuites);
}

// Being in kSuites is not enough to be named here. 0x002F is on the short list and is found in
// kSuites; 0x010080 is not on it and is found among the kinds. 0xC02F is on neither, so it comes
// out as "unknown", although zelsslCipherSuiteTypeString has a name for it.
std::string_view cipherSpecName(uint32_t cipherSpec) {
    // A plain scan, so the short list needs no particular order.
    const bool isSuite = std::ranges::count(kSuitesInSSLV2Hello, cipherSpec) != 0;
    // Each code on the short list needs a row in kSuites as well; one without it would be
    // "unknown" even if it were a cipher kind.
    return isSuite ? nameOfSorted(cipherSpec, kSuites) : nameOf(cipherSpec, kSSLV2CipherKinds);
}

}  // namespace zel::zelsslProtocolDissector
