#include "tls12/key_exchange/rsa_premaster.h"

#include "common/constant_time.h"
#include "platform/base/exception.h"

namespace zel {
namespace {

constexpr size_t kPremasterSize = 48;
constexpr size_t kVersionSize = 2;

// An RSAES-PKCS1-v1_5 block is 00 02, at least eight bytes that are not zero, 00, and the message.
constexpr uint8_t kEncryptionBlockType = 2;
constexpr size_t kBlockHeaderSize = 2;
constexpr size_t kMinBlockSize = kBlockHeaderSize + 8 + 1 + kPremasterSize;

/// Empty if the ciphertext is no number that the key can take, which its sender knows anyway.
SecretBytes decryptBlock(const PrivateKey& key, ByteView ciphertext) {
    if (ciphertext.size() != (key.bits() + 7) / 8) return {};
    try {
        return key.rsaDecryptRaw(ciphertext);
    } catch (const ZELException&) {
        return {};
    }
}

Mask holdsPremaster(ByteView block) {
    const size_t separator = block.size() - kPremasterSize - 1;
    Mask good = maskIfZero(block[0]) & maskIfEqual(block[1], kEncryptionBlockType) & maskIfZero(block[separator]);
    for (size_t i = kBlockHeaderSize; i < separator; ++i) good &= ~maskIfZero(block[i]);
    return good;
}

Mask hasVersion(ByteView premaster, ProtocolVersion clientHelloVersion, PremasterVersionRule rule) {
    const size_t version = readBigEndian(premaster.first(kVersionSize));
    if (rule == PremasterVersionRule::AsInClientHello) return maskIfEqual(version, clientHelloVersion.toWire());
    return ~maskIfLess(version, traitsOf(Protocol::Ssl3).wire.toWire());
}

}  // namespace

SecretBytes makeRsaPremaster(const AlgorithmFactory& factory, ProtocolVersion clientHelloVersion) {
    SecretBytes premaster = factory.randomSecret(kPremasterSize);
    writeBigEndian(MutableByteView(premaster).first(kVersionSize), clientHelloVersion.toWire());
    return premaster;
}

SecretBytes decryptRsaPremaster(const AlgorithmFactory& factory, const PrivateKey& key, ByteView ciphertext,
                                ProtocolVersion clientHelloVersion, PremasterVersionRule rule) {
    SecretBytes premaster = makeRsaPremaster(factory, clientHelloVersion);
    const SecretBytes block = decryptBlock(key, ciphertext);
    if (block.size() < kMinBlockSize) return premaster;

    const ByteView decrypted = ByteView(block).last(kPremasterSize);
    const Mask good = holdsPremaster(block) & hasVersion(decrypted, clientHelloVersion, rule);
    for (size_t i = 0; i < kPremasterSize; ++i) {
        premaster[i] = static_cast<uint8_t>(selectByMask(good, decrypted[i], premaster[i]));
    }
    return premaster;
}

}  // namespace zel
