#include "tls13/crypto/hkdf.h"

#include "common/exception.h"

namespace zel {
namespace {

constexpr std::string_view kLabelPrefix = "tls13 ";

const DigestValue& hashOfNothing(HashAlgorithm hash) {
    static const DigestValue sha256 = digestData(defaultAlgorithmFactory(), HashAlgorithm::Sha256, {});
    static const DigestValue sha384 = digestData(defaultAlgorithmFactory(), HashAlgorithm::Sha384, {});
    return hash == HashAlgorithm::Sha256 ? sha256 : sha384;
}

/// Without a pre-shared key the early secret is the same in every handshake, and public.
const DigestValue& earlySecretWithoutKey(HashAlgorithm hash) {
    const auto make = [](HashAlgorithm hash) {
        const DigestValue zeros(digestSize(hash));
        return hkdfExtract(defaultAlgorithmFactory(), hash, zeros, zeros);
    };
    static const DigestValue sha256 = make(HashAlgorithm::Sha256);
    static const DigestValue sha384 = make(HashAlgorithm::Sha384);
    return hash == HashAlgorithm::Sha256 ? sha256 : sha384;
}

}  // namespace

tls13CryptoHKDFInstance::tls13CryptoHKDFInstance(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash,
                                                 ByteView secret)
    : hmac_(factory, hash, secret) {}

tls13CryptoHKDFInstance tls13CryptoHKDFInstance::early(const ZELKRYCompositeAlgorithmFactory& factory,
                                                       HashAlgorithm hash, ByteView psk) {
    return {factory, hash, earlySecret(factory, hash, psk)};
}

DigestValue tls13CryptoHKDFInstance::earlySecret(const ZELKRYCompositeAlgorithmFactory& factory, HashAlgorithm hash,
                                                 ByteView psk) {
    if (psk.empty()) return earlySecretWithoutKey(hash);
    return hkdfExtract(factory, hash, DigestValue(digestSize(hash)), psk);
}

void tls13CryptoHKDFInstance::advance(ByteView keyMaterial) {
    hmac_.setKey(deriveSecret("derived"));
    extract(keyMaterial);
}

// The current key serves as the salt.
void tls13CryptoHKDFInstance::extract(ByteView keyMaterial) {
    const DigestValue zeros(hmac_.size());
    hmac_.setKey(hmac_.compute({keyMaterial.empty() ? zeros.view() : keyMaterial}));
}

DigestValue tls13CryptoHKDFInstance::expandLabel(std::string_view label, ByteView context, size_t length) {
    if (length > hmac_.size()) throw ZELSSLException(Error::Internal, "");
    const uint8_t lengths[] = {0, static_cast<uint8_t>(length),
                               static_cast<uint8_t>(kLabelPrefix.size() + label.size())};
    const uint8_t contextLength[] = {static_cast<uint8_t>(context.size())};
    const uint8_t firstBlock[] = {1};
    const DigestValue block =
        hmac_.compute({lengths, asBytes(kLabelPrefix), asBytes(label), contextLength, context, firstBlock});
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
