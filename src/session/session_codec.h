#pragma once

#include <optional>

#include "session/session.h"

namespace zel {

/// The DER form in which a session leaves the process, in a ticket or through the cache callbacks. It holds the
/// master secret in the clear, and neither `ticket` nor `isNew`.
SecretBytes encodeSession(const ZelSSLSession& session);

/// Nothing unless `der` is exactly one well-formed record. The session comes back with `isNew` set.
std::optional<ZelSSLSession> decodeSession(ByteView der);

}  // namespace zel
