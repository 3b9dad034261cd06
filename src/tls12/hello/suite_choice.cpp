// A server's choice of its key and of the cipher suite.

#include "certificates/own_key.h"
#include "environment/context.h"
#include "tls12/hello/client_hello.h"
#include "tls12/hello/hello_support.h"

namespace zel {
namespace {

/// The extensions that a certificate's TLS feature extension (RFC 7633) may promise.
constexpr ExtensionType kKnownTlsFeatures[] = {
    ExtensionType::ServerName,           ExtensionType::MaxFragmentLength,
    ExtensionType::ClientCertificateUrl, ExtensionType::TrustedCaKeys,
    ExtensionType::TruncatedHmac,        ExtensionType::StatusRequest,
    ExtensionType::SupportedGroups,      ExtensionType::EcPointFormats,
    ExtensionType::SignatureAlgorithms,  ExtensionType::Alpn,
    ExtensionType::StatusRequestV2,      ExtensionType::LongTermSupport,
    ExtensionType::ExtendedRandom,       ExtensionType::NextProtocolNegotiation,
    ExtensionType::RenegotiationInfo,
};

// Compares in 64 bits, so a large number is not cut down to a known type: 65541 does not pass for
// 5, the status request.
bool isKnownTlsFeature(int64_t feature) {
    return std::ranges::any_of(kKnownTlsFeatures, [feature](ExtensionType type) { return toWire(type) == feature; });
}

/// Installs the first of the socket's keys that can serve one of the client's suites, or else the last.
void chooseAmongKeys(SSLHandle& handle, ByteView suites) {
    const ZELSSLConnSettings& settings = handle.settings();
    // The expiry callbacks may change the list.
    for (const std::string& label : std::vector(settings.d_keyringLabelList)) {
        if (cms_setSSLKey(label, handle).failed()) ZEL_TRACE_ERROR("bad label?");
        const ServerKeyKind key = getLocalKeyKind(handle);
        if (key == ServerKeyKind::Any) continue;
        // Returning leaves the key just installed in place. If no label leads here, the last one
        // stays, and it is left to chooseKeyAndSuite() to find no suite and refuse.
        if (settings.d_cipherSuite.search_V3Suite(handle.agreed.version->protocol, suites, key) != kNoSuite) return;
    }
}

// Passes when the check is switched off, or when there is no key or no such extension. One unknown
// feature is enough to fail, and so is an extension that cannot be decoded.
Result checkOwnTlsFeatures(const SSLHandle& handle) try {
    if (!handle.environment().d_tlsFeaturesExtnEnable || !handle.keyRecord) return {};
    const CertificateExtension* extension = handle.keyRecord->certificate()->findExtension(oid::kTlsFeature);
    if (!extension) return {};
    for (const int64_t feature : decodeTlsFeatures(extension->value)) {
        if (isKnownTlsFeature(feature)) continue;
        ZEL_TRACE_ERROR("tlsFeature not supported");
        return Error::BadCertificate;
    }
    return {};
} catch (const ZELException&) {
    ZEL_TRACE_ERROR("tlsFeature ASN error");
    return Error::BadCertificate;
}

// Removes the suites that the installed key cannot serve. The list belongs to the connection's
// settings and is changed in place; a kind other than these three leaves it whole.
void pruneForKey(CipherSuite& suites, ServerKeyKind key) {
    if (key == ServerKeyKind::Dsa) suites.pruneOffNonDSSCipherSpecs();
    if (key == ServerKeyKind::Rsa) suites.pruneOffECWithDSACipherSpecs();
    if (key == ServerKeyKind::Ec) {
        suites.pruneOffECWithRSACipherSpecs();
        suites.pruneOffNonECCCipherSpecs();
    }
}

SuiteId findCommonSuite(SSLHandle& handle, const ClientHelloFields& hello) {
    if (handle.handshake->agreed.abbreviated) {
        // A resumed session keeps its suite, so the client must have offered that very suite
        // again. There is no falling back to another one.
        const SuiteId resumed = handle.session->cipher();
        return CipherSuite::offerHas(hello.suites, resumed) ? resumed : kNoSuite;
    }
    CipherSuite& suites = handle.settings().d_cipherSuite;
    // A hello in SSL 2.0 format is searched by its three-byte specs, and returns before the
    // pruning for missing ECC support below.
    if (!hello.v2CipherSpecs.empty())
        return suites.search_V2Suite(handle.agreed.version->protocol, hello.v2CipherSpecs);
    if (!handle.handshake->eccInUse) suites.pruneOffECCCipherSpecs();
    return suites.search_V3Suite(handle.agreed.version->protocol, hello.suites);
}

}  // namespace

// The order matters: the key is chosen first, since both the checks and the pruning judge the key
// that is installed, and the search then runs on the pruned list. A resumed handshake keeps the
// key it has. The suite is recorded in the session before it becomes the pending one.
Result chooseKeyAndSuite(SSLHandle& handle, const ClientHelloFields& hello) {
    if (!handle.handshake->agreed.abbreviated) chooseAmongKeys(handle, hello.suites);
    ZEL_TRY(checkOwnTlsFeatures(handle));
    ZEL_TRY(checkSuiteBKey(handle));
    pruneForKey(handle.settings().d_cipherSuite, getLocalKeyKind(handle));

    const SuiteId suite = findCommonSuite(handle, hello);
    if (suite == kNoSuite) {
        ZEL_TRACE_ERROR("Could not find matching cipher.");
        return handle.protocol().refuse(Alert::HandshakeFailure, Error::NoCiphers);
    }
    handle.session->setCipher(suite);
    return setPendingSuite(handle, suite);
}

}  // namespace zel
