/*
 * Looks up a TLS 1.3 suite by its code in one constant table; decoding uses the same lookup and
 * throws where it finds nothing. Results point into static storage, so they may be kept.
 */
#include "tls13/crypto/cipher_suite.h"

#include "common/exception.h"
#include "connection/usage_counter.h"

namespace zel {
namespace {

constexpr RecordLimits kGcmLimits{kAesGcmRecordLimit - 32768, kAesGcmRecordLimit - 16384, kAesGcmRecordLimit};
// Exhaustion is the largest 64-bit value, so `nextNonce` throws before the record count can wrap
// and repeat a nonce.
constexpr RecordLimits kDefaultLimits{0xFFFFFFFF'07FF7FFF, 0xFFFFFFFF'7FFFBFFF, 0xFFFFFFFF'FFFFFFFF};

constexpr tls13CipherSuite kSuites[] = {
    {0x1301, AeadAlgorithm::AesGcm, 16, HashAlgorithm::Sha256, kGcmLimits},
    {0x1302, AeadAlgorithm::AesGcm, 32, HashAlgorithm::Sha384, kGcmLimits},
    {0x1303, AeadAlgorithm::ChaCha20Poly1305, 32, HashAlgorithm::Sha256, kDefaultLimits},
    {0x1304, AeadAlgorithm::AesCcm, 16, HashAlgorithm::Sha256, kDefaultLimits},
    {0x1305, AeadAlgorithm::AesCcm8, 16, HashAlgorithm::Sha256, kDefaultLimits},
};

}  // namespace

const tls13CipherSuite* tls13CipherSuite::find(uint32_t code) {
    // The comparison is made in 32 bits, so 0x11301 finds nothing rather than passing for 0x1301.
    for (const tls13CipherSuite& suite : kSuites) {
        if (suite.code == code) return &suite;
    }
    return nullptr;
}

const tls13CipherSuite& tls13CipherSuite::decode(uint32_t code) {
    const tls13CipherSuite* suite = find(code);
    if (!suite) throw ZELSSLException(Error::InvalidState, "Selected cipher suite is not a TLSV13 cipher suite");
    return *suite;
}

}  // namespace zel
