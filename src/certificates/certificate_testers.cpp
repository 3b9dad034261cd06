/*
 * Judges a chain, or just its first certificate, against limits from the settings, and answers
 * with a bool. Tests that depend on a setting look at it first and pass without touching the chain
 * if it is off. Two functions also write: the key size test sets the socket's last validation
 * error, and the local certificate test updates the digest kept in the session. The chain check
 * works in two steps, first the signatures between neighbours, then a path from the last
 * certificate built by the socket's validation manager.
 */
#include "certificates/certificate_testers.h"

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "environment/context.h"
#include "platform/validation/validator.h"
#include "settings/server_name_key_map.h"

namespace zel {
namespace {

// Compared with the algorithm that signed a certificate, not with the type of its own key. An
// algorithm that is not listed here passes.
constexpr std::string_view kRefusedByTls13[] = {
    oid::kSha224WithRsa,   oid::kEcdsaWithSha224, oid::kMd5WithRsa,      oid::kDsaWithSha1,
    oid::kDsaWithSha224,   oid::kDsaWithSha256,   oid::kDsaWithSha384,   oid::kDsaWithSha512,
    oid::kDsaWithSha3_224, oid::kDsaWithSha3_256, oid::kDsaWithSha3_512,
};

/// A certificate and the root that issued it.
constexpr size_t kMaxPathFromLastSent = 2;

// A self-signed last certificate is itself the root, so nothing can be missing. Otherwise the
// validator must find the way up: a path of last and root has size 2 and passes, while last,
// intermediate and root has size 3 and fails, because the peer left out an intermediate.
bool lacksAtMostRoot(const ZELVALManager& validator, const CertificatePtr& last) {
    if (last->isSelfSigned()) return true;
    const CertificationPath path = validator.buildChain(last);
    if (path.status != ValidationStatus::Ok) {
        ZEL_TRACE_ERROR("Peer supplied cert chain not valid, err = ", path.status, ' ', last->describe());
        return false;
    }
    if (path.certificates.size() > kMaxPathFromLastSent) {
        ZEL_TRACE_ERROR("Bad peer supplied chain length = ", path.certificates.size(), ' ', last->describe());
        return false;
    }
    return true;
}

/// A server without a default key has no certificate until a name chooses one, so its sessions go by their names.
bool wasMadeWithNamedKey(const SSLHandle& handle, const ZelSSLSession& session) {
    const auto labels = handle.settings().d_serverNameKeyMap->labels(asText(session.serverName));
    return std::ranges::any_of(labels, [&](const std::string& label) {
        // A label may have no key in the context; it is skipped, and another label of the same
        // name can still match.
        const ZELKeyRecord* key = handle.context.GetKeyByLabel(label);
        return key && sameBytes(key->certificateDigest(), session.localCertDigest);
    });
}

}  // namespace

bool SSLCertificateKeyUsageTester(const CertificateChain& chain, unsigned keyUsageMask) {
    ZEL_TRACE_FUNCTION("SSLCertificateKeyUsageTester - run the test");
    const auto usage = chain.empty() ? std::nullopt : chain.front()->keyUsage();
    // One common bit is enough: usage 0b101 with mask 0b110 passes through 0b100. A mask of 0
    // fails every certificate that has a key usage.
    return !usage || (*usage & keyUsageMask) != 0;
}

bool SSLCertificateMinRSAKeySizeTester(SSLHandle& handle, const CertificateChain& chain) {
    const uint32_t minimum = handle.settings().d_minRsaKeySize;
    // A minimum of 0 turns the test off.
    if (minimum == 0) return true;

    ZEL_TRACE_FUNCTION("SSLCertificateMinRSAKeySizeTester - run the test");
    for (const CertificatePtr& certificate : chain) {
        // Keys of other types are not measured. The limit itself is allowed: with a minimum of
        // 2048, a key of 2048 bits passes and one of 1024 fails.
        if (certificate->keyType() != KeyType::Rsa || certificate->keyBits() >= minimum) continue;
        ZEL_TRACE_INFO("SSLCertificateMinRSAKeySizeTester failed : ", certificate->subject().toString(), " keysize ",
                       certificate->keyBits(), " < ", minimum);
        handle.socket.d_lastValidationError = ZELVAL_ERROR_INCORRECT_KEYSIZE;
        ZEL_TRACE_INFO("SSLCertificateMinRSAKeySizeTester test failed : ", minimum,
                       "\nZEL_LAST_VALIDATION_ERROR value set to : ZELVAL_ERROR_INCORRECT_KEYSIZE(",
                       ZELVAL_ERROR_INCORRECT_KEYSIZE, ')');
        return false;
    }
    return true;
}

bool SSLCertificateTLS13CompliantTester(const SSLHandle& handle, const CertificateChain& chain) {
    ZEL_TRACE_FUNCTION("SSLCertificateTLS13CompliantTester - run the test");
    if (!handle.settings().d_protocolMask.has(Protocol::Tls13)) return true;
    for (const CertificatePtr& certificate : chain) {
        if (std::ranges::count(kRefusedByTls13, certificate->signatureAlgorithm().id) != 0) return false;
        // Placed after the comparison, so the first certificate is examined even when the strict
        // setting is off.
        if (!handle.environment().d_strictSigAlg) break;
    }
    return true;
}

bool SSLCertificateValidECPublicKeyTester(const ZELSSLEnvHandle& environment, const CertificateChain& chain) {
    ZEL_TRACE_FUNCTION("SSLCertificateValidECPublicKeyTester::operator()(void)");
    const auto hasUnnamedCurve = [](const CertificatePtr& certificate) {
        return certificate->keyType() == KeyType::Ec && certificate->namedCurve().empty();
    };
    if (environment.d_allowNonstandardEcCert || std::ranges::none_of(chain, hasUnnamedCurve)) return true;
    ZEL_TRACE_INFO("SSLCertificateValidECPublicKeyTester test failed");
    return false;
}

bool isPeerChainComplete(const SSLHandle& handle, const CertificateChain& chain) {
    if (!handle.environment().d_checkPeerCertChain || chain.empty()) return true;

    ZEL_TRACE_INFO("check_peer_cert_chain - on");
    // Starts at 1 to look at pairs: for A, B, C it checks A against B, then B against C. A chain
    // of one certificate skips the loop and goes straight to the path check.
    for (size_t i = 1; i < chain.size(); ++i) {
        if (chain[i - 1]->isSignedBy(*chain[i])) continue;
        ZEL_TRACE_INFO("bad peer cert chain at ", i, ' ', chain[i]->describe());
        return false;
    }
    if (!lacksAtMostRoot(*handle.socket.d_valManagerPtr, chain.back())) return false;
    ZEL_TRACE_ERROR("check_peer_cert_chain - complete");
    return true;
}

bool SSLLocalCertificateChangedTester(const SSLHandle& handle, ZelSSLSession& session) {
    ZEL_TRACE_FUNCTION("SSLLocalCertificateChangedTester::operator()(void)");
    const ByteView digest = handle.keyRecord ? handle.keyRecord->certificateDigest() : ByteView();
    if (sameBytes(digest, session.localCertDigest)) return false;
    // Must come before the update below, so that a session made with one of its name's keys keeps
    // its digest.
    if (handle.isServer && !handle.keyRecord && wasMadeWithNamedKey(handle, session)) return false;
    ZEL_TRACE_INFO("local certificate changed");
    // From here on the session counts as made with the current certificate, so a second call with
    // the same key returns false.
    session.localCertDigest = toBytes(digest);
    return true;
}

bool CheckCertificateTLSFeature(const Certificate& certificate) {
    const CertificateExtension* extension = certificate.findExtension(oid::kTlsFeature);
    if (!extension) return false;
    try {
        return std::ranges::count(decodeTlsFeatures(extension->value), toWire(ExtensionType::StatusRequest)) != 0;
    } catch (const ZELException&) {
        // A decoding error becomes a TLS error here, so that the caller can tell a bad certificate
        // from an absent feature.
        throw ZELSSLException(Error::BadCertificate, "tlsFeature ASN error");
    }
}

}  // namespace zel
