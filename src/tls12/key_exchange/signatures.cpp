/*
 * Signs handshake data with the connection's own key and checks what the peer signed, in TLS 1.2
 * and in the older form over MD5 and SHA-1. For TLS 1.2, the pairs received are filtered into the
 * handshake state, one is chosen to suit the key, and `methodOf` turns it into what the key
 * classes take. The peer checks of TLS 1.2 meet in `isSignedByPeer`, which needs the handshake's
 * `peerPublicKey` in place. The older form recovers the peer's digest and compares it half by
 * half.
 */
#include "tls12/key_exchange/signatures.h"

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "environment/context.h"

namespace zel {
namespace {

/// By `SigAlgPair::Hash`, from MD5 on.
constexpr HashAlgorithm kHashes[] = {HashAlgorithm::Md5,    HashAlgorithm::Sha1,   HashAlgorithm::Sha224,
                                     HashAlgorithm::Sha256, HashAlgorithm::Sha384, HashAlgorithm::Sha512};
/// By `SigAlgPair::Signature`, from RSA on.
constexpr SignatureKind kKinds[] = {SignatureKind::RsaPkcs1, SignatureKind::Dsa, SignatureKind::Ecdsa};

// In these schemes the low byte stands where a TLS 1.2 pair has its signature, and it alone
// decides the hash: 0x0804 ends in 4 and means SHA-256.
struct PssScheme {
    uint8_t lowByte;
    HashAlgorithm hash;
};
/// rsa_pss_rsae and rsa_pss_pss (RFC 8446, section 4.2.3).
constexpr PssScheme kPssSchemes[] = {{4, HashAlgorithm::Sha256},  {5, HashAlgorithm::Sha384},
                                     {6, HashAlgorithm::Sha512},  {9, HashAlgorithm::Sha256},
                                     {10, HashAlgorithm::Sha384}, {11, HashAlgorithm::Sha512}};

/// The ECDSA keys that sign a ServerKeyExchange.
constexpr unsigned kEcdsaKeyBits[] = {256, 384, 512};

constexpr SignatureMethod kLegacyMethod{SignatureKind::RsaPkcs1, HashAlgorithm::Md5Sha1};

/// For a pair from one of the configurable lists.
SignatureMethod methodOf(SigAlgPair pair) {
    // Both subtractions must land inside the tables, so a pair with `Anonymous` or with a hash
    // below MD5 must not come here. SHA-256 lies three places after MD5 and gives `kHashes[3]`.
    return {kKinds[pair.signature - SigAlgPair::Rsa], kHashes[pair.hash - SigAlgPair::Md5]};
}

/// One faulty RSA signature can give the private key away, so none leaves unchecked.
template <class Sign, class Verify>
Bytes signChecked(Sign sign, Verify verify) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Bytes signature = sign();
        if (verify(signature)) return signature;
    }
    throw ZELSSLException(Error::Crypto, "signature generation failed");
}

bool isSignedByPeer(const SSLHandle& handle, SignatureMethod method, ByteView data, ByteView signature) {
    const PublicKeyPtr& key = handle.handshake->peerPublicKey;
    // A missing key, a mismatch and a thrown `ZELException` all come out as false, so callers have
    // one kind of failure to handle.
    try {
        return key && key->verify(method, data, signature);
    } catch (const ZELException& exception) {
        cms_traceException(exception);
        return false;
    }
}

}  // namespace

Bytes encodePairs(const SignatureAlgorithmPairs& pairs) {
    Bytes bytes;
    bytes.reserve(pairs.size() * sizeof(uint16_t));
    for (const SigAlgPair pair : pairs) appendWire(bytes, pair.toWire());
    return bytes;
}

// Pairs are appended in the peer's order, which counts wherever the list goes to `choosePair`, as
// that takes the first fit. Nothing is cleared, so a second call adds to the first, and repeats
// are dropped.
void notePeerPairs(SSLHandle& handle, ByteView pairs) {
    const SignatureAlgorithmPairs allowed = handle.environment().d_sigAlgAllowedList.getSigAlgListValues();
    SignatureAlgorithmPairs& noted = handle.handshake->peerSigAlgs;
    for (zelsslData in(pairs); in.getRemainingLength() >= sizeof(uint16_t);) {
        const auto pair = SigAlgPair::fromWire(in.read<uint16_t>());
        if (allowed.contains(pair) && !noted.contains(pair)) noted.push_back(pair);
    }
}

SignatureAlgorithmPairs acceptedPairs(const ZELSSLEnvHandle& environment) {
    const SignatureAlgorithmPairs configured = environment.d_sigAlgList.getSigAlgListValues();
    return configured.empty() ? ZELSigAlgList::getSecureSigAlgListValues() : configured;
}

SigAlgPair::Signature signatureOfKey(KeyType type) {
    switch (type) {
        case KeyType::Rsa:
        case KeyType::RsaPss: return SigAlgPair::Rsa;
        case KeyType::Dsa: return SigAlgPair::Dsa;
        case KeyType::Ec: return SigAlgPair::Ecdsa;
        default: return SigAlgPair::Anonymous;
    }
}

std::optional<SigAlgPair> choosePair(const SignatureAlgorithmPairs& candidates, SigAlgPair::Signature signature,
                                     unsigned keyBits) {
    for (const SigAlgPair pair : candidates) {
        if (pair.signature != signature) continue;
        // The limit concerns ECDSA alone and starts above SHA-256. A 256-bit key passes over
        // SHA-384, as 8 * 48 = 384 exceeds 256, while SHA-256 is taken even for a 224-bit key.
        const bool longerThanCurve = signature == SigAlgPair::Ecdsa && pair.hash > SigAlgPair::Sha256 &&
                                     8 * digestSize(methodOf(pair).hash) > keyBits;
        if (!longerThanCurve) return pair;
    }
    return std::nullopt;
}

std::optional<SigAlgPair> chooseKeyExchangePair(const SignatureAlgorithmPairs& candidates,
                                                SigAlgPair::Signature signature, unsigned keyBits) {
    if (signature == SigAlgPair::Ecdsa && std::ranges::count(kEcdsaKeyBits, keyBits) == 0) return std::nullopt;
    SignatureAlgorithmPairs fitting;
    // Dropping the other DSA pairs beforehand lets the search reach a later SHA-1 pair instead of
    // stopping at the first DSA one. The rest keep their order of preference.
    for (const SigAlgPair pair : candidates) {
        if (pair.signature != SigAlgPair::Dsa || pair.hash == SigAlgPair::Sha1) fitting.push_back(pair);
    }
    return choosePair(fitting, signature, keyBits);
}

size_t digestLength(SigAlgPair pair) {
    return digestSize(methodOf(pair).hash);
}

TLSV12DigitallySignedStruct signData(const SSLHandle& handle, ByteView data, SigAlgPair pair) {
    ZEL_TRACE_FUNCTION("TLSV12Protocol::signData");
    // `pair` is a copy, and the result carries the hash it ends on, so the peer is told which one
    // was used. If SHA-1 is lacking, the loop tries SHA-224 and then SHA-256, and throws if that
    // is lacking too.
    while (!handle.context.factory().supports(methodOf(pair).hash)) {
        if (pair.hash >= SigAlgPair::Sha256) {
            throw ZELSSLException(Error::Internal, "No matching alg signature generation");
        }
        ++pair.hash;
    }
    const SignatureMethod method = methodOf(pair);
    ZEL_TRACE_INFO("TLSV12Protocol::signData hash_len: ", digestSize(method.hash), '\n');

    const ZELKeyRecord& key = *handle.keyRecord;
    const auto sign = [&] { return key.GetPrivateKey().sign(method, data); };
    const auto verify = [&](ByteView signature) { return key.GetPublicKey().verify(method, data, signature); };
    return {{pair.hash, pair.signature}, pair.signature == SigAlgPair::Rsa ? signChecked(sign, verify) : sign()};
}

bool verifySignedData(const SSLHandle& handle, ByteView data, const TLSV12DigitallySignedStruct& signature) {
    ZEL_TRACE_FUNCTION("TLSV12Protocol::verifySignedData");
    const SigAlgPair pair{signature.algorithm.hash, signature.algorithm.signature};
    // The two bytes come from the peer and `methodOf` uses them as table positions, so membership
    // in the accepted list has to be settled first.
    if (!acceptedPairs(handle.environment()).contains(pair)) {
        ZEL_TRACE_ERROR("No matching alg for certificate verify");
        return false;
    }
    const SignatureMethod method = methodOf(pair);
    if (!isSignedByPeer(handle, method, data, signature.signature)) {
        ZEL_TRACE_ERROR(pair.signature == SigAlgPair::Ecdsa ? " msg hash did not match" : "hash did not match");
        return false;
    }
    ZEL_TRACE_INFO("TLSV12Protocol::verifySignedData hash_len: ", digestSize(method.hash), '\n');
    return true;
}

bool verifyRSAPSSSignedData(const SSLHandle& handle, ByteView data, const TLSV12DigitallySignedStruct& signature) {
    ZEL_TRACE_FUNCTION("TLSV12Protocol::verifyRSAPSSSignedData");
    // Only the low byte is looked up, so matching the other one with `kRsaPssSchemeByte` is up to
    // the caller. A low byte without an entry, such as 7, gives false.
    const auto scheme = std::ranges::find(kPssSchemes, signature.algorithm.signature, &PssScheme::lowByte);
    return scheme != std::end(kPssSchemes) &&
           isSignedByPeer(handle, {SignatureKind::RsaPss, scheme->hash}, data, signature.signature);
}

Bytes signLegacyDigest(const ZELKeyRecord& key, ByteView digest) {
    return signChecked(
        [&] { return key.GetPrivateKey().signDigest(kLegacyMethod, digest); },
        [&](ByteView signature) { return key.GetPublicKey().verifyDigest(kLegacyMethod, digest, signature); });
}

// Hands back the digest rather than a verdict, which lets `compareLegacyDigests` tell the halves
// apart. Exceptions reach the caller here, unlike in `isSignedByPeer`.
Bytes recoverLegacyDigest(const SSLHandle& handle, ByteView signature) {
    const PublicKeyPtr& key = handle.handshake->peerPublicKey;
    if (!key) throw ZELSSLException(Error::Crypto, "peer_CMSPublicKey");
    return key->rsaRecover(signature);
}

LegacyDigestMatch compareLegacyDigests(ByteView recovered, ByteView expected) {
    constexpr size_t kMd5Size = digestSize(HashAlgorithm::Md5);
    // The lengths come first because prefixes are cut next; both views then need at least the 16
    // bytes of an MD5 digest.
    if (recovered.size() != expected.size()) return LegacyDigestMatch::WrongLength;
    if (!sameBytes(recovered.first(kMd5Size), expected.first(kMd5Size))) return LegacyDigestMatch::WrongMd5;
    // The first 16 bytes are known to be equal by now, so a difference can only lie in the SHA-1
    // half. Of 36 bytes, a mismatch at offset 20 gives `WrongSha1`.
    return sameBytes(recovered, expected) ? LegacyDigestMatch::Equal : LegacyDigestMatch::WrongSha1;
}

}  // namespace zel
