/*
 * Runs HKDF on a single HMAC object whose key is the current secret. Expanding a label leaves that
 * key alone, so several values can be derived from one secret, while extracting, advancing and
 * computing a Finished value replace it. The order of calls therefore decides what is derived, and
 * a result needed from the old secret must be taken before the key moves on.
 */
#include "tls13/crypto/hkdf.h"

#include <algorithm>
#include <array>

#include "common/exception.h"

namespace zel {
namespace {

constexpr std::string_view kLabelPrefix = "tls13 ";
/// The longest label or context that a one-byte length allows.
constexpr size_t kMaxVectorLength = 255;

const DigestValue& hashOfNothing(HashAlgorithm hash) {
    static const DigestValue sha256 = digestData(defaultAlgorithmFactory(), HashAlgorithm::Sha256, {});
    static const DigestValue sha384 = digestData(defaultAlgorithmFactory(), HashAlgorithm::Sha384, {});
    return hash == HashAlgorithm::Sha256 ? sha256 : sha384;
}

}  // namespace

tls13CryptoHKDFInstance::tls13CryptoHKDFInstance(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash,
                                                 ByteView secret)
    : hmac_(factory, hash, secret) {}

// Public, and so made once for every environment.
const DigestValue& tls13CryptoHKDFInstance::derivedWithoutKey(HashAlgorithm hash) {
    const auto make = [](HashAlgorithm hash) {
        // Without a pre-shared key, zeros of the hash's length stand for both the salt and the key
        // material.
        const DigestValue zeros(digestSize(hash));
        tls13CryptoHKDFInstance early(defaultAlgorithmFactory(), hash,
                                      hkdfExtract(defaultAlgorithmFactory(), hash, zeros, zeros));
        return early.deriveSecret("derived");
    };
    static const DigestValue sha256 = make(HashAlgorithm::Sha256);
    static const DigestValue sha384 = make(HashAlgorithm::Sha384);
    return hash == HashAlgorithm::Sha256 ? sha256 : sha384;
}

DigestValue tls13CryptoHKDFInstance::extractWithoutSalt(ByteView keyMaterial) {
    hmac_.setKey(DigestValue(hmac_.size()));
    const DigestValue secret = hmac_.compute({keyMaterial});
    hmac_.setKey(secret);
    return secret;
}

void tls13CryptoHKDFInstance::advance(ByteView keyMaterial) {
    // The argument is evaluated first, under the old key; its result becomes the salt that
    // `extract` finds in the HMAC.
    hmac_.setKey(deriveSecret("derived"));
    extract(keyMaterial);
}

// The current key serves as the salt.
void tls13CryptoHKDFInstance::extract(ByteView keyMaterial) {
    const DigestValue zeros(hmac_.size());
    hmac_.setKey(hmac_.compute({keyMaterial.empty() ? zeros.view() : keyMaterial}));
}

DigestValue tls13CryptoHKDFInstance::expandLabel(std::string_view label, ByteView context, size_t length) {
    const size_t labelLength = kLabelPrefix.size() + label.size();
    // Only one HMAC block is produced, so a longer output is refused. The cap also keeps the
    // length within one byte, which is why its high byte can be written as 0 below.
    if (length > hmac_.size() || labelLength > kMaxVectorLength || context.size() > kMaxVectorLength) {
        throw ZELSSLException(Error::Internal, "");
    }
    // The HkdfLabel, and HKDF-Expand's counter of its one block, hashed in one piece.
    std::array<uint8_t, 2 + 1 + kMaxVectorLength + 1 + kMaxVectorLength + 1> info;
    // For the label "key", length 16 and no context, the bytes are 0, 16, 9, "tls13 key", 0, 1: 14
    // in all.
    uint8_t* out = info.data();
    *out++ = 0;
    *out++ = static_cast<uint8_t>(length);
    *out++ = static_cast<uint8_t>(labelLength);
    out = copyBytes(asBytes(kLabelPrefix), out);
    out = copyBytes(asBytes(label), out);
    *out++ = static_cast<uint8_t>(context.size());
    out = copyBytes(context, out);
    *out++ = 1;
    const DigestValue block = hmac_.compute({ByteView(info.data(), out)});
    return DigestValue(block.view().first(length));
}

DigestValue tls13CryptoHKDFInstance::deriveSecret(std::string_view label) {
    return expandLabel(label, hashOfNothing(hmac_.algorithm()));
}

DigestValue tls13CryptoHKDFInstance::finishedMac(ByteView transcriptHash) {
    hmac_.setKey(expandLabel("finished"));
    return hmac_.compute({transcriptHash});
}

}  // namespace zel
