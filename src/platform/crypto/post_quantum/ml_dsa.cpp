/*
 * Implements ML-DSA-87 key expansion, signing and verification on polynomials modulo `kQ`.
 * `expandSeed` writes the encoded private key; `SigningKey` unpacks it, checks it against itself
 * and keeps the transformed parts for reuse. `sign` derives a fresh mask for each round and calls
 * `trySigning` until a round gives a signature that may be released. `verify` rebuilds the
 * signer's commitment from the public key, the response and the hints, and compares the two.
 * Products are taken in the NTT domain, while rounding and range checks need ordinary
 * coefficients.
 */
#include "platform/crypto/post_quantum/ml_dsa.h"

#include <optional>

#include "platform/crypto/libcrypto.h"
#include "platform/crypto/post_quantum/ring.h"
#include "platform/crypto/post_quantum/sha3.h"

// The single-letter and Greek names are those of FIPS 204.
namespace zel::mldsa {
namespace {

constexpr uint32_t kQ = 8380417;
constexpr uint8_t kK = 8;
constexpr uint8_t kL = 7;
constexpr uint32_t kEta = 2;
constexpr size_t kTau = 60;
// The most that a coefficient of the challenge times a secret polynomial can reach: 60 terms of
// size at most 2 give 120.
constexpr uint32_t kBeta = kTau * kEta;
constexpr uint32_t kGamma1 = 1 << 19;
constexpr uint32_t kGamma2 = (kQ - 1) / 32;
constexpr size_t kOmega = 75;

// Widths of the packed coefficients. A secret one, reflected, runs from 0 to 4 and needs 3 bits,
// which leaves 5 to 7 as invalid codes.
constexpr unsigned kSecretBits = 3;
constexpr unsigned kT0Bits = 13;
constexpr unsigned kT1Bits = 10;
constexpr unsigned kW1Bits = 4;
constexpr unsigned kZBits = 20;
constexpr uint32_t kT0Bound = 1 << (kT0Bits - 1);
constexpr uint32_t kW1Mask = (1 << kW1Bits) - 1;
constexpr size_t kShortSeed = 32;
constexpr size_t kHashSize = 64;

using R = Ring<kQ, 1753, 8>;
using Polynomial = R::Polynomial;
using Vector = std::vector<Polynomial>;
using Matrix = std::vector<Vector>;

SecretBytes hashH(size_t size, std::initializer_list<ByteView> pieces) {
    return sha3(Sha3::Shake256, size, pieces);
}

std::array<uint8_t, 2> littleEndian(unsigned value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

// Calls `element` in index order, and callers depend on that: some pass a function that ignores
// its index and unpacks the next polynomial from a shared view.
template <class Element>
Vector makeVector(size_t size, Element element) {
    Vector vector(size);
    for (unsigned i = 0; i < size; ++i) vector[i] = element(i);
    return vector;
}

Vector ntt(const Vector& vector) {
    return makeVector(vector.size(), [&](unsigned i) { return R::ntt(vector[i]); });
}

/// These two take the NTT domain.
Polynomial multiply(const Polynomial& a, const Polynomial& b) {
    return R::generate([&](size_t i) { return R::multiply(a[i], b[i]); });
}

// Adds up in the NTT domain, so a whole matrix row costs a single inverse transform.
Polynomial innerProduct(const Vector& a, const Vector& b) {
    Polynomial sum;
    for (size_t i = 0; i < a.size(); ++i) sum = sum + multiply(a[i], b[i]);
    return sum;
}

/// A coefficient of at most `bound` in size is stored as `bound` minus the coefficient; this goes both ways.
Polynomial reflect(const Polynomial& polynomial, uint32_t bound) {
    // With a bound of 2, a stored 4 becomes -2, held as q - 2; reflecting that gives 2 - (-2) = 4
    // again.
    return R::map(polynomial, [bound](uint32_t value) { return R::subtract(bound, value); });
}

/// Whether every coefficient, taken from -q/2 to q/2, is smaller than `bound`.
bool isWithin(const Polynomial& polynomial, uint32_t bound) {
    // Values run from 0 to q - 1, with negative ones at the top. For a bound of 3 the accepted
    // values are 0, 1, 2, q - 2 and q - 1. The mask gathers the verdict without leaving early, so
    // the time does not show which coefficient failed.
    uint32_t within = UINT32_MAX;
    for (const uint32_t value : polynomial) within &= R::maskIfLess(value, bound) | R::maskIfLess(kQ - bound, value);
    return within != 0;
}

uint32_t highBits(uint32_t value) {
    // Rounds to the nearest multiple of 2 * `kGamma2` = 523776, with ties going down: 261888 gives
    // 0 and 261889 gives 1. Near q the quotient reaches 16, which the mask wraps to 0.
    return R::divide<2 * kGamma2>(value + kGamma2 - 1) & kW1Mask;
}

uint32_t lowBits(uint32_t value) {
    // The remainder can be negative and is then held modulo q: 261889 has high part 1, so its low
    // part is -261887.
    return R::subtract(value, highBits(value) * 2 * kGamma2);
}

// Sampling

Matrix expandA(ByteView rho) {
    Matrix matrix;
    for (unsigned row = 0; row < kK; ++row) {
        matrix.push_back(makeVector(kL, [&](unsigned column) {
            ShakeStream stream(Sha3::Shake128, 840, {rho, littleEndian(row << 8 | column)});
            return R::generate([&](size_t) {
                // Starting at q forces a first draw. A draw has 23 bits, and the 8191 values from
                // q upwards are drawn again, since reducing them would favour small coefficients.
                uint32_t candidate = kQ;
                while (candidate >= kQ) candidate = stream.next(3) & 0x7FFFFF;
                return candidate;
            });
        }));
    }
    return matrix;
}

Polynomial sampleSecret(ByteView seed, unsigned nonce) {
    constexpr uint32_t kValues = 2 * kEta + 1;
    ShakeStream stream(Sha3::Shake256, 272, {seed, littleEndian(nonce)});
    Polynomial result;
    for (size_t filled = 0; filled < R::kDegree;) {
        const auto byte = static_cast<uint32_t>(stream.next());
        // Each half byte below 15 is reduced modulo 5, and 15 is dropped because it would make 0
        // more likely. For example 13 becomes 3, which the final reflection turns into 2 - 3 = -1.
        // The second test on `filled` matters when the first half completes the polynomial.
        for (const uint32_t half : {byte & 0xF, byte >> 4}) {
            if (half < 3 * kValues && filled < R::kDegree) result[filled++] = half - kValues * R::divide<kValues>(half);
        }
    }
    return reflect(result, kEta);
}

Polynomial expandMask(ByteView seed, unsigned nonce) {
    const SecretBytes random = hashH(R::packedSize(kZBits), {seed, littleEndian(nonce)});
    ByteView in = random;
    // The 20-bit values 0 to 1048575 become coefficients from 524288 down to -524287.
    return reflect(R::unpack(in, kZBits), kGamma1);
}

/// The challenge, in the NTT domain.
Polynomial sampleInBall(ByteView commitment) {
    ShakeStream stream(Sha3::Shake256, 136, {commitment});
    uint64_t signs = stream.next(sizeof signs);
    Polynomial c;
    // Fills the last 60 places in turn. Each step moves the entry at `j` to `i` and puts a new 1
    // or -1 at `j`, so exactly 60 coefficients end up nonzero, which `kBeta` counts on. A `j`
    // beyond `i` is drawn again to keep the choice even.
    for (size_t i = R::kDegree - kTau; i < R::kDegree; ++i, signs >>= 1) {
        size_t j = stream.next();
        while (j > i) j = stream.next();
        c[i] = c[j];
        c[j] = signs & 1 ? kQ - 1 : 1;
    }
    return R::ntt(c);
}

// Keys

struct PrivateKey {
    // Fields are read in their encoded order, each read shortening `in`. `rho`, `key` and `tr`
    // remain views of the caller's bytes, so this object must not outlive them.
    explicit PrivateKey(ByteView in) {
        require(in.size() == kPrivateKeySize, "the length check of an ML-DSA key");
        rho = R::take(in, kShortSeed);
        key = R::take(in, kShortSeed);
        tr = R::take(in, kHashSize);
        const auto secret = [&](unsigned) {
            const Polynomial element = reflect(R::unpack(in, kSecretBits), kEta);
            // Three bits can also hold 5 to 7; a 7 would unpack to 2 - 7 = -5. `t0` needs no such
            // check, as its 13 bits cover exactly the allowed range.
            require(isWithin(element, kEta + 1), "the range check of an ML-DSA key");
            return element;
        };
        s1 = makeVector(kL, secret);
        s2 = makeVector(kK, secret);
        t0 = makeVector(kK, [&](unsigned) { return reflect(R::unpack(in, kT0Bits), kT0Bound); });
    }

    ByteView rho, key, tr;
    Vector s1, s2, t0;
};

/// t = A s1 + s2, whose high bits are the public key and whose low bits stay private.
struct SplitKey {
    SplitKey(ByteView rho, const Matrix& a, const Vector& s1Hat, const Vector& s2) : publicKey(toBytes(rho)) {
        for (unsigned i = 0; i < kK; ++i) {
            const Polynomial t = R::inverseNtt(innerProduct(a[i], s1Hat)) + s2[i];
            // Rounds to the nearest multiple of 8192: 4096 gives 0 with 4096 left over, 4097 gives
            // 1 with -4095 left over. The largest value, q - 1, gives 1023 and so fits in 10 bits.
            const Polynomial t1 = R::map(t, [](uint32_t value) { return (value + kT0Bound - 1) >> kT0Bits; });
            R::pack(publicKey, t1, kT1Bits);
            R::pack(packedT0, reflect(t - R::map(t1, [](uint32_t value) { return value << kT0Bits; }), kT0Bound),
                    kT0Bits);
        }
    }

    Bytes publicKey;
    SecretBytes packedT0;
};

}  // namespace

/// The secret parts are in the NTT domain, and A is as `expandA` samples it. rho is the front of the public key.
struct SigningKey::Parts {
    explicit Parts(ByteView privateKey) {
        const PrivateKey unpacked(privateKey);
        a = expandA(unpacked.rho);
        s1Hat = ntt(unpacked.s1);
        SplitKey split(unpacked.rho, a, s1Hat, unpacked.s2);
        const ByteView storedT0 = privateKey.last(split.packedT0.size());
        // The public key and t0 are computed afresh from the secrets, and the stored hash and t0
        // must agree with them. A key with an altered part is thus refused before it signs. The
        // comparison of t0 takes constant time because t0 is private.
        require(sameBytes(unpacked.tr, hashH(kHashSize, {split.publicKey})) &&
                    CRYPTO_memcmp(storedT0.data(), split.packedT0.data(), storedT0.size()) == 0,
                "the consistency check of an ML-DSA key");
        publicKey = std::move(split.publicKey);
        key = toSecret(unpacked.key);
        tr = toSecret(unpacked.tr);
        s2Hat = ntt(unpacked.s2);
        t0Hat = ntt(unpacked.t0);
        const SecretBytes digest = hashH(identity.size(), {privateKey});
        copyBytes(digest, identity.begin());
    }

    Bytes publicKey;
    SecretBytes key, tr;
    Vector s1Hat, s2Hat, t0Hat;
    Matrix a;
    std::array<uint8_t, 32> identity;
};

namespace {

// Signatures

SecretBytes messageRepresentative(ByteView tr, ByteView message) {
    // One zero marks the pure variant, the other is the length of an empty context. `sign` and
    // `verify` both come through here, so they cannot disagree on the framing.
    constexpr uint8_t kPureWithoutContext[] = {0, 0};
    return hashH(kHashSize, {tr, kPureWithoutContext, message});
}

SecretBytes commit(ByteView mu, const Vector& w1) {
    SecretBytes packed;
    for (const Polynomial& element : w1) R::pack(packed, element, kW1Bits);
    return hashH(kHashSize, {mu, packed});
}

/// The positions of the set hints, and then where each polynomial's end.
void packHints(Bytes& out, const Vector& hints) {
    // Three hints in the first polynomial and two in the second give the ends 3 and 5. The caller
    // must have limited the total to `kOmega`, or positions would run into the ends. Unused
    // positions stay zero, as `unpackHints` demands.
    std::array<uint8_t, kOmega + kK> packed{};
    uint8_t count = 0;
    for (size_t i = 0; i < kK; ++i) {
        for (size_t j = 0; j < R::kDegree; ++j) {
            if (hints[i][j] != 0) packed[count++] = static_cast<uint8_t>(j);
        }
        packed[kOmega + i] = count;
    }
    append(out, packed);
}

/// Accepts only the one canonical encoding.
std::optional<Vector> unpackHints(ByteView packed) {
    Vector hints(kK);
    size_t next = 0;
    for (size_t i = 0; i < kK; ++i) {
        const size_t end = packed[kOmega + i];
        // Ends may not fall or pass 75, which also keeps the reads below inside the positions.
        // Within one polynomial the positions must rise strictly, and leftover ones must be zero;
        // otherwise one signature could be written in several ways.
        if (end < next || end > kOmega) return std::nullopt;
        for (const size_t first = next; next < end; ++next) {
            if (next > first && packed[next - 1] >= packed[next]) return std::nullopt;
            hints[i][packed[next]] = 1;
        }
    }
    for (; next < kOmega; ++next) {
        if (packed[next] != 0) return std::nullopt;
    }
    return hints;
}

uint32_t useHint(uint32_t hint, uint32_t value) {
    const uint32_t low = lowBits(value);
    // A positive low part means the value was rounded down, so a hint moves one step up; otherwise
    // it moves one step down. The mask closes the circle: 15 + 1 gives 0, and 0 - 1 gives 15.
    const bool roundedDown = low != 0 && low <= kGamma2;
    return (roundedDown ? highBits(value) + hint : highBits(value) - hint) & kW1Mask;
}

/// One round of the signing loop; nothing if its signature would give away something of the key.
std::optional<Bytes> trySigning(const SigningKey::Parts& key, ByteView mu, const Vector& y) {
    const Vector yHat = ntt(y);
    const Vector w = makeVector(kK, [&](unsigned i) { return R::inverseNtt(innerProduct(key.a[i], yHat)); });
    const SecretBytes commitment = commit(mu, makeVector(kK, [&](unsigned i) { return R::map(w[i], highBits); }));
    const Polynomial c = sampleInBall(commitment);
    const auto timesC = [&](const Polynomial& factor) { return R::inverseNtt(multiply(c, factor)); };

    const Vector z = makeVector(kL, [&](unsigned i) { return y[i] + timesC(key.s1Hat[i]); });
    // The mask must hide the secret's share, which is at most 120, so a coefficient of size 524168
    // or more ends the round.
    if (!std::ranges::all_of(z, [](const Polynomial& element) { return isWithin(element, kGamma1 - kBeta); }))
        return std::nullopt;

    Vector hints(kK);
    size_t hintCount = 0;
    for (size_t i = 0; i < kK; ++i) {
        const Polynomial r = w[i] - timesC(key.s2Hat[i]);
        const Polynomial ct0 = timesC(key.t0Hat[i]);
        // The first test makes sure that subtracting c times s2 left the high bits of `w` as they
        // were committed to. The second keeps the error that hints must repair within one step.
        if (!isWithin(R::map(r, lowBits), kGamma2 - kBeta) || !isWithin(ct0, kGamma2)) return std::nullopt;
        for (size_t j = 0; j < R::kDegree; ++j) {
            // The verifier lacks t0 and so arrives at `r` plus `ct0`. A hint marks where that
            // changes the high bits: 3 against 4 gives 1, equal parts give 0.
            hints[i][j] = R::maskIfLess(0, highBits(r[j]) ^ highBits(R::add(r[j], ct0[j]))) & 1;
            hintCount += hints[i][j];
        }
    }
    if (hintCount > kOmega) return std::nullopt;

    Bytes signature = toBytes(commitment);
    for (const Polynomial& element : z) R::pack(signature, reflect(element, kGamma1), kZBits);
    packHints(signature, hints);
    return signature;
}

void checkEntropy(ByteView entropy) {
    require(entropy.size() == kEntropySize, "the length check of ML-DSA's entropy");
}

}  // namespace

SigningKey::SigningKey(ByteView privateKey) : parts_(std::make_unique<const Parts>(privateKey)) {}

// Defined here because `Parts` is a complete type only in this file, and deleting it needs that.
SigningKey::~SigningKey() = default;

const Bytes& SigningKey::publicKey() const {
    return parts_->publicKey;
}

ByteView SigningKey::identity() const {
    return parts_->identity;
}

SecretBytes expandSeed(ByteView seed) {
    require(seed.size() == kSeedSize, "the length check of an ML-DSA seed");
    const uint8_t dimensions[] = {kK, kL};
    // The 128 bytes split into 32 for rho, 64 for the secret polynomials' seed and 32 for the
    // signing key's own seed.
    const SecretBytes seeds = hashH(2 * kShortSeed + kHashSize, {seed, dimensions});
    const ByteView rho = ByteView(seeds).first(kShortSeed);
    const ByteView secretSeed = ByteView(seeds).subspan(kShortSeed, kHashSize);
    const Vector s1 = makeVector(kL, [&](unsigned i) { return sampleSecret(secretSeed, i); });
    // Nonces go on from `s1`: 0 to 6 there, 7 to 14 here. A repeated nonce would yield the same
    // polynomial twice.
    const Vector s2 = makeVector(kK, [&](unsigned i) { return sampleSecret(secretSeed, kL + i); });
    const SplitKey split(rho, expandA(rho), ntt(s1), s2);

    // The order of the appends is the layout that the `PrivateKey` constructor reads: rho, key,
    // tr, s1, s2, t0.
    SecretBytes privateKey = toSecret(rho);
    append(privateKey, ByteView(seeds).last(kShortSeed));
    append(privateKey, hashH(kHashSize, {split.publicKey}));
    for (const Polynomial& element : s1) R::pack(privateKey, reflect(element, kEta), kSecretBits);
    for (const Polynomial& element : s2) R::pack(privateKey, reflect(element, kEta), kSecretBits);
    append(privateKey, split.packedT0);
    return privateKey;
}

// Goes through the full unpacking and consistency check, so an inconsistent private key throws
// here too.
Bytes publicKeyOf(ByteView privateKey) {
    return SigningKey(privateKey).publicKey();
}

Bytes sign(const SigningKey& signingKey, ByteView message, ByteView entropy) {
    checkEntropy(entropy);
    const SigningKey::Parts& key = *signingKey.parts_;
    const SecretBytes mu = messageRepresentative(key.tr, message);
    const SecretBytes maskSeed = hashH(kHashSize, {key.key, entropy, mu});

    // A round succeeds about one time in four; the standard allows giving up after 814.
    constexpr unsigned kRounds = 814;
    for (unsigned round = 0; round < kRounds; ++round) {
        // Round 0 uses nonces 0 to 6, round 1 uses 7 to 13, and so on up to 5697, which still fits
        // the two bytes of `littleEndian`. No mask is repeated within a call.
        const Vector y = makeVector(kL, [&](unsigned i) { return expandMask(maskSeed, round * kL + i); });
        if (auto signature = trySigning(key, mu, y)) return std::move(*signature);
    }
    throwCryptoFailure("ML-DSA signing");
}

Bytes sign(ByteView privateKey, ByteView message, ByteView entropy) {
    // Checked here as well, so that a wrong length fails before the costly expansion of the key.
    checkEntropy(entropy);
    return sign(SigningKey(privateKey), message, entropy);
}

bool verify(ByteView publicKey, ByteView message, ByteView signature) {
    require(publicKey.size() == kPublicKeySize, "the length check of an ML-DSA key");
    // A wrong signature length is an ordinary false, while a wrong key length throws. The reads
    // that follow rely on this check: they consume `signature` from the front until the hints are
    // left.
    if (signature.size() != kSignatureSize) return false;
    const ByteView commitment = R::take(signature, kHashSize);
    const Vector z = makeVector(kL, [&](unsigned) { return reflect(R::unpack(signature, kZBits), kGamma1); });
    const std::optional<Vector> hints = unpackHints(signature);
    if (!hints || !std::ranges::all_of(z, [](const Polynomial& element) { return isWithin(element, kGamma1 - kBeta); }))
        return false;

    // Hashes the whole public key, so it must run before the next line takes rho off the front.
    const SecretBytes mu = messageRepresentative(hashH(kHashSize, {publicKey}), message);
    const Matrix a = expandA(R::take(publicKey, kShortSeed));
    const Polynomial c = sampleInBall(commitment);
    const Vector zHat = ntt(z);
    const Vector w1 = makeVector(kK, [&](unsigned i) {
        const Polynomial t1 = R::map(R::unpack(publicKey, kT1Bits), [](uint32_t value) { return value << kT0Bits; });
        // Works out to the signer's `r` plus `ct0`, since z and the public high part of t cancel
        // the mask's unknown share. The hints then bring back the high bits that were hashed.
        const Polynomial w = R::inverseNtt(innerProduct(a[i], zHat) - multiply(c, R::ntt(t1)));
        return R::generate([&](size_t j) { return useHint((*hints)[i][j], w[j]); });
    });
    return sameBytes(commitment, commit(mu, w1));
}

}  // namespace zel::mldsa
