#pragma once

#include <optional>

#include "platform/crypto/cipher.h"
#include "record/cipher_spec.h"

namespace zel {

/// The platform's hash for a suite's. `mac` and `hash` must not be `None`.
HashAlgorithm hashOf(MacAlgorithm mac);
HashAlgorithm hashOf(PrfHash hash);

/// A keyed stream or CBC cipher whose state runs on from record to record, as every version from SSL 2.0 on wants it.
/// Nothing for the NULL cipher; throws for an AEAD.
std::optional<Cipher> makeBulkCipher(const ZELKRYCompositeAlgorithmFactory& factory, CipherKind kind,
                                     CipherDirection direction, ByteView key, ByteView iv);

/// Throws unless `kind` is an AEAD.
Aead makeAead(const ZELKRYCompositeAlgorithmFactory& factory, CipherKind kind, size_t tagLength,
              CipherDirection direction, ByteView key);

}  // namespace zel
