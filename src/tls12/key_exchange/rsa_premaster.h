#pragma once

#include "common/protocol.h"
#include "platform/crypto/keys.h"

namespace zel {

/// The version that the ClientHello offered, and 46 random bytes (RFC 5246, section 7.4.7.1).
SecretBytes makeRsaPremaster(const ZELKRYCompositeAlgorithmFactory& factory, ProtocolVersion clientHelloVersion);

/// Which version a decrypted premaster secret must start with.
enum class PremasterVersionRule { Ssl3OrLater, AsInClientHello };

/// The client's premaster secret, or a random one if there is anything wrong with it, so that the handshake fails only
/// at Finished. Nothing that can be observed depends on the plaintext: no branch, no exception and no trace.
SecretBytes decryptRsaPremaster(const ZELKRYCompositeAlgorithmFactory& factory, const PrivateKey& key,
                                ByteView ciphertext, ProtocolVersion clientHelloVersion, PremasterVersionRule rule);

}  // namespace zel
