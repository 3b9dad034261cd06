/*
 * Makes one-time keys for key agreement over curves and finite-field groups, and reads or
 * generates the group parameters. EphemeralKey::generate picks an accelerator's key, a CurveKey or
 * a DhKey; the latter two create their private key and keep the encoded public value while being
 * constructed. Their `agree` then checks the peer's value, builds a key from it and derives a
 * secret of fixed length. CurveKey calls the provider's functions directly, while DhKey goes
 * through libcrypto's EVP interface. A refused peer value is reported through requirePeerValue,
 * apart from failures of the library or of the key itself.
 */
#include "platform/crypto/key_agreement.h"

#include <openssl/core_names.h>
#include <openssl/dh.h>

#include <algorithm>
#include <array>

#include "platform/asn1/der.h"
#include "platform/base/exception.h"
#include "platform/crypto/accelerator.h"
#include "platform/crypto/crypto_library.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/libcrypto.h"

namespace zel {
namespace {

// The largest public value, P-521's: a format byte and two coordinates of 66 bytes, 133 in all.
// Shorter values fill the front of the array.
constexpr size_t kMaxPointSize = uncompressedPointSize(curveFieldSize(Curve::Secp521r1));
constexpr size_t kX25519Size = curveFieldSize(Curve::X25519);
/// u = 9, little-endian (RFC 7748, section 4.1).
constexpr uint8_t kX25519BasePoint[kX25519Size] = {9};
constexpr unsigned kMinDhBits = 512;
// The sizes for which RFC 7919 defines named groups.
constexpr unsigned kStandardDhSizes[] = {2048, 3072, 4096, 6144, 8192};

// A generator stops when its callback returns 0, so this returns 1 to let it run on.
int ignoreProgress(const OSSL_PARAM*, void*) {
    return 1;
}

class CurveKey final : public EphemeralKey {
public:
    CurveKey(const ZELKRYCompositeAlgorithmFactory& factory, const CurveFunctions& curve)
        : curve_(curve), key_(nullptr, curve.destroyKey) {
        // The field size tells X25519, with 32 bytes, from X448, with 56. A provider without an
        // import function cannot take a private key made elsewhere, so it generates its own.
        if (!curve.hasPoints && curve.fieldSize == kX25519Size && curve.import) {
            generateByLadder(factory);
        } else {
            generate();
        }
    }

    ByteView publicValue() const override { return {public_.data(), publicSize()}; }

    SecretBytes agree(ByteView peerValue) const override {
        const ErrorQueueScope errors;
        const ProviderObject peer = peerKey(peerValue);
        SecretBytes secret(curve_.fieldSize);
        // Past the decoding only X25519 and X448 refuse a value, for its secret of zeros (RFC 7748, section 6).
        requirePeerValue(derive(key_.get(), peer.get(), secret));
        return secret;
    }

private:
    size_t publicSize() const { return curve_.hasPoints ? uncompressedPointSize(curve_.fieldSize) : curve_.fieldSize; }

    void generate() {
        // A key manager for points serves several curves and learns which one from the template.
        // One for bare coordinates stands for a single curve and needs none.
        const ProviderObject generator(curve_.startGenerating(curve_.provider, OSSL_KEYMGMT_SELECT_KEYPAIR, nullptr),
                                       curve_.endGenerating);
        require(generator && (!curve_.hasPoints || curve_.setTemplate(generator.get(), curve_.emptyKey)),
                "generating a key");
        key_.reset(require(curve_.generate(generator.get(), ignoreProgress, nullptr), "generating a key"));

        OSSL_PARAM request[] = {
            OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, public_.data(), public_.size()),
            OSSL_PARAM_END};
        // The whole array is offered, and the returned size confirms the encoding: a P-256 point
        // must take 65 bytes, so a compressed one of 33 would fail here.
        require(curve_.getParameters(key_.get(), request) && request[0].return_size == publicSize(), "reading a key");
    }

    /// libcrypto's X25519 key generation finds the public value by a fixed-base multiplication in generic field
    /// arithmetic, which takes longer than its Montgomery ladder over the base point (RFC 7748, section 6.1), and it
    /// draws the private key straight from libcrypto's generator, which takes a lock and makes a system call each
    /// time. So the factory draws the private key, as it draws other secrets, and the ladder gives the public value.
    void generateByLadder(const ZELKRYCompositeAlgorithmFactory& factory) {
        // A DigestValue because it wipes itself when it goes out of scope, also when a step below
        // throws.
        DigestValue privateKey(kX25519Size);
        factory.randomBytes({privateKey.data(), privateKey.size()});
        // Only the private half takes part in a derivation, so the base point stands in for the public one meanwhile.
        const ProviderObject scalar = importKey(privateKey.view(), kX25519BasePoint);
        const ProviderObject basePoint = peerKey(kX25519BasePoint);
        // A refusal here is a failure to generate, not a bad peer value, which is why `derive`
        // returns false instead of throwing.
        require(derive(scalar.get(), basePoint.get(), {public_.data(), kX25519Size}), "generating a key");
        // Imported a second time because `scalar` carries the base point as its public half;
        // `key_` gets the pair that belongs together.
        key_ = importKey(privateKey.view(), {public_.data(), kX25519Size});
    }

    ProviderObject importKey(ByteView privateKey, ByteView publicKey) const {
        // Works on a copy, since `emptyKey` is shared by the curve's other keys and must keep
        // holding nothing but the curve.
        ProviderObject key(curve_.copyKey(curve_.emptyKey, OSSL_KEYMGMT_SELECT_DOMAIN_PARAMETERS), curve_.destroyKey);
        const OSSL_PARAM halves[] = {
            OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<uint8_t*>(privateKey.data()),
                                    privateKey.size()),
            OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(publicKey.data()), publicKey.size()),
            OSSL_PARAM_END};
        require(key && curve_.import(key.get(), OSSL_KEYMGMT_SELECT_KEYPAIR, halves), "generating a key");
        return key;
    }

    /// The agreement of `own` with `peer` into `secret`, which has the field's size; false where the peer's value is
    /// refused.
    bool derive(void* own, void* peer, MutableByteView secret) const {
        const ProviderObject exchange(curve_.createExchange(curve_.provider), curve_.destroyExchange);
        // Trouble with our own key or the context throws at once, so that the false below is left
        // for the peer's value.
        require(exchange && curve_.initExchange(exchange.get(), own, nullptr), "key agreement");
        size_t size = 0;
        if (!curve_.setPeer(exchange.get(), peer) ||
            !curve_.derive(exchange.get(), secret.data(), &size, secret.size())) {
            return false;
        }
        // A shorter result would leave bytes of `secret` unwritten. For P-256 the size must be 32.
        require(size == secret.size(), "key agreement");
        return true;
    }

    /// Decoding refuses a point that is off the curve, and as these curves have prime order no other check is owed.
    ProviderObject peerKey(ByteView value) const {
        // The length comes first, so that `front` is not called on an empty view. The format byte
        // still matters after it, because a hybrid point, marked 6 or 7, is as long as an
        // uncompressed one.
        requirePeerValue(value.size() == publicSize() && (!curve_.hasPoints || value.front() == kUncompressedPoint));
        ProviderObject key =
            curveKeyWithPublicValue(curve_, OSSL_KEYMGMT_SELECT_DOMAIN_PARAMETERS, value, "copying a key");
        requirePeerValue(key != nullptr);
        return key;
    }

    // Refers to the library's table, which has to outlive the key; CryptoLibrary is never
    // destroyed.
    const CurveFunctions& curve_;
    ProviderObject key_;
    std::array<uint8_t, kMaxPointSize> public_{};
};

/// Whether 1 < value < prime - 1.
bool isGroupElement(ByteView value, ByteView prime) {
    const OwnedBignum number = toBignum(value);
    const OwnedBignum limit = toBignum(prime);
    // The subtraction turns `limit` into prime - 1, and both comparisons are strict. For a prime
    // of 23 the values 2 to 21 pass, while 0, 1 and 22, whose powers are confined to at most two
    // values, do not.
    return BN_sub_word(limit.get(), 1) && BN_cmp(number.get(), BN_value_one()) > 0 &&
           BN_cmp(number.get(), limit.get()) < 0;
}

class DhKey final : public EphemeralKey {
public:
    DhKey(OSSL_LIB_CTX* library, const DhParameters& group) : library_(library), group_(group) {
        const unsigned bits = group.bits();
        // The bounds on the size come first: they rule out an empty prime before `back` reads its
        // last byte, the lowest one, to see that the number is odd.
        require(bits >= kMinDhBits && bits <= OPENSSL_DH_MAX_MODULUS_BITS && group.p.back() % 2 == 1 &&
                    isGroupElement(group.g, group.p),
                "the check of a DH group");
        const OwnedKey parameters =
            keyFromNumbers(library, "DH", EVP_PKEY_KEY_PARAMETERS,
                           {{OSSL_PKEY_PARAM_FFC_P, group.p}, {OSSL_PKEY_PARAM_FFC_G, group.g}});
        const OwnedKeyContext context(EVP_PKEY_CTX_new_from_pkey(library, parameters.get(), nullptr));
        EVP_PKEY* key = nullptr;
        require(context && EVP_PKEY_keygen_init(context.get()) > 0 && EVP_PKEY_generate(context.get(), &key) > 0,
                "generating a key");
        // Takes ownership before the public value is read, so that the key is freed if reading it
        // throws.
        key_.reset(key);
        // The length is the prime's in whole bytes, 256 for 2048 bits, and `agree` takes the size
        // of its secret from it.
        public_ = keyNumber(key, OSSL_PKEY_PARAM_PUB_KEY, (bits + 7) / 8);
    }

    ByteView publicValue() const override { return public_; }

    SecretBytes agree(ByteView peerValue) const override {
        const ErrorQueueScope errors;
        // The range check is all that a key used once needs (RFC 7919, section 5.1).
        requirePeerValue(isGroupElement(peerValue, group_.p));
        const OwnedKey peer = keyFromNumbers(library_, "DH", EVP_PKEY_PUBLIC_KEY,
                                             {{OSSL_PKEY_PARAM_FFC_P, group_.p},
                                              {OSSL_PKEY_PARAM_FFC_G, group_.g},
                                              {OSSL_PKEY_PARAM_PUB_KEY, peerValue}});
        const OwnedKeyContext context(EVP_PKEY_CTX_new_from_pkey(library_, key_.get(), nullptr));
        SecretBytes secret(public_.size());
        size_t size = secret.size();
        // Padding keeps the secret's leading zeros. Without it about one secret in 256 would come
        // out shorter than the prime and fail the size check. The 0 given with the peer's key
        // turns off libcrypto's own validation, as the range check above has been made.
        require(context && EVP_PKEY_derive_init(context.get()) > 0 && EVP_PKEY_CTX_set_dh_pad(context.get(), 1) > 0 &&
                    EVP_PKEY_derive_set_peer_ex(context.get(), peer.get(), 0) > 0 &&
                    EVP_PKEY_derive(context.get(), secret.data(), &size) > 0 && size == secret.size(),
                "key agreement");
        return secret;
    }

private:
    OSSL_LIB_CTX* library_;
    DhParameters group_;
    OwnedKey key_;
    Bytes public_;
};

/// Reads the leading numbers of a SEQUENCE.
bool decodeNumbers(ByteView der, std::initializer_list<Bytes*> numbers) {
    try {
        der::Reader reader = der::Reader::open(der);
        // A failure part of the way leaves the earlier numbers already written, so callers drop
        // the whole result on false.
        for (Bytes* number : numbers) *number = toBytes(reader.readBigInteger());
        return true;
    } catch (const ZELException&) {
        return false;
    }
}

}  // namespace

void requirePeerValue(bool holds) {
    if (!holds) throw ZELException(PlatformError::BadPeerValue, "the check of the peer's public value failed");
}

std::optional<DhParameters> DhParameters::decode(ByteView der) {
    DhParameters group;
    if (!decodeNumbers(der, {&group.p, &group.g})) return std::nullopt;
    return group;
}

DhParameters DhParameters::generate(const ZELKRYCompositeAlgorithmFactory& factory, unsigned bits) {
    const ErrorQueueScope errors;
    const OwnedKeyContext context = newKeyContext(factory.library().context(), "DH");
    require(EVP_PKEY_paramgen_init(context.get()), "generating a DH group");
    // A standard size selects a ready group by name, such as ffdhe2048 for 2048. For other sizes a
    // new prime has to be searched for, which takes far longer.
    if (std::ranges::count(kStandardDhSizes, bits) != 0) {
        const std::string name = "ffdhe" + std::to_string(bits);
        require(EVP_PKEY_CTX_set_group_name(context.get(), name.c_str()), "generating a DH group");
    } else {
        require(EVP_PKEY_CTX_set_dh_paramgen_prime_len(context.get(), static_cast<int>(bits)), "generating a DH group");
    }
    EVP_PKEY* raw = nullptr;
    require(EVP_PKEY_generate(context.get(), &raw), "generating a DH group");
    // Owns the generated key from here on, so that it is freed after the two numbers are copied
    // out, or if reading them throws.
    const OwnedKey parameters(raw);
    return {keyNumber(raw, OSSL_PKEY_PARAM_FFC_P), keyNumber(raw, OSSL_PKEY_PARAM_FFC_G)};
}

unsigned DhParameters::bits() const {
    return der::bitLength(p);
}

std::optional<DssParameters> DssParameters::decode(ByteView der) {
    DssParameters domain;
    if (!decodeNumbers(der, {&domain.p, &domain.q, &domain.g})) return std::nullopt;
    return domain;
}

std::unique_ptr<EphemeralKey> EphemeralKey::generate(const ZELKRYCompositeAlgorithmFactory& factory, Curve curve) {
    // Looked up before the accelerator is asked, so a curve that the library lacks throws even
    // where an accelerator might offer it.
    const CurveFunctions& software = factory.library().curve(curve);
    // An accelerator that returns null passes the curve on to the software key.
    if (auto key = factory.accelerator() ? factory.accelerator()->generate(factory, curve) : nullptr) return key;
    return std::make_unique<CurveKey>(factory, software);
}

std::unique_ptr<EphemeralKey> EphemeralKey::generate(const ZELKRYCompositeAlgorithmFactory& factory,
                                                     const DhParameters& group) {
    const ErrorQueueScope errors;
    return std::make_unique<DhKey>(factory.library().context(), group);
}

}  // namespace zel
