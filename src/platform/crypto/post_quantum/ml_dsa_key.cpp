/*
 * Wraps the ML-DSA-87 arithmetic in the library's PublicKey and PrivateKey interfaces. Both
 * factory functions refuse FIPS mode before they look at the input. A private key then passes
 * through expandedKeyOf, which brings its three possible encodings down to one expanded key, and
 * from there into a SigningKey that serves every later signature. A public key needs only its
 * length checked.
 */
#include "platform/crypto/post_quantum/ml_dsa_key.h"

#include <openssl/crypto.h>

#include "platform/asn1/der.h"
#include "platform/crypto/libcrypto.h"
#include "platform/crypto/post_quantum/ml_dsa.h"

namespace zel {
namespace {

constexpr unsigned kKeyBits = mldsa::kPublicKeySize * 8;
constexpr std::string_view kKeyCheck = "the check of an ML-DSA key";

class MlDsaPublicKey final : public PublicKey {
public:
    explicit MlDsaPublicKey(ByteView value) : value_(toBytes(value)) {}

    const Bytes& value() const { return value_; }
    KeyType type() const override { return KeyType::MlDsa; }
    unsigned bits() const override { return kKeyBits; }

    // A method of another kind simply gives false here, whereas sign() treats it as a failure.
    bool verify(SignatureMethod method, ByteView data, ByteView signature) const override {
        return method.kind == SignatureKind::MlDsa && mldsa::verify(value_, data, signature);
    }

private:
    Bytes value_;
};

/// Signs with a key made ready once, when it is loaded.
class MlDsaPrivateKey final : public PrivateKey {
public:
    MlDsaPrivateKey(const ZELKRYCompositeAlgorithmFactory& factory, ByteView expanded)
        : factory_(factory), signingKey_(expanded) {}

    KeyType type() const override { return KeyType::MlDsa; }
    unsigned bits() const override { return kKeyBits; }

    bool matches(const PublicKey& publicKey) const override {
        const auto* other = dynamic_cast<const MlDsaPublicKey*>(&publicKey);
        return other && other->value() == signingKey_.publicKey();
    }

    // Each signature draws fresh entropy from the factory; the prepared key is only read.
    Bytes sign(SignatureMethod method, ByteView data) const override {
        require(method.kind == SignatureKind::MlDsa, "the check of a key's type");
        return mldsa::sign(signingKey_, data, factory_.randomSecret(mldsa::kEntropySize));
    }

private:
    // Held by value, so the key does not depend on how long the caller's factory lives.
    ZELKRYCompositeAlgorithmFactory factory_;
    mldsa::SigningKey signingKey_;
};

// The outer tag selects the form: context tag 0 is a seed to expand, an octet string is the
// expanded key itself, and anything else is opened as a seed followed by an expanded key.
SecretBytes expandedKeyOf(ByteView choice) {
    der::Reader reader(choice);
    const der::Element form = reader.read();
    reader.expectEnd();
    if (form.tag == der::implicitTag(0)) return mldsa::expandSeed(form.content);
    if (form.tag == der::kOctetString) return toSecret(form.content);

    der::Reader both = der::Reader::open(choice);
    SecretBytes expanded = mldsa::expandSeed(both.readOctets());
    const ByteView stated = both.readOctets();
    both.expectEnd();
    // The sizes are compared first because CRYPTO_memcmp reads stated.size() bytes from both
    // buffers. Its running time does not show where they differ.
    require(stated.size() == expanded.size() && CRYPTO_memcmp(stated.data(), expanded.data(), stated.size()) == 0,
            kKeyCheck);
    return expanded;
}

/// The algorithm is this library's own work, and no part of the fips provider.
void refuseInFipsMode(const ZELKRYCompositeAlgorithmFactory& factory) {
    if (factory.isFips()) throwUnavailable("ML-DSA");
}

}  // namespace

PublicKeyPtr makeMlDsaPublicKey(const ZELKRYCompositeAlgorithmFactory& factory, ByteView value) {
    refuseInFipsMode(factory);
    require(value.size() == mldsa::kPublicKeySize, kKeyCheck);
    return std::make_shared<MlDsaPublicKey>(value);
}

PrivateKeyPtr makeMlDsaPrivateKey(const ZELKRYCompositeAlgorithmFactory& factory, ByteView choice) {
    refuseInFipsMode(factory);
    return std::make_shared<MlDsaPrivateKey>(factory, expandedKeyOf(choice));
}

}  // namespace zel
