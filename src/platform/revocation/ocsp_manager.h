#pragma once

#include "platform/revocation/ocsp.h"

namespace zel {

/// Asks OCSP responders, for all sockets of an environment at once.
class ZELOCSPManager {
public:
    /// Obtains a response to staple, and waits for it. The peer's `extensions` (an Extensions list, or empty) go to the
    /// responder as they are. `response` is set only with `Ok`, which means that it was checked and says "good".
    /// `RevocationStatusUndetermined` when no responder could tell. Failures are returned, not thrown.
    ValidationStatus validateNotRevoked(const Certificate& certificate, const Certificate& issuer, Bytes& response,
                                        ByteView extensions) const;
};

}  // namespace zel
