/*
 * Shares out cryptographic work among the usable tokens, first come, first served. The factory
 * function at the end walks the tokens in the order given and lets each claim the mechanisms it
 * lists, the random source and the key source. The lookups that follow only read those claims, and
 * answer null or false where no token made one. The claims must therefore be complete before the
 * object is handed out, which it is as a pointer to const.
 */
#include "platform/pkcs11/token_algorithms.h"
#include "platform/pkcs11/token_key.h"

namespace zel {
namespace {

using namespace pkcs11;

constexpr CK_MECHANISM_TYPE kDigests[] = {CKM_MD5, CKM_SHA_1, CKM_SHA224, CKM_SHA256, CKM_SHA384, CKM_SHA512};
constexpr CK_MECHANISM_TYPE kCiphers[] = {CKM_AES_CBC, CKM_DES3_CBC, CKM_AES_GCM};

class TokenAccelerator final : public CryptoAccelerator {
public:
    /// Gives the token the work that it can do and no earlier one has taken.
    void add(const std::shared_ptr<Slot>& slot, AcceleratorMode mode) {
        const std::vector<CK_MECHANISM_TYPE> listed = slot->mechanisms();
        const auto offers = [&](CK_MECHANISM_TYPE mechanism) { return std::ranges::count(listed, mechanism) != 0; };
        const auto take = [&](std::span<const CK_MECHANISM_TYPE> mechanisms) {
            for (const CK_MECHANISM_TYPE mechanism : mechanisms) {
                // emplace leaves an existing entry alone, so a mechanism stays with the first
                // token that lists it.
                if (offers(mechanism))
                    algorithms_.emplace(mechanism, std::make_shared<TokenAlgorithm>(slot, mechanism));
            }
        };
        if (mode.digest) take(kDigests);
        if (mode.symmetricCipher) take(kCiphers);
        if (mode.randomData && !randomSource_ && slot->tokenInfo().flags & CKF_RNG) randomSource_ = slot;
        // One token must offer both steps, because the second uses the private half that the first
        // makes, and that half stays on the token.
        if (mode.publicKeyGeneration && !keySource_ && offers(CKM_EC_KEY_PAIR_GEN) && offers(CKM_ECDH1_DERIVE)) {
            keySource_ = slot;
        }
    }

    const DigestFunctions* functions(HashAlgorithm hash) const override {
        return find(mechanismsOf(hash).digest, &TokenAlgorithm::asDigest);
    }

    const CipherFunctions* functions(CipherAlgorithm algorithm) const override {
        if (algorithm == CipherAlgorithm::TripleDesCbc) return find(CKM_DES3_CBC, &TokenAlgorithm::asCipher);
        return algorithm == CipherAlgorithm::AesCbc ? find(CKM_AES_CBC, &TokenAlgorithm::asCipher) : nullptr;
    }

    const CipherFunctions* functions(AeadAlgorithm algorithm) const override {
        return algorithm == AeadAlgorithm::AesGcm ? find(CKM_AES_GCM, &TokenAlgorithm::asCipher) : nullptr;
    }

    bool randomBytes(MutableByteView out) const override {
        // An empty request is answered with false too, before a session is opened.
        if (!randomSource_ || out.empty()) return false;
        Session(*randomSource_).run("C_GenerateRandom", &Api::C_GenerateRandom, out.data(), out.size());
        return true;
    }

    std::unique_ptr<EphemeralKey> generate(const ZELKRYCompositeAlgorithmFactory& factory, Curve curve) const override {
        return keySource_ ? generateOnToken(keySource_, factory, curve) : nullptr;
    }

private:
    template <class Functions>
    const Functions* find(CK_MECHANISM_TYPE mechanism, Functions TokenAlgorithm::*functions) const {
        const auto found = algorithms_.find(mechanism);
        // Points into the TokenAlgorithm that the map owns. Entries are never removed, so the
        // pointer is good for as long as this accelerator lives.
        return found == algorithms_.end() ? nullptr : &(*found->second.*functions);
    }

    std::map<CK_MECHANISM_TYPE, std::shared_ptr<TokenAlgorithm>> algorithms_;
    std::shared_ptr<Slot> randomSource_;
    std::shared_ptr<Slot> keySource_;
};

}  // namespace

std::shared_ptr<const CryptoAccelerator> Token::accelerator(std::span<const Token> tokens, AcceleratorMode mode) {
    // Null means that nothing was asked for. If no token can help, the result is an accelerator
    // without claims instead.
    if (!mode.symmetricCipher && !mode.digest && !mode.randomData && !mode.publicKeyGeneration) return nullptr;
    auto accelerator = std::make_shared<TokenAccelerator>();
    for (const Token& token : tokens) {
        if (token.isUsable()) accelerator->add(token.slot_, mode);
    }
    return accelerator;
}

}  // namespace zel
