/*
 * Turns encoded keys or bare numbers into `PublicKey` and `PrivateKey` objects and runs signature,
 * matching and RSA operations on them. A public key is sorted by its algorithm identifier: RSA
 * numbers and listed curves are built directly, ML-DSA-87 goes to its own maker, and the rest
 * falls to libcrypto's decoder. An EC key takes the provider-level class where the library serves
 * its curve and the general wrapper otherwise. Private keys stay in PKCS #8 form just long enough
 * to split off ML-DSA. The base classes' default operations refuse, so a key class overrides what
 * it can do.
 */
#include "platform/crypto/keys.h"

#include <openssl/core_names.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <iterator>
#include <mutex>

#include "platform/asn1/der.h"
#include "platform/asn1/oid.h"
#include "platform/base/exception.h"
#include "platform/crypto/crypto_library.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/post_quantum/ml_dsa_key.h"
#include "platform/crypto/software_key.h"

namespace zel {
namespace {

using Operation = SoftwareKey::Operation;

// Read in both directions: `decodePublicKey` goes from identifier to curve and `curveId` from
// curve to identifier. A curve without a row gets an empty identifier, and an EC key that names it
// falls through to libcrypto's general decoder.
constexpr std::pair<std::string_view, Curve> kNamedCurves[] = {
    {oid::kSecp256r1, Curve::Secp256r1}, {oid::kSecp384r1, Curve::Secp384r1}, {oid::kSecp521r1, Curve::Secp521r1}};

[[noreturn]] void throwWrongKeyType() {
    throwCryptoFailure("the check of a key's type");
}

class SoftwarePublicKey final : public PublicKey {
public:
    SoftwarePublicKey(const ZELKRYCompositeAlgorithmFactory& factory, OwnedKey key) : key_(factory, std::move(key)) {}

    const EVP_PKEY* native() const { return key_.get(); }
    KeyType type() const override { return key_.type(); }
    unsigned bits() const override { return key_.bits(); }
    std::optional<Curve> curve() const override { return key_.curve(); }

    bool verify(SignatureMethod method, ByteView data, ByteView signature) const override {
        return verifyDigest(method, digestData(key_.factory(), method.hash, data), signature);
    }

    // A method that does not fit the key yields no purpose and so false, where signing throws for
    // the same mismatch. Callers can pass on a peer's choice of method without catching anything
    // for that case.
    bool verifyDigest(SignatureMethod method, ByteView digest, ByteView signature) const override {
        const auto purpose = key_.signaturePurpose(Operation::Verify, method, digest);
        return purpose && key_.verify(*purpose, digest, signature);
    }

    RsaPublicNumbers rsaNumbers() const override {
        return {keyNumber(native(), OSSL_PKEY_PARAM_RSA_N), keyNumber(native(), OSSL_PKEY_PARAM_RSA_E)};
    }

    Bytes rsaEncrypt(ByteView plaintext) const override {
        return key_.run<Bytes>({Operation::Encrypt, RSA_PKCS1_PADDING}, plaintext);
    }

    Bytes rsaRecover(ByteView signature) const override {
        return key_.run<Bytes>({Operation::Recover, RSA_PKCS1_PADDING}, signature);
    }

    // Recovering with no padding mode leaves the bare public operation: the block comes back with
    // its padding still in place, where `rsaRecover` checks the padding and strips it.
    Bytes rsaPublicRaw(ByteView input) const override {
        return key_.run<Bytes>({Operation::Recover, RSA_NO_PADDING}, input);
    }

private:
    SoftwareKey key_;
};

/// Null when libcrypto cannot have the key, or `key` is not one of ours.
const EVP_PKEY* nativeOf(const PublicKey& key);

class SoftwarePrivateKey final : public PrivateKey {
public:
    SoftwarePrivateKey(const ZELKRYCompositeAlgorithmFactory& factory, OwnedKey key) : key_(factory, std::move(key)) {}

    KeyType type() const override { return key_.type(); }
    unsigned bits() const override { return key_.bits(); }

    // `EVP_PKEY_eq` answers 1 for equal keys, 0 for different ones and a negative number for types
    // it cannot compare, so anything but 1 counts as no match. A null native key, as for a class
    // `nativeOf` does not know, is no match either.
    bool matches(const PublicKey& publicKey) const override {
        const ErrorQueueScope errors;
        const EVP_PKEY* native = nativeOf(publicKey);
        return native && EVP_PKEY_eq(key_.get(), native) == 1;
    }

    Bytes sign(SignatureMethod method, ByteView data) const override {
        return signDigest(method, digestData(key_.factory(), method.hash, data));
    }

    Bytes signDigest(SignatureMethod method, ByteView digest) const override {
        const auto purpose = key_.signaturePurpose(Operation::Sign, method, digest);
        if (!purpose) throwWrongKeyType();
        return key_.run<Bytes>(*purpose, digest);
    }

    SecretBytes rsaDecrypt(ByteView ciphertext) const override {
        return key_.run<SecretBytes>({Operation::Decrypt, RSA_PKCS1_PADDING}, ciphertext);
    }

    // Does not look at the padding, so a malformed block comes back like a good one. The caller
    // has to examine the block itself, starting from its leading zero.
    SecretBytes rsaDecryptRaw(ByteView ciphertext) const override {
        return key_.run<SecretBytes>({Operation::Decrypt, RSA_NO_PADDING}, ciphertext);
    }

private:
    SoftwareKey key_;
};

// Demanding at least two bits rules out 0 and 1, for the modulus and for the exponent, before
// libcrypto sees them.
OwnedKey rsaKey(OSSL_LIB_CTX* library, ByteView modulus, ByteView exponent) {
    require(der::bitLength(modulus) > 1 && der::bitLength(exponent) > 1, "the check of an RSA key");
    return keyFromNumbers(library, "RSA", EVP_PKEY_PUBLIC_KEY,
                          {{OSSL_PKEY_PARAM_RSA_N, modulus}, {OSSL_PKEY_PARAM_RSA_E, exponent}});
}

OwnedKey ecKey(const CryptoLibrary& library, Curve curve, ByteView point) {
    require(point.size() > 1, "the check of an EC key");  // One byte is the point at infinity.
    // With a ready key for the curve, only the point has to be added. Without one, the key is
    // imported from the curve's name and the point, which needs a context and its algorithm
    // lookup.
    const EVP_PKEY* curveOnly = library.curveOnlyKey(curve);
    if (!curveOnly) {
        // The casts are there because an `OSSL_PARAM` holds plain pointers; the import reads
        // through them. A length of 0 makes libcrypto measure the name itself.
        OSSL_PARAM parameters[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(curveName(curve)), 0),
            OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(point.data()),
                                              point.size()),
            OSSL_PARAM_END};
        return keyFromParameters(library.context(), "EC", EVP_PKEY_PUBLIC_KEY, parameters);
    }
    // The curve-only key belongs to the library and serves other callers, so the point goes into a
    // duplicate. Setting it on the original would change the key under them.
    OwnedKey key(require(EVP_PKEY_dup(const_cast<EVP_PKEY*>(curveOnly)), "importing a key"));
    require(EVP_PKEY_set1_encoded_public_key(key.get(), point.data(), point.size()), "importing a key");
    return key;
}

/// An EC key on one of the library's curves, held in its provider's own form and checked through the provider's own
/// functions. Making an EVP_PKEY, or a context for one, searches all of libcrypto's algorithm names: for a key that is
/// used once, as a new peer's is, that costs more than the key, and sweeps the caches that the handshake relies on.
class CurvePublicKey final : public PublicKey {
public:
    /// Throws for a point that does not decode onto the curve.
    CurvePublicKey(const ZELKRYCompositeAlgorithmFactory& factory, Curve curve, ByteView point)
        : factory_(factory),
          curve_(curve),
          point_(toBytes(point)),
          keys_(factory.library().curve(curve)),
          ecdsa_(*factory.library().ecdsa()),
          key_(nullptr, keys_.destroyKey) {
        require(point.size() > 1, "the check of an EC key");  // One byte is the point at infinity.
        key_ = curveKeyWithPublicValue(keys_, OSSL_KEYMGMT_SELECT_ALL, point_, "importing a key");
        require(key_.get(), "importing a key");
    }

    /// Whether `factory` makes EC keys of `curve` this way.
    static bool serves(const ZELKRYCompositeAlgorithmFactory& factory, Curve curve) {
        // The constructor dereferences `ecdsa()` and uses `curve()` without a check, so a caller
        // must have had true from here first.
        const CryptoLibrary& library = factory.library();
        return library.ecdsa() && library.supports(curve) && library.curveOnlyKey(curve);
    }

    KeyType type() const override { return KeyType::Ec; }
    unsigned bits() const override { return nominalBits(curve_); }
    std::optional<Curve> curve() const override { return curve_; }

    bool verify(SignatureMethod method, ByteView data, ByteView signature) const override {
        return verifyDigest(method, digestData(factory_, method.hash, data), signature);
    }

    /// What EVP_PKEY_verify does once its context is made.
    bool verifyDigest(SignatureMethod method, ByteView digest, ByteView signature) const override {
        // The digest must have the exact length of the named hash: 32 bytes offered as SHA-384,
        // which makes 48, give false. The curve is not tied to a hash, so a P-256 key accepts a
        // SHA-384 signature too.
        if (method.kind != SignatureKind::Ecdsa || digest.size() != digestSize(method.hash) || signature.empty()) {
            return false;
        }
        const ErrorQueueScope errors;
        return zel::verifyDigest(ecdsa_, key_.get(), digest, signature);
    }

    /// libcrypto's form, made on first use, for what only it can do.
    const EVP_PKEY* native() const {
        // Keys are shared between threads, so the first caller builds the form while others wait.
        // If `ecKey` throws, the flag stays unset: the exception reaches the caller and the next
        // call tries again.
        std::call_once(nativeMade_, [this] { native_ = ecKey(factory_.library(), curve_, point_); });
        return native_.get();
    }

private:
    ZELKRYCompositeAlgorithmFactory factory_;
    Curve curve_;
    Bytes point_;
    // Must stay declared ahead of `key_`: members are initialised in that order, and the deleter
    // of `key_` is taken from here.
    const CurveFunctions& keys_;
    const SignatureFunctions& ecdsa_;
    ProviderObject key_;
    // Mutable because the const `native` fills in the two members below on demand. Nothing else in
    // the key changes after construction.
    mutable std::once_flag nativeMade_;
    mutable OwnedKey native_;
};

// Failing to build libcrypto's form of a curve key becomes null here, so `matches` answers false
// instead of throwing.
const EVP_PKEY* nativeOf(const PublicKey& key) {
    if (const auto* software = dynamic_cast<const SoftwarePublicKey*>(&key)) return software->native();
    if (const auto* curve = dynamic_cast<const CurvePublicKey*>(&key)) {
        try {
            return curve->native();
        } catch (const ZELException&) {
            return nullptr;
        }
    }
    return nullptr;
}

/// The common keys are built from their values: libcrypto's decoders are slow and take global locks.
PublicKeyPtr decodePublicKey(const ZELKRYCompositeAlgorithmFactory& factory, ByteView subjectPublicKeyInfo) {
    OSSL_LIB_CTX* library = factory.library().context();
    const auto software = [&](OwnedKey key) { return std::make_shared<SoftwarePublicKey>(factory, std::move(key)); };
    der::Reader info = der::Reader::open(subjectPublicKeyInfo);
    // After the identifier is read, this reader stands at the algorithm's parameters. The EC and
    // ML-DSA branches below decide by what is left in it.
    der::Reader algorithm = info.enter();
    const std::string id = algorithm.readObjectId();
    const ByteView value = info.readBitString();
    if (id == oid::kRsaEncryption) {
        der::Reader numbers = der::Reader::open(value);
        // The modulus needs a statement of its own. Each read moves the reader on, and C++ leaves
        // the order of evaluation open between two arguments of one call.
        const ByteView modulus = numbers.readBigInteger();
        return software(rsaKey(library, modulus, numbers.readBigInteger()));
    }
    // Parameters that are not a curve identifier, such as an explicit curve description, skip this
    // branch and reach libcrypto's decoder at the end, as does an identifier missing from the
    // table.
    if (id == oid::kEcPublicKey && algorithm.nextIs(der::kObjectId)) {
        const std::string curveId = algorithm.readObjectId();
        for (const auto& [name, curve] : kNamedCurves) {
            if (curveId != name) continue;
            if (CurvePublicKey::serves(factory, curve)) return std::make_shared<CurvePublicKey>(factory, curve, value);
            return software(ecKey(factory.library(), curve, value));
        }
    }
    // An ML-DSA identifier followed by parameters is not taken here; it goes on to the general
    // decoder.
    if (id == oid::kMlDsa87 && algorithm.atEnd()) return makeMlDsaPublicKey(factory, value);
    // The decoder advances the pointer it is given, so it gets a copy of its own.
    const uint8_t* next = subjectPublicKeyInfo.data();
    const auto size = static_cast<long>(subjectPublicKeyInfo.size());
    return software(OwnedKey(require(d2i_PUBKEY_ex(nullptr, &next, size, library, nullptr), "decoding a public key")));
}

/// The privateKey field, if the key is for ML-DSA, which libcrypto 3.0 does not know.
std::optional<ByteView> mlDsaKeyIn(const PKCS8_PRIV_KEY_INFO* info) {
    // What `PKCS8_pkey_get0` hands out still belongs to `info`. The returned view is therefore
    // good only while `info` lives, and the caller has to use it before letting go.
    const ASN1_OBJECT* algorithm = nullptr;
    const uint8_t* value = nullptr;
    int size = 0;
    require(PKCS8_pkey_get0(&algorithm, &value, &size, nullptr, info), "decoding a private key");
    if (oid::decode({OBJ_get0_data(algorithm), OBJ_length(algorithm)}) != oid::kMlDsa87) return std::nullopt;
    return ByteView(value, static_cast<size_t>(size));
}

}  // namespace

PublicKeyPtr PublicKey::fromSubjectPublicKeyInfo(const ZELKRYCompositeAlgorithmFactory& factory, ByteView der) {
    const ErrorQueueScope errors;
    return decodePublicKey(factory, der);
}

PublicKeyPtr PublicKey::fromRsaNumbers(const ZELKRYCompositeAlgorithmFactory& factory, ByteView modulus,
                                       ByteView exponent) {
    const ErrorQueueScope errors;
    return std::make_shared<SoftwarePublicKey>(factory, rsaKey(factory.library().context(), modulus, exponent));
}

// A key class without its own version reports a mismatch rather than throwing, in line with what
// `verify` promises for a method that does not fit.
bool PublicKey::verifyDigest(SignatureMethod, ByteView, ByteView) const {
    return false;
}

// This and the three defaults below are what a `CurvePublicKey` inherits, so an RSA operation on
// it throws before reaching libcrypto.
RsaPublicNumbers PublicKey::rsaNumbers() const {
    throwWrongKeyType();
}

Bytes PublicKey::rsaEncrypt(ByteView) const {
    throwWrongKeyType();
}

Bytes PublicKey::rsaRecover(ByteView) const {
    throwWrongKeyType();
}

Bytes PublicKey::rsaPublicRaw(ByteView) const {
    throwWrongKeyType();
}

PrivateKeyPtr PrivateKey::fromPrivateKeyInfo(const ZELKRYCompositeAlgorithmFactory& factory, ByteView der) {
    const ErrorQueueScope errors;
    const uint8_t* next = der.data();
    const Owned<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free> info(
        require(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &next, static_cast<long>(der.size())), "decoding a private key"));
    // Has to come before the general conversion, which would fail on this algorithm. `info` owns
    // the bytes behind `value` and outlives the call.
    if (const auto value = mlDsaKeyIn(info.get())) return makeMlDsaPrivateKey(factory, *value);
    OwnedKey key(
        require(EVP_PKCS82PKEY_ex(info.get(), factory.library().context(), nullptr), "decoding a private key"));
    return std::make_shared<SoftwarePrivateKey>(factory, std::move(key));
}

Bytes PrivateKey::signDigest(SignatureMethod, ByteView) const {
    throwWrongKeyType();
}

SecretBytes PrivateKey::rsaDecrypt(ByteView) const {
    throwWrongKeyType();
}

SecretBytes PrivateKey::rsaDecryptRaw(ByteView) const {
    throwWrongKeyType();
}

std::string_view curveId(Curve curve) {
    const auto* named = std::ranges::find(kNamedCurves, curve, &std::pair<std::string_view, Curve>::second);
    return named == std::end(kNamedCurves) ? std::string_view() : named->first;
}

KeyPair generateRsaKeyPair(const ZELKRYCompositeAlgorithmFactory& factory, unsigned bits) {
    const ErrorQueueScope errors;
    // The key size travels through a variadic argument that libcrypto reads as a `size_t`. Passing
    // the plain `unsigned` would be undefined behaviour.
    OwnedKey key(
        require(EVP_PKEY_Q_keygen(factory.library().context(), nullptr, "RSA", size_t{bits}), "generating an RSA key"));
    // The public half is rebuilt from its two numbers, so it shares no object with the private
    // key. This must happen before `key` is moved away below.
    PublicKeyPtr publicKey = PublicKey::fromRsaNumbers(factory, keyNumber(key.get(), OSSL_PKEY_PARAM_RSA_N),
                                                       keyNumber(key.get(), OSSL_PKEY_PARAM_RSA_E));
    return {std::move(publicKey), std::make_shared<SoftwarePrivateKey>(factory, std::move(key))};
}

}  // namespace zel
