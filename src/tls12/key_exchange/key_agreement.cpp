/*
 * Makes the ephemeral keys for DHE and ECDHE and turns a key and the peer's value into the shared
 * secret, refusing oversized primes and unavailable curves before any key is generated.
 */
#include "tls12/key_exchange/key_agreement.h"

#include "common/exception.h"
#include "common/trace.h"
#include "tls12/key_exchange/named_groups.h"

namespace zel {
namespace {

constexpr unsigned kMaxDhBits = 8192;

}  // namespace

std::unique_ptr<EphemeralKey> generateDhKey(const ZELKRYCompositeAlgorithmFactory& factory, const DhParameters& group) {
    // A prime of exactly 8192 bits still passes.
    if (group.bits() > kMaxDhBits) {
        ZEL_TRACE_ERROR("DH key size too large");
        throw ZELSSLException(Error::CoreBadMessage, "");
    }
    return EphemeralKey::generate(factory, group);
}

std::unique_ptr<EphemeralKey> generateEcdhKey(const ZELKRYCompositeAlgorithmFactory& factory, NamedGroup group) {
    const std::optional<Curve> curve = curveOfGroup(group);
    if (!curve || !factory.supports(*curve)) {
        ZEL_TRACE(kTraceMessages, "If safe curves was enabled the NONFIPS is unavailable");
        ZEL_TRACE_ERROR("unable create alg.");
        throw ZELException(PlatformError::Internal, "no such curve");
    }
    return EphemeralKey::generate(factory, *curve);
}

SecretBytes agreeOnSecret(KeyExchange kind, const EphemeralKey& ownKey, ByteView peerValue) {
    SecretBytes secret = ownKey.agree(peerValue);
    if (usesDhe(kind)) {
        // 00 00 5A 01 becomes 5A 01. Both sides must strip alike, or their master secrets differ.
        // An ECDHE secret keeps its full length, zeros included.
        secret.erase(secret.begin(), std::ranges::find_if(secret, [](uint8_t byte) { return byte != 0; }));
    }
    return secret;
}

}  // namespace zel
