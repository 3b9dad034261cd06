#pragma once

#include "tls12/keys/key_derivation.h"

// The keys of the handshake that a connection is running.

namespace zel {

struct SSLHandle;

/// For the handshake's version, suite and randoms, to which it refers.
KeyDerivation keyDerivationOf(const SSLHandle& handle);

/// Gives the session its master secret. The transcript must end with ClientKeyExchange.
void MakeMasterSecret(SSLHandle& handle, ByteView preMasterSecret);

/// Derives the handshake's key block from the session's master secret.
Result MakeReadWriteKeys(SSLHandle& handle);

/// The protection that each direction takes into use at its ChangeCipherSpec.
RecordProtection pendingWriteProtection(const SSLHandle& handle);
RecordProtection pendingReadProtection(const SSLHandle& handle);

}  // namespace zel
