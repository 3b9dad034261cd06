/*
 * Holds the constant table of cipher suites and finds its rows by id or by name. Each row joins a
 * key exchange, a bulk cipher with its sizes, a MAC, a PRF hash and the versions that may use it,
 * mostly through the short constants defined first. Lookups return pointers into the table itself,
 * and `SuiteSet` turns such a pointer into a bit number by its distance from the first row. Ids
 * must therefore stay in ascending order for the binary search, and the row count must stay within
 * the capacity of the set; both are checked at compile time.
 */
#include "negotiation/suite_table.h"

#include <algorithm>

namespace zel {
namespace {

using enum KeyExchange;
using enum CipherType;
using enum Protocol;

// An empty mask: the suite can still be found by id and name, but no version may be configured
// with it. `hasV2Form` is false for such a row as well.
constexpr ProtocolMask kNever;
constexpr auto kSsl2 = ProtocolMask::of(Ssl2);
constexpr auto kSsl3 = ProtocolMask::of(Ssl3);
// The masks that start with `kUpTo` leave DTLS out, unlike `kBefore12` and `kBefore13`. They serve
// the export suites and RC4, a stream cipher that DTLS does not permit.
constexpr auto kUpToTls10 = ProtocolMask::of(Ssl3, Tls10);
constexpr auto kUpToTls11 = ProtocolMask::of(Ssl3, Tls10, Tls11);
constexpr auto kUpToTls12 = ProtocolMask::of(Ssl3, Tls10, Tls11, Tls12);
// For suites that end before TLS 1.2, such as single DES, which TLS 1.2 dropped.
constexpr auto kBefore12 = ProtocolMask::of(Ssl3, Tls10, Tls11, Dtls10);
constexpr auto kBefore13 = ProtocolMask::of(Ssl3, Tls10, Tls11, Tls12, Dtls10, Dtls12);
// Kept apart from `kBoth12` for the two ECDHE suites with RC4, which must not reach DTLS 1.2.
constexpr auto kTls12 = ProtocolMask::of(Tls12);
constexpr auto kBoth12 = ProtocolMask::of(Tls12, Dtls12);
constexpr auto kTls13 = ProtocolMask::of(Tls13);

// Every AEAD row uses this, since the cipher authenticates the record itself. The reverse does not
// hold: `TLS_RSA_WITH_NULL_NULL` has no MAC either, and its cipher is of type `Stream`. Test the
// cipher type, not the MAC, to recognise AEAD.
constexpr auto kNoMac = MacAlgorithm::None;
constexpr auto kMd5 = MacAlgorithm::Md5;
constexpr auto kSha1 = MacAlgorithm::Sha1;
constexpr auto kSha256 = MacAlgorithm::Sha256;
constexpr auto kSha384 = MacAlgorithm::Sha384;

// This does not mean that a suite stops before TLS 1.2. `TLS_RSA_WITH_AES_128_CBC_SHA` carries it
// and is allowed there, where the protocol's default PRF uses SHA-256.
constexpr auto kOldPrf = PrfHash::None;
// The PRF hash is independent of the MAC: 0xC013 authenticates records with SHA-1 and has this PRF
// hash. The CCM suites have it too, though most of their names mention no hash.
constexpr auto kPrf256 = PrfHash::Sha256;
constexpr auto kPrf384 = PrfHash::Sha384;

// clang-format off
//                                                                     key  IV block tag
constexpr BulkCipher kNull        {CipherKind::Null,             Stream,  0,  0,  0,  0, ExportKind::NullCipher};
// Five secret bytes give the 40 bits of the export limit, and the seven of the next entry give 56.
constexpr BulkCipher kRc4Export40 {CipherKind::Rc4,              Stream,  5,  0,  0,  0, ExportKind::Export40};
constexpr BulkCipher kRc4Export56 {CipherKind::Rc4,              Stream,  7,  0,  0,  0, ExportKind::Export56};
constexpr BulkCipher kRc4         {CipherKind::Rc4,              Stream, 16,  0,  0,  0};
constexpr BulkCipher kRc2Export40 {CipherKind::Rc2,              Block,   5,  8,  8,  0, ExportKind::Export40};
constexpr BulkCipher kRc2         {CipherKind::Rc2,              Block,  16,  8,  8,  0};
constexpr BulkCipher kDesExport40 {CipherKind::Des,              Block,   5,  8,  8,  0, ExportKind::Export40};
// Has the same sizes as `kDes`, because a DES key takes 8 bytes with its parity bits and 56 bits
// without them. Only the export kind tells the two apart.
constexpr BulkCipher kDesExport56 {CipherKind::Des,              Block,   8,  8,  8,  0, ExportKind::Export56};
constexpr BulkCipher kDes         {CipherKind::Des,              Block,   8,  8,  8,  0};
// Three DES keys of 8 bytes each; block and IV stay at the 8 bytes of DES.
constexpr BulkCipher kTripleDes   {CipherKind::TripleDes,        Block,  24,  8,  8,  0};
// In CBC mode the IV is as long as one block, here 16 bytes for either key size.
constexpr BulkCipher kAes128Cbc   {CipherKind::AesCbc,           Block,  16, 16, 16,  0};
constexpr BulkCipher kAes256Cbc   {CipherKind::AesCbc,           Block,  32, 16, 16,  0};
// In TLS 1.2 these 4 implicit bytes and 8 explicit bytes in the record make up the 12-byte nonce.
// The block size is 0 because AEAD records need no padding to a block. Both 0x009C and 0x1301 use
// this entry, so a change to it reaches TLS 1.2 and TLS 1.3 alike.
constexpr BulkCipher kAes128Gcm   {CipherKind::AesGcm,           Aead,   16,  4,  0, 16};
constexpr BulkCipher kAes256Gcm   {CipherKind::AesGcm,           Aead,   32,  4,  0, 16};
constexpr BulkCipher kAes128Ccm   {CipherKind::AesCcm,           Aead,   16,  4,  0, 16};
constexpr BulkCipher kAes256Ccm   {CipherKind::AesCcm,           Aead,   32,  4,  0, 16};
// The CCM_8 suites differ from plain CCM only in the tag, which is 8 bytes instead of 16 and so
// makes each record 8 bytes shorter.
constexpr BulkCipher kAes128Ccm8  {CipherKind::AesCcm,           Aead,   16,  4,  0,  8};
constexpr BulkCipher kAes256Ccm8  {CipherKind::AesCcm,           Aead,   32,  4,  0,  8};
// The whole 12-byte nonce is implicit: it is combined with the record sequence number, and the
// record carries no part of it.
constexpr BulkCipher kChaCha20    {CipherKind::ChaCha20Poly1305, Aead,   32, 12,  0, 16};

// New rows go in by numeric id, whatever their family. The three-byte SSL 2.0 kinds come last,
// since 0x010080 is greater than 0xFEFF. Their low two bytes hold the full key length in bits, so
// 0x020080 has 0x80, or 128, while its cipher entry counts only the 5 secret bytes. The signalling
// values 0x00FF and 0x5600 have no row, because they stand for no cipher.
constexpr SuiteInfo kSuites[] = {
    {0x0000, "TLS_RSA_WITH_NULL_NULL",                        Rsa,        kNull,        kNoMac,  kOldPrf, kBefore13},
    {0x0001, "TLS_RSA_WITH_NULL_MD5",                         Rsa,        kNull,        kMd5,    kOldPrf, kBefore12},
    {0x0002, "TLS_RSA_WITH_NULL_SHA",                         Rsa,        kNull,        kSha1,   kOldPrf, kBefore13},
    {0x0003, "TLS_RSA_EXPORT_WITH_RC4_40_MD5",                Rsa,        kRc4Export40, kMd5,    kOldPrf, kUpToTls10},
    {0x0004, "TLS_RSA_WITH_RC4_128_MD5",                      Rsa,        kRc4,         kMd5,    kOldPrf, kUpToTls11},
    {0x0005, "TLS_RSA_WITH_RC4_128_SHA",                      Rsa,        kRc4,         kSha1,   kOldPrf, kUpToTls12},
    {0x0006, "TLS_RSA_EXPORT_WITH_RC2_CBC_40_MD5",            Rsa,        kRc2Export40, kMd5,    kOldPrf, kUpToTls10},
    {0x0008, "TLS_RSA_EXPORT_WITH_DES40_CBC_SHA",             Rsa,        kDesExport40, kSha1,   kOldPrf, kNever},
    {0x0009, "TLS_RSA_WITH_DES_CBC_SHA",                      Rsa,        kDes,         kSha1,   kOldPrf, kBefore12},
    {0x000A, "TLS_RSA_WITH_3DES_EDE_CBC_SHA",                 Rsa,        kTripleDes,   kSha1,   kOldPrf, kBefore13},
    {0x002F, "TLS_RSA_WITH_AES_128_CBC_SHA",                  Rsa,        kAes128Cbc,   kSha1,   kOldPrf, kBefore13},
    {0x0035, "TLS_RSA_WITH_AES_256_CBC_SHA",                  Rsa,        kAes256Cbc,   kSha1,   kOldPrf, kBefore13},
    {0x003B, "TLS_RSA_WITH_NULL_SHA256",                      Rsa,        kNull,        kSha256, kPrf256, kBoth12},
    {0x003C, "TLS_RSA_WITH_AES_128_CBC_SHA256",               Rsa,        kAes128Cbc,   kSha256, kPrf256, kBoth12},
    {0x003D, "TLS_RSA_WITH_AES_256_CBC_SHA256",               Rsa,        kAes256Cbc,   kSha256, kPrf256, kBoth12},
    {0x0062, "TLS_RSA_EXPORT1024_WITH_DES_CBC_SHA",           Rsa,        kDesExport56, kSha1,   kOldPrf, kUpToTls10},
    {0x0064, "TLS_RSA_EXPORT1024_WITH_RC4_56_SHA",            Rsa,        kRc4Export56, kSha1,   kOldPrf, kUpToTls10},
    {0x0067, "TLS_DHE_RSA_WITH_AES_128_CBC_SHA256",           DheRsa,     kAes128Cbc,   kSha256, kPrf256, kBoth12},
    {0x009C, "TLS_RSA_WITH_AES_128_GCM_SHA256",               Rsa,        kAes128Gcm,   kNoMac,  kPrf256, kBoth12},
    {0x009D, "TLS_RSA_WITH_AES_256_GCM_SHA384",               Rsa,        kAes256Gcm,   kNoMac,  kPrf384, kBoth12},
    {0x009E, "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256",           DheRsa,     kAes128Gcm,   kNoMac,  kPrf256, kBoth12},
    {0x009F, "TLS_DHE_RSA_WITH_AES_256_GCM_SHA384",           DheRsa,     kAes256Gcm,   kNoMac,  kPrf384, kBoth12},
    {0x00A2, "TLS_DHE_DSS_WITH_AES_128_GCM_SHA256",           DheDss,     kAes128Gcm,   kNoMac,  kPrf256, kNever},
    {0x00A3, "TLS_DHE_DSS_WITH_AES_256_GCM_SHA384",           DheDss,     kAes256Gcm,   kNoMac,  kPrf384, kNever},
    {0x00AA, "TLS_DHE_PSK_WITH_AES_128_GCM_SHA256",           DhePsk,     kAes128Gcm,   kNoMac,  kPrf256, kNever},
    {0x00AB, "TLS_DHE_PSK_WITH_AES_256_GCM_SHA384",           DhePsk,     kAes256Gcm,   kNoMac,  kPrf384, kNever},
    {0x00AC, "TLS_RSA_PSK_WITH_AES_128_GCM_SHA256",           RsaPsk,     kAes128Gcm,   kNoMac,  kPrf256, kNever},
    {0x00AD, "TLS_RSA_PSK_WITH_AES_256_GCM_SHA384",           RsaPsk,     kAes256Gcm,   kNoMac,  kPrf384, kNever},
    {0x00B2, "TLS_DHE_PSK_WITH_AES_128_CBC_SHA256",           DhePsk,     kAes128Cbc,   kSha256, kPrf256, kBoth12},
    {0x1301, "TLS_AES_128_GCM_SHA256",                        None,       kAes128Gcm,   kNoMac,  kPrf256, kTls13},
    {0x1302, "TLS_AES_256_GCM_SHA384",                        None,       kAes256Gcm,   kNoMac,  kPrf384, kTls13},
    {0x1303, "TLS_CHACHA20_POLY1305_SHA256",                  None,       kChaCha20,    kNoMac,  kPrf256, kTls13},
    {0x1304, "TLS_AES_128_CCM_SHA256",                        None,       kAes128Ccm,   kNoMac,  kPrf256, kTls13},
    {0x1305, "TLS_AES_128_CCM_8_SHA256",                      None,       kAes128Ccm8,  kNoMac,  kPrf256, kTls13},
    {0xC006, "TLS_ECDHE_ECDSA_WITH_NULL_SHA",                 EcdheEcdsa, kNull,        kSha1,   kPrf256, kBoth12},
    {0xC007, "TLS_ECDHE_ECDSA_WITH_RC4_128_SHA",              EcdheEcdsa, kRc4,         kSha1,   kPrf256, kTls12},
    {0xC008, "TLS_ECDHE_ECDSA_WITH_3DES_EDE_CBC_SHA",         EcdheEcdsa, kTripleDes,   kSha1,   kPrf256, kBoth12},
    {0xC009, "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA",          EcdheEcdsa, kAes128Cbc,   kSha1,   kPrf256, kBoth12},
    {0xC00A, "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA",          EcdheEcdsa, kAes256Cbc,   kSha1,   kPrf256, kBoth12},
    {0xC010, "TLS_ECDHE_RSA_WITH_NULL_SHA",                   EcdheRsa,   kNull,        kSha1,   kPrf256, kBoth12},
    {0xC011, "TLS_ECDHE_RSA_WITH_RC4_128_SHA",                EcdheRsa,   kRc4,         kSha1,   kPrf256, kTls12},
    {0xC012, "TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA",           EcdheRsa,   kTripleDes,   kSha1,   kPrf256, kBoth12},
    {0xC013, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA",            EcdheRsa,   kAes128Cbc,   kSha1,   kPrf256, kBoth12},
    {0xC014, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA",            EcdheRsa,   kAes256Cbc,   kSha1,   kPrf256, kBoth12},
    {0xC023, "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256",       EcdheEcdsa, kAes128Cbc,   kSha256, kPrf256, kBoth12},
    {0xC024, "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA384",       EcdheEcdsa, kAes256Cbc,   kSha384, kPrf384, kBoth12},
    {0xC027, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256",         EcdheRsa,   kAes128Cbc,   kSha256, kPrf256, kBoth12},
    {0xC028, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384",         EcdheRsa,   kAes256Cbc,   kSha384, kPrf384, kBoth12},
    {0xC02B, "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",       EcdheEcdsa, kAes128Gcm,   kNoMac,  kPrf256, kBoth12},
    {0xC02C, "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384",       EcdheEcdsa, kAes256Gcm,   kNoMac,  kPrf384, kBoth12},
    {0xC02F, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256",         EcdheRsa,   kAes128Gcm,   kNoMac,  kPrf256, kBoth12},
    {0xC030, "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384",         EcdheRsa,   kAes256Gcm,   kNoMac,  kPrf384, kBoth12},
    {0xC037, "TLS_ECDHE_PSK_WITH_AES_128_CBC_SHA256",         EcdhePsk,   kAes128Cbc,   kSha256, kPrf256, kBoth12},
    {0xC09C, "TLS_RSA_WITH_AES_128_CCM",                      Rsa,        kAes128Ccm,   kNoMac,  kPrf256, kBoth12},
    {0xC09D, "TLS_RSA_WITH_AES_256_CCM",                      Rsa,        kAes256Ccm,   kNoMac,  kPrf256, kBoth12},
    {0xC09E, "TLS_DHE_RSA_WITH_AES_128_CCM",                  DheRsa,     kAes128Ccm,   kNoMac,  kPrf256, kBoth12},
    {0xC09F, "TLS_DHE_RSA_WITH_AES_256_CCM",                  DheRsa,     kAes256Ccm,   kNoMac,  kPrf256, kBoth12},
    {0xC0A0, "TLS_RSA_WITH_AES_128_CCM_8",                    Rsa,        kAes128Ccm8,  kNoMac,  kPrf256, kBoth12},
    {0xC0A1, "TLS_RSA_WITH_AES_256_CCM_8",                    Rsa,        kAes256Ccm8,  kNoMac,  kPrf256, kBoth12},
    {0xC0A2, "TLS_DHE_RSA_WITH_AES_128_CCM_8",                DheRsa,     kAes128Ccm8,  kNoMac,  kPrf256, kBoth12},
    {0xC0A3, "TLS_DHE_RSA_WITH_AES_256_CCM_8",                DheRsa,     kAes256Ccm8,  kNoMac,  kPrf256, kBoth12},
    {0xC0A4, "TLS_PSK_WITH_AES_128_CCM",                      Psk,        kAes128Ccm,   kNoMac,  kPrf256, kBoth12},
    {0xC0A5, "TLS_PSK_WITH_AES_256_CCM",                      Psk,        kAes256Ccm,   kNoMac,  kPrf256, kBoth12},
    {0xC0A6, "TLS_DHE_PSK_WITH_AES_128_CCM",                  DhePsk,     kAes128Ccm,   kNoMac,  kPrf256, kBoth12},
    {0xC0A7, "TLS_DHE_PSK_WITH_AES_256_CCM",                  DhePsk,     kAes256Ccm,   kNoMac,  kPrf256, kBoth12},
    {0xC0A8, "TLS_PSK_WITH_AES_128_CCM_8",                    Psk,        kAes128Ccm8,  kNoMac,  kPrf256, kBoth12},
    {0xC0A9, "TLS_PSK_WITH_AES_256_CCM_8",                    Psk,        kAes256Ccm8,  kNoMac,  kPrf256, kBoth12},
    {0xC0AA, "TLS_DHE_PSK_WITH_AES_128_CCM_8",                DhePsk,     kAes128Ccm8,  kNoMac,  kPrf256, kBoth12},
    {0xC0AB, "TLS_DHE_PSK_WITH_AES_256_CCM_8",                DhePsk,     kAes256Ccm8,  kNoMac,  kPrf256, kBoth12},
    {0xC0AE, "TLS_ECDHE_ECDSA_WITH_AES_128_CCM_8",            EcdheEcdsa, kAes128Ccm8,  kNoMac,  kPrf256, kBoth12},
    {0xCCA8, "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256",   EcdheRsa,   kChaCha20,    kNoMac,  kPrf256, kBoth12},
    {0xCCA9, "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", EcdheEcdsa, kChaCha20,    kNoMac,  kPrf256, kBoth12},
    {0xD001, "TLS_ECDHE_PSK_WITH_AES_128_GCM_SHA256",         EcdhePsk,   kAes128Gcm,   kNoMac,  kPrf256, kBoth12},
    {0xFEFE, "SSL_RSA_FIPS_WITH_DES_CBC_SHA",                 Rsa,        kDes,         kSha1,   kOldPrf, kSsl3},
    {0xFEFF, "SSL_RSA_FIPS_WITH_3DES_EDE_CBC_SHA",            Rsa,        kTripleDes,   kSha1,   kOldPrf, kSsl3},
    {0x010080, "SSL_CK_RC4_128_WITH_MD5",                     Rsa,        kRc4,         kMd5,    kOldPrf, kSsl2},
    {0x020080, "SSL_CK_RC4_128_EXPORT40_WITH_MD5",            Rsa,        kRc4Export40, kMd5,    kOldPrf, kSsl2},
    {0x030080, "SSL_CK_RC2_128_CBC_WITH_MD5",                 Rsa,        kRc2,         kMd5,    kOldPrf, kSsl2},
    {0x040080, "SSL_CK_RC2_128_CBC_EXPORT40_WITH_MD5",        Rsa,        kRc2Export40, kMd5,    kOldPrf, kSsl2},
    {0x060040, "SSL_CK_DES_64_CBC_WITH_MD5",                  Rsa,        kDes,         kMd5,    kOldPrf, kSsl2},
    {0x0700C0, "SSL_CK_DES_192_EDE3_CBC_WITH_MD5",            Rsa,        kTripleDes,   kMd5,    kOldPrf, kSsl2},
};
// clang-format on

static_assert(std::ranges::is_sorted(kSuites, {}, &SuiteInfo::id));
// `SuiteSet` indexes its bitset without a bounds check, so a row past the capacity would be
// undefined behaviour. Raise `kCapacity` before the table outgrows it.
static_assert(std::size(kSuites) <= SuiteSet::kCapacity);

}  // namespace

// The span covers static storage, so it and pointers to its rows stay valid for the whole run.
// `SuiteSet` needs references to these very rows; a copied `SuiteInfo` would give a meaningless
// bit number.
std::span<const SuiteInfo> suiteTable() {
    return kSuites;
}

// A binary search, which relies on the ascending ids.
const SuiteInfo* findSuite(SuiteId id) {
    const SuiteInfo* row = std::ranges::lower_bound(kSuites, id, {}, &SuiteInfo::id);
    // `lower_bound` gives the first row whose id is not smaller, so both tests are needed. For
    // 0x0007 it stops at the row of 0x0008, and the ids differ. For `kNoSuite` it reaches the end,
    // which must not be dereferenced. Both return null.
    return row != std::end(kSuites) && row->id == id ? row : nullptr;
}

// The rows are not in name order, so this walks them from the front. It compares whole names,
// which keeps `TLS_RSA_WITH_AES_128_CCM` apart from `TLS_RSA_WITH_AES_128_CCM_8`. Case matters,
// and an empty name matches no row.
const SuiteInfo* findSuite(std::string_view name) {
    const SuiteInfo* row = std::ranges::find(kSuites, name, &SuiteInfo::name);
    return row != std::end(kSuites) ? row : nullptr;
}

}  // namespace zel
