#pragma once

#include "platform/crypto/accelerator.h"
#include "platform/pkcs11/slot.h"

// Digests, ciphers and ephemeral keys on a token. For the platform layer only.
namespace zel::pkcs11 {

/// One mechanism of one token, behind the functions that a libcrypto provider would have for it. The contexts that
/// those make keep it alive.
struct TokenAlgorithm : std::enable_shared_from_this<TokenAlgorithm> {
    TokenAlgorithm(std::shared_ptr<Slot> slot, CK_MECHANISM_TYPE mechanism);

    const std::shared_ptr<Slot> slot;
    const CK_MECHANISM_TYPE mechanism;
    DigestFunctions asDigest{};
    CipherFunctions asCipher{};
};

/// Null for a curve that tokens are not asked for.
std::unique_ptr<EphemeralKey> generateOnToken(std::shared_ptr<Slot> slot,
                                              const ZELKRYCompositeAlgorithmFactory& factory, Curve curve);

}  // namespace zel::pkcs11
