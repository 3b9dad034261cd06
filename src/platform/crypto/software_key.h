#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "platform/crypto/keys.h"
#include "platform/crypto/libcrypto.h"

// For the platform layer only.
namespace zel {

/// A libcrypto key with the contexts that were prepared for it. Preparing one fetches algorithms under global
/// locks, so each is kept for the next operation of its kind.
class SoftwareKey {
public:
    enum class Operation : uint8_t { Sign, Verify, Encrypt, Decrypt, Recover };

    struct Purpose {
        Operation operation;
        int rsaPadding = 0;          ///< 0 for a key that is not RSA.
        const char* hash = nullptr;  ///< From `hashName`, so that equal names are equal pointers.

        bool operator==(const Purpose&) const = default;
    };

    SoftwareKey(const ZELKRYCompositeAlgorithmFactory& factory, OwnedKey key);

    const ZELKRYCompositeAlgorithmFactory& factory() const { return factory_; }
    EVP_PKEY* get() const { return key_.get(); }
    KeyType type() const { return type_; }
    unsigned bits() const { return bits_; }
    std::optional<Curve> curve() const { return curve_; }

    /// Nothing when the method does not fit the key or the digest.
    std::optional<Purpose> signaturePurpose(Operation operation, SignatureMethod method, ByteView digest) const;
    bool verify(const Purpose& purpose, ByteView digest, ByteView signature) const;

    /// Any operation but `Verify`. Throws when it fails.
    template <typename Buffer>
    Buffer run(const Purpose& purpose, ByteView input) const {
        Buffer output(outputSize_);
        output.resize(run(purpose, input, output));
        return output;
    }

private:
    size_t run(const Purpose& purpose, ByteView input, MutableByteView output) const;
    /// Null when the key does not allow the purpose.
    OwnedKeyContext takeContext(const Purpose& purpose) const;
    void keepContext(const Purpose& purpose, OwnedKeyContext context) const;

    ZELKRYCompositeAlgorithmFactory factory_;
    OwnedKey key_;
    KeyType type_;
    std::optional<Curve> curve_;
    unsigned bits_;
    size_t outputSize_;

    mutable std::mutex mutex_;
    mutable std::vector<std::pair<Purpose, OwnedKeyContext>> idleContexts_;
};

}  // namespace zel
