/*
 * Judges whether the signatures in a certificate chain use algorithms that one side accepts.
 * pairOf() maps each certificate's algorithm to a hash and signature pair, through a table or, for
 * RSA-PSS, through its parameters. isChainAccepted() walks the chain, hands each pair to the
 * caller's test and adds the Suite B rules. The two public functions differ only in that test: one
 * goes by the peer's pairs, the other by the environment's.
 */
#include "tls12/key_exchange/certificate_algorithms.h"

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "tls12/key_exchange/signatures.h"

namespace zel {
namespace {

using enum SigAlgPair::Hash;
using enum SigAlgPair::Signature;

// Ties an algorithm's object identifier to the pair it counts as. RSA with SHA-3 borrows the SHA-2
// pair of the same length, so SHA3-256 is matched as SHA-256; the flag keeps it subject to its own
// setting.
struct CertificateAlgorithm {
    std::string_view id;
    SigAlgPair pair;
    bool isSha3 = false;
};

/// ECDSA with SHA-3 stands for no pair, so it passes only where there is no list to match.
constexpr CertificateAlgorithm kAlgorithms[] = {
    {oid::kSha256WithRsa, {Sha256, Rsa}},
    {oid::kSha384WithRsa, {Sha384, Rsa}},
    {oid::kSha512WithRsa, {Sha512, Rsa}},
    {oid::kSha224WithRsa, {Sha224, Rsa}},
    {oid::kSha1WithRsa, {Sha1, Rsa}},
    {oid::kSha1WithRsaOiw, {Sha1, Rsa}},
    {oid::kMd5WithRsa, {Md5, Rsa}},
    {oid::kEcdsaWithSha256, {Sha256, Ecdsa}},
    {oid::kEcdsaWithSha384, {Sha384, Ecdsa}},
    {oid::kEcdsaWithSha512, {Sha512, Ecdsa}},
    {oid::kEcdsaWithSha224, {Sha224, Ecdsa}},
    {oid::kEcdsaWithSha1, {Sha1, Ecdsa}},
    {oid::kDsaWithSha256, {Sha256, Dsa}},
    {oid::kDsaWithSha224, {Sha224, Dsa}},
    {oid::kDsaWithSha1, {Sha1, Dsa}},
    {oid::kDsaWithSha1Oiw, {Sha1, Dsa}},
    {oid::kSha3_256WithRsa, {Sha256, Rsa}, true},
    {oid::kSha3_384WithRsa, {Sha384, Rsa}, true},
    {oid::kSha3_512WithRsa, {Sha512, Rsa}, true},
    {oid::kEcdsaWithSha3_256, {}, true},
    {oid::kEcdsaWithSha3_384, {}, true},
    {oid::kEcdsaWithSha3_512, {}, true},
};

// The hash of a PSS signature is in its parameters, not in its identifier. A missing or unlisted
// hash ends in the default case and gives an empty pair, which is still a value and not the
// "nothing" of an unknown algorithm.
SigAlgPair pairOfPss(ByteView parameters) {
    switch (PssParameters::decode(parameters).hash.value_or(HashAlgorithm::Md5Sha1)) {
        case HashAlgorithm::Sha1: return {Sha1, Rsa};
        case HashAlgorithm::Sha224: return {Sha224, Rsa};
        case HashAlgorithm::Sha256: return {Sha256, Rsa};
        case HashAlgorithm::Sha384: return {Sha384, Rsa};
        case HashAlgorithm::Sha512: return {Sha512, Rsa};
        default: return {};
    }
}

/// The pair that a certificate's signature counts as; nothing for an algorithm that is unknown or not enabled.
std::optional<SigAlgPair> pairOf(const ZELSSLEnvHandle& environment, const Certificate& certificate) {
    const AlgorithmIdentifier& algorithm = certificate.signatureAlgorithm();
    if (algorithm.id == oid::kRsaPss && environment.d_allowRsassaPssCertificates) {
        return pairOfPss(algorithm.parameters);
    }
    // PSS that is not enabled also comes here, and as the table has no entry for it, it counts as
    // unknown.
    const auto found = std::ranges::find(kAlgorithms, algorithm.id, &CertificateAlgorithm::id);
    if (found == std::end(kAlgorithms) || (found->isSha3 && !environment.d_allowSha3Certificates)) return std::nullopt;
    return found->pair;
}

// P-384 passes in either mode, P-256 only if the 128-bit mode is on. With both modes off there is
// nothing to meet.
bool meetsSuiteB(const ZELSSLEnvHandle& environment, const Certificate& certificate) {
    if (!environment.d_suiteB128Mode && !environment.d_suiteB192Mode) return true;
    const std::string& algorithm = certificate.signatureAlgorithm().id;
    if (algorithm != oid::kEcdsaWithSha256 && algorithm != oid::kEcdsaWithSha384) return false;
    const std::string curve = certificate.namedCurve();
    return curve == oid::kSecp384r1 || (curve == oid::kSecp256r1 && environment.d_suiteB128Mode);
}

template <class Accepts>
bool isChainAccepted(const ZELSSLEnvHandle& environment, const CertificateChain& chain, Accepts accepts) {
    // An empty chain is accepted, because the loop does not run; this lets a client without a
    // certificate through.
    for (const CertificatePtr& certificate : chain) {
        if (!accepts(*certificate, pairOf(environment, *certificate))) return false;
        if (!meetsSuiteB(environment, *certificate)) return false;
        // Without the strict setting the walk ends after the first certificate.
        if (!environment.d_strictSigAlg) break;
    }
    return true;
}

}  // namespace

bool peerAcceptsChainAlgorithms(const SSLHandle& handle, const CertificateChain& ownChain) {
    const SignatureAlgorithmPairs& named = handle.handshake->peerSigAlgs;
    return isChainAccepted(handle.environment(), ownChain, [&](const Certificate&, std::optional<SigAlgPair> pair) {
        // The MD5 exception holds for a server only. A client with an empty list accepts no pair
        // at all, which is why noteRequestedPairs() fills the list when the server's pairs leave
        // it empty.
        return pair && (named.empty() ? handle.isServer && pair->hash != Md5 : named.contains(*pair));
    });
}

bool acceptsChainAlgorithms(const SSLHandle& handle, const CertificateChain& peerChain) {
    const SignatureAlgorithmPairs accepted = acceptedPairs(handle.environment());
    return isChainAccepted(handle.environment(), peerChain,
                           [&](const Certificate& certificate, std::optional<SigAlgPair> pair) {
                               ZEL_TRACE_INFO("\n Checking Signature Alg on: ", certificate.subject().toString(), '\n');
                               return pair && accepted.contains(*pair);
                           });
}

}  // namespace zel
