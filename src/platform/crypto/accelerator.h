#pragma once

#include "platform/crypto/crypto_library.h"
#include "platform/crypto/key_agreement.h"

// For the platform layer only.
namespace zel {

/// A device that takes over some of a factory's work. Null, or false, leaves that work to the software. What is made
/// through an accelerator keeps it alive.
class CryptoAccelerator {
public:
    virtual ~CryptoAccelerator() = default;

    virtual const DigestFunctions* functions(HashAlgorithm hash) const = 0;
    virtual const CipherFunctions* functions(CipherAlgorithm algorithm) const = 0;
    virtual const CipherFunctions* functions(AeadAlgorithm algorithm) const = 0;
    virtual bool randomBytes(MutableByteView out) const = 0;
    virtual std::unique_ptr<EphemeralKey> generate(const ZELKRYCompositeAlgorithmFactory& factory,
                                                   Curve curve) const = 0;
};

/// The accelerator's functions for an algorithm, if there are any. What the software refuses stays refused.
template <class Algorithm, class Functions>
const Functions& accelerated(const ZELKRYCompositeAlgorithmFactory& factory, Algorithm algorithm,
                             const Functions& software) {
    const Functions* offered = factory.accelerator() ? factory.accelerator()->functions(algorithm) : nullptr;
    return offered ? *offered : software;
}

}  // namespace zel
