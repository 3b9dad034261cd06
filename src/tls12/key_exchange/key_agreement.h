#pragma once

// What the two key-exchange messages share.

#include "negotiation/suite_table.h"
#include "platform/crypto/key_agreement.h"

namespace zel {

constexpr bool usesRsaTransport(KeyExchange kind) {
    return kind == KeyExchange::Rsa || kind == KeyExchange::RsaPsk;
}

constexpr bool usesEcdhe(KeyExchange kind) {
    return kind == KeyExchange::EcdheRsa || kind == KeyExchange::EcdheEcdsa || kind == KeyExchange::EcdhePsk;
}

constexpr bool usesDhe(KeyExchange kind) {
    return kind == KeyExchange::DheRsa || kind == KeyExchange::DheDss || kind == KeyExchange::DhePsk;
}

/// ECDHE_PSK carries neither hint nor identity here, unlike RFC 5489.
constexpr bool carriesPskLabel(KeyExchange kind) {
    return kind == KeyExchange::Psk || kind == KeyExchange::DhePsk;
}

/// Throws for a prime so long that working with it would be a denial of service.
std::unique_ptr<EphemeralKey> generateDhKey(const ZELKRYCompositeAlgorithmFactory& factory, const DhParameters& group);
std::unique_ptr<EphemeralKey> generateEcdhKey(const ZELKRYCompositeAlgorithmFactory& factory, NamedGroup group);

/// The shared secret, without leading zeros for DHE (RFC 5246, section 8.1.2). Throws for an unsafe `peerValue`.
SecretBytes agreeOnSecret(KeyExchange kind, const EphemeralKey& ownKey, ByteView peerValue);

}  // namespace zel
