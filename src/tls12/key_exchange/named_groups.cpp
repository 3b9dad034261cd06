/*
 * Maps named groups to curves and picks the server's ECDHE group by walking a preference list that
 * depends on the suite's hash, leaving out X25519 and X448 where they may not be used.
 */
#include "tls12/key_exchange/named_groups.h"

#include "connection/ssl_handle.h"
#include "environment/context.h"

namespace zel {
namespace {

using enum NamedGroup;

constexpr NamedGroup kSha256Preference[] = {X25519, Secp256r1, X448, Secp384r1, Secp521r1};
// SHA-384 suites put the stronger curves first and keep the 128-bit ones as a last resort.
constexpr NamedGroup kSha384Preference[] = {X448, Secp384r1, Secp521r1, X25519, Secp256r1};

}  // namespace

std::optional<Curve> curveOfGroup(NamedGroup group) {
    switch (group) {
        case Secp256r1: return Curve::Secp256r1;
        case Secp384r1: return Curve::Secp384r1;
        case Secp521r1: return Curve::Secp521r1;
        case X25519: return Curve::X25519;
        case X448: return Curve::X448;
        default: return std::nullopt;
    }
}

bool TLSv12SafeCurvesSupported(const SSLHandle& handle) {
    return handle.settings().d_tls12SafeCurvesEnable &&
           handle.environment().d_yrbFipsModeProcessing != ZEL_YRB_FIPS_MODE_PROCESSING_ON &&
           handle.context.factory().supports(Curve::X25519);
}

bool mayUseSafeCurves(const SSLHandle& handle) {
    return handle.handshake->tls13Fallback || TLSv12SafeCurvesSupported(handle);
}

NamedGroup TLSv12SupportedGroupSelector(const NamedGroups& groups, PrfHash suiteHash, bool safeCurves) {
    // Without a suite hash the client's own order decides, and its first group is taken
    // unexamined.
    if (suiteHash == PrfHash::None && !groups.empty()) return groups[0];
    for (const NamedGroup group : suiteHash == PrfHash::Sha384 ? kSha384Preference : kSha256Preference) {
        if (isSafeCurve(group) && !safeCurves) continue;
        // For SHA-256, a client naming Secp384r1 and X25519 gets X25519, or Secp384r1 if safe
        // curves are off.
        if (groups.empty() || groups.contains(group)) return group;
    }
    throw ZELSSLException(Error::NoCiphers, "no matching named curves");
}

}  // namespace zel
