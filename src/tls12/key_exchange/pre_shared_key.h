#pragma once

// Pre-shared keys (RFC 4279, RFC 5489). The environment has one key, and its label serves as hint and as identity.

#include "common/result.h"
#include "wire/data.h"

namespace zel {

struct SSLHandle;

/// Appends the identity hint, or the identity.
void writePskLabel(const SSLHandle& handle, Bytes& body);
/// Reads the peer's. One that differs from the label is only traced: Finished will tell whether the keys agree.
void readPskLabel(const SSLHandle& handle, zelsslData& in);

/// Turns what the key agreement gave (nothing for plain PSK) into the premaster secret. Fails without a key.
Result addPreSharedKey(const SSLHandle& handle, SecretBytes& secret);

}  // namespace zel
