#pragma once

#include <optional>

#include "platform/base/bytes.h"
#include "platform/crypto/digest.h"

namespace zel {

/// Authenticated encryption of small secrets that leave the library. The key depends on nothing but the
/// constructor's input, so one process can open what another sealed. Any number of threads may use one at once.
class ZELMemoryEncryptor {
public:
    explicit ZELMemoryEncryptor(ByteView keyMaterial,
                                const ZELKRYCompositeAlgorithmFactory& factory = defaultAlgorithmFactory());

    Bytes encrypt(ByteView plaintext) const;
    /// Nothing when the input was changed, cut or made under another key.
    std::optional<SecretBytes> decrypt(ByteView sealed) const;

private:
    ZELKRYCompositeAlgorithmFactory factory_;
    DigestValue key_;
};

}  // namespace zel
