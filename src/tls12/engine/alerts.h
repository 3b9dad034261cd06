#pragma once

#include "connection/ssl_handle.h"

// What alerts mean up to TLS 1.2, whatever transport carries them.

namespace zel {

void traceAlert(AlertLevel level, Alert description);

/// Acts on a received alert other than close_notify. Success for a warning; for a fatal one, the code that ends the
/// connection.
Result takeAlert(SSLHandle& handle, AlertLevel level, Alert description);

}  // namespace zel
