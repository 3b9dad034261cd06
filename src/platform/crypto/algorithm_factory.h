#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/base/bytes.h"
#include "platform/crypto/algorithms.h"

namespace zel {

class CryptoAccelerator;
class CryptoLibrary;

/// Says where an environment's cryptography comes from; every algorithm object is made with one.
///
/// The factory is a small value. What stands behind it (a private libcrypto context with all algorithms
/// fetched) is shared and lasts as long as the process, so an object may outlive the factory that made it.
///
/// Throughout this folder failures are `ZELException`s: `PlatformError::AlgorithmUnavailable` for an algorithm that
/// is not available, another crypto code (5720xx) for anything else, bad values from a peer included.
class ZELKRYCompositeAlgorithmFactory {
public:
    enum class Provider {
        Software,  ///< libcrypto's default and legacy providers.
        Fips,      ///< libcrypto's fips provider, and nothing else.
        NCipher,
        Rainbow,
    };

    /// Starts with `Provider::Software`.
    ZELKRYCompositeAlgorithmFactory();

    /// Takes all algorithms from `provider` from now on. Throws `PlatformError::NotSupported`, and changes nothing,
    /// when it is not installed; the two accelerators never are.
    void attachImpl(Provider provider);
    bool isFips() const;

    /// Lets a token do the work that it offers to; null takes that back. Such work may fail with the token's codes.
    void attachImpl(std::shared_ptr<const CryptoAccelerator> accelerator) { accelerator_ = std::move(accelerator); }
    /// A copy that leaves everything to the provider.
    ZELKRYCompositeAlgorithmFactory unaccelerated() const;

    /// When on, a triple-DES key whose three parts are not all different is refused.
    void setTdeaKeyCheck(bool on) { tdeaKeyCheck_ = on; }
    bool tdeaKeyCheck() const { return tdeaKeyCheck_; }

    bool supports(HashAlgorithm hash) const;
    bool supports(Curve curve) const;

    void randomBytes(MutableByteView out) const;
    Bytes randomBytes(size_t count) const;
    SecretBytes randomSecret(size_t count) const;

    /// Runs known-answer tests of the main algorithms.
    bool selfTest() const;

    /// The name of the provider that serves each available digest, cipher and curve.
    std::map<std::string, std::string> getLastImplHandlerMap() const;

    /// For the platform layer only.
    const CryptoLibrary& library() const { return *library_; }
    const CryptoAccelerator* accelerator() const { return accelerator_.get(); }

private:
    const CryptoLibrary* library_;
    std::shared_ptr<const CryptoAccelerator> accelerator_;
    bool tdeaKeyCheck_ = false;
};

/// The software factory, for work that belongs to no environment.
const ZELKRYCompositeAlgorithmFactory& defaultAlgorithmFactory();

}  // namespace zel
