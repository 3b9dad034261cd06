#pragma once

#include <memory>

#include "common/result.h"
#include "platform/base/bytes.h"

// The SSL 2.0 handshake. Each side runs all that follows the peer's hello within one call, and cannot go on after a
// transport that would block. Success leaves `records` ready for application data.

namespace zel {

struct SSLHandle;
class Ssl2Records;
class ZelSSLSession;

Result V2ServerHandshake(SSLHandle& handle, Ssl2Records& records, ByteView clientHello);

/// Client: the SSL 2.0 session that its hello can offer; null if there is none.
std::unique_ptr<ZelSSLSession> findCachedV2Session(SSLHandle& handle);
/// `challenge` and `offered`, which may be null, are what the client's hello carried.
Result V2ClientHandshake(SSLHandle& handle, Ssl2Records& records, ByteView serverHello, ByteView challenge,
                         const ZelSSLSession* offered);

}  // namespace zel
