#pragma once

#include <functional>

#include "common/constant_time.h"

namespace zel {

class PrivateKey;

/// Opens an RSAES-PKCS1-v1_5 ciphertext from the peer without becoming an oracle (RFC 5246, section 7.4.7.1). `secret`
/// comes filled with random bytes, and is overwritten only by a well-padded message of its length that `accepts`, if
/// given, lets pass. Neither the caller nor the clock can tell which happened.
void decryptRsaSecret(const PrivateKey& key, ByteView ciphertext, MutableByteView secret,
                      const std::function<Mask(ByteView)>& accepts = {});

}  // namespace zel
