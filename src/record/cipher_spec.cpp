/*
 * Turns a suite's table entry into the parameters that hold under one protocol version, or gives
 * nothing where the two don't go together.
 */
#include "record/cipher_spec.h"

#include "record/algorithms.h"

namespace zel {
namespace {

// None is answered here because hashOf throws for it; the length is then 0.
size_t macLength(MacAlgorithm mac) {
    return mac == MacAlgorithm::None ? 0 : digestSize(hashOf(mac));
}

}  // namespace

std::optional<SSLCipherSpec> DecodeCipherSuite(SuiteId id, const VersionTraits& version) {
    const SuiteInfo* suite = findSuite(id);
    if (!suite || suite->isV2CipherKind() || suite->allowed.has(Protocol::Tls13)) return std::nullopt;

    // Being allowed in SSL 3.0 and nowhere else is what marks these suites, and the same flag
    // later sets useTlsPrf.
    const bool isSsl3Fips = suite->allowed == ProtocolMask::of(Protocol::Ssl3);
    const bool atTls12 = version.atLeast(Protocol::Tls12);
    if (isSsl3Fips && version.level != Protocol::Ssl3) return std::nullopt;
    // From TLS 1.2 on, a suite without a hash gets SHA-256 as prfHash, while helloHashAlgorithm
    // stays None.
    if (suite->hash != PrfHash::None && !atTls12) return std::nullopt;

    return SSLCipherSpec{
        .keyExchange = suite->keyExchange,
        .cipherAlgorithm = suite->cipher.algorithm,
        .cipherType = suite->cipher.type,
        .macAlgorithm = suite->mac,
        .exportKind = suite->cipher.exportKind,
        .prfHash = atTls12 && suite->hash == PrfHash::None ? PrfHash::Sha256 : suite->hash,
        .helloHashAlgorithm = suite->hash,
        .useTlsPrf = isSsl3Fips,
        .Hash_Size = macLength(suite->mac),
        .keySize = suite->cipher.keySize,
        .ivSize = suite->cipher.ivSize,
        .blockSize = suite->cipher.blockSize,
        .tagLength = suite->cipher.tagLength,
    };
}

}  // namespace zel
