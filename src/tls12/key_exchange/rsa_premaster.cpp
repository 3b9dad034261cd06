/*
 * Makes the client's RSA premaster secret and recovers it on the server, where a random secret is
 * prepared before decrypting and remains if the decrypted one is unfit.
 */
#include "tls12/key_exchange/rsa_premaster.h"

#include "record/rsa_secret.h"

namespace zel {
namespace {

constexpr size_t kPremasterSize = 48;
constexpr size_t kVersionSize = 2;

// Answers with a mask instead of a bool, so that no branch depends on the plaintext; the branch on
// `rule` depends only on settings and protocol.
Mask hasVersion(ByteView premaster, ProtocolVersion clientHelloVersion, PremasterVersionRule rule) {
    const size_t version = readBigEndian(premaster.first(kVersionSize));
    if (rule == PremasterVersionRule::AsInClientHello) return maskIfEqual(version, clientHelloVersion.toWire());
    // 0x0300 and above give all ones, 0x0200 gives zero.
    return ~maskIfLess(version, traitsOf(Protocol::Ssl3).wire.toWire());
}

}  // namespace

SecretBytes makeRsaPremaster(const ZELKRYCompositeAlgorithmFactory& factory, ProtocolVersion clientHelloVersion) {
    SecretBytes premaster = factory.randomSecret(kPremasterSize);
    writeBigEndian(MutableByteView(premaster).first(kVersionSize), clientHelloVersion.toWire());
    return premaster;
}

SecretBytes decryptRsaPremaster(const ZELKRYCompositeAlgorithmFactory& factory, const PrivateKey& key,
                                ByteView ciphertext, ProtocolVersion clientHelloVersion, PremasterVersionRule rule) {
    SecretBytes premaster = makeRsaPremaster(factory, clientHelloVersion);
    decryptRsaSecret(key, ciphertext, premaster,
                     [&](ByteView decrypted) { return hasVersion(decrypted, clientHelloVersion, rule); });
    return premaster;
}

}  // namespace zel
