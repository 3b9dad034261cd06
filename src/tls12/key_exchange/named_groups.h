#pragma once

#include <optional>

#include "negotiation/group_lists.h"
#include "negotiation/suite_table.h"
#include "platform/crypto/algorithms.h"

namespace zel {

struct SSLHandle;

/// Nothing for a group that ECDHE cannot use.
std::optional<Curve> curveOfGroup(NamedGroup group);

constexpr bool isSafeCurve(NamedGroup group) {
    return group == NamedGroup::X25519 || group == NamedGroup::X448;
}

/// The socket enables X25519 and X448 for TLS 1.2, and its provider has them.
bool TLSv12SafeCurvesSupported(const SSLHandle& handle);
/// The same, or the handshake began as TLS 1.3, which always has them.
bool mayUseSafeCurves(const SSLHandle& handle);

/// The server's ECDHE group: the one of the client's `groups` that best suits the strength of the suite's hash. A
/// client that named none gets the best. Throws `Error::NoCiphers` if none will do.
NamedGroup TLSv12SupportedGroupSelector(const NamedGroups& groups, PrfHash suiteHash, bool safeCurves);

}  // namespace zel
