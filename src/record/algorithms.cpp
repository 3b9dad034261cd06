/*
 * Maps the suite table's cipher kinds, MACs and PRF hashes to the platform's algorithms, and
 * builds keyed ciphers from them. The two factories go through separate mappings, each of which
 * throws for a kind outside its own group, so an AEAD kind cannot become a bulk cipher or the
 * reverse. No state is kept between calls.
 */
#include "record/algorithms.h"

#include "platform/base/exception.h"

namespace zel {
namespace {

constexpr size_t kShortCcmTagLength = 8;

CipherAlgorithm cipherOf(CipherKind kind) {
    switch (kind) {
        case CipherKind::Rc4: return CipherAlgorithm::Rc4;
        case CipherKind::Rc2: return CipherAlgorithm::Rc2Cbc;
        case CipherKind::Des: return CipherAlgorithm::DesCbc;
        case CipherKind::TripleDes: return CipherAlgorithm::TripleDesCbc;
        case CipherKind::AesCbc: return CipherAlgorithm::AesCbc;
        default: throw ZELException(PlatformError::AlgorithmUnavailable, "");
    }
}

AeadAlgorithm aeadOf(CipherKind kind, size_t tagLength) {
    switch (kind) {
        case CipherKind::AesGcm: return AeadAlgorithm::AesGcm;
        case CipherKind::AesCcm:
            // Both forms of CCM share one kind, so the tag length alone tells them apart: 8 gives
            // AesCcm8, and another length, such as 16, gives AesCcm.
            return tagLength == kShortCcmTagLength ? AeadAlgorithm::AesCcm8 : AeadAlgorithm::AesCcm;
        case CipherKind::ChaCha20Poly1305: return AeadAlgorithm::ChaCha20Poly1305;
        default: throw ZELException(PlatformError::AlgorithmUnavailable, "");
    }
}

}  // namespace

HashAlgorithm hashOf(MacAlgorithm mac) {
    switch (mac) {
        case MacAlgorithm::Md5: return HashAlgorithm::Md5;
        case MacAlgorithm::Sha1: return HashAlgorithm::Sha1;
        case MacAlgorithm::Sha256: return HashAlgorithm::Sha256;
        case MacAlgorithm::Sha384: return HashAlgorithm::Sha384;
        // Leaves the switch for the throw below, since there is no hash to name.
        case MacAlgorithm::None: break;
    }
    throw ZELException(PlatformError::InvalidParameter, "type");
}

HashAlgorithm hashOf(PrfHash hash) {
    if (hash == PrfHash::None) throw ZELException(PlatformError::Internal, "No matching hash alg");
    // Whatever is neither None nor Sha384 comes out as SHA-256.
    return hash == PrfHash::Sha384 ? HashAlgorithm::Sha384 : HashAlgorithm::Sha256;
}

std::optional<Cipher> makeBulkCipher(const ZELKRYCompositeAlgorithmFactory& factory, CipherKind kind,
                                     CipherDirection direction, ByteView key, ByteView iv) {
    // Must come before cipherOf, which has no case for Null and would throw.
    if (kind == CipherKind::Null) return std::nullopt;
    return Cipher(factory, cipherOf(kind), direction, key, iv);
}

Aead makeAead(const ZELKRYCompositeAlgorithmFactory& factory, CipherKind kind, size_t tagLength,
              CipherDirection direction, ByteView key) {
    return Aead(factory, aeadOf(kind, tagLength), direction, key);
}

}  // namespace zel
