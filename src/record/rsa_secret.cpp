#include "record/rsa_secret.h"

#include "platform/base/exception.h"
#include "platform/crypto/keys.h"

namespace zel {
namespace {

// An RSAES-PKCS1-v1_5 block is 00 02, at least eight bytes that are not zero, 00, and the message.
constexpr size_t kBlockHeaderSize = 2;
constexpr size_t kMinPaddingLength = 8;
constexpr size_t kSeparatorLength = 1;
constexpr size_t kMinOverhead = kBlockHeaderSize + kMinPaddingLength + kSeparatorLength;

/// Empty if the ciphertext is no number that the key can take, which its sender knows anyway.
SecretBytes decryptBlock(const PrivateKey& key, ByteView ciphertext) {
    if (ciphertext.size() != (key.bits() + 7) / 8) return {};
    try {
        return key.rsaDecryptRaw(ciphertext);
    } catch (const ZELException&) {
        return {};
    }
}

Mask holdsMessage(ByteView block, size_t length) {
    const size_t separator = block.size() - length - kSeparatorLength;
    Mask good = maskIfZero(block[0]) & maskIfEqual(block[1], kRsaEncryptionBlockType) & maskIfZero(block[separator]);
    for (size_t i = kBlockHeaderSize; i < separator; ++i) good &= ~maskIfZero(block[i]);
    return good;
}

}  // namespace

void decryptRsaSecret(const PrivateKey& key, ByteView ciphertext, MutableByteView secret,
                      const std::function<Mask(ByteView)>& accepts) {
    const SecretBytes block = decryptBlock(key, ciphertext);
    if (block.size() < kMinOverhead + secret.size()) return;

    const ByteView message = ByteView(block).last(secret.size());
    Mask good = holdsMessage(block, message.size());
    if (accepts) good &= accepts(message);
    for (size_t i = 0; i < secret.size(); ++i)
        secret[i] = static_cast<uint8_t>(selectByMask(good, message[i], secret[i]));
}

}  // namespace zel
