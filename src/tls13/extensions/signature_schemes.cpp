/*
 * Writes and reads the two extensions that name signature schemes, one for handshake signatures
 * and one for those in certificates. Each reader filters the peer's list by a local allowed list
 * and stores the rest in the protocol state, where the server's key choice and CertificateVerify
 * find the general one. After that, settlePeerSignatureSchemes fills a missing certificate list
 * from the general one.
 */
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

using Schemes = std::vector<Signature_Scheme>;

/// A TLS 1.2 peer reads the same extension, so the algorithms of that version follow the schemes.
Schemes offeredSchemes(const SSLHandle& handle, const ZELTLSV13SignatureSchemeList& configured) {
    const auto own = configured.getSigSchemeListValues();
    Schemes schemes(own.begin(), own.end());
    if (handle.settings().d_protocolMask.has(Protocol::Tls12)) {
        for (const SigAlgPair pair : handle.environment().d_sigAlgList.getSigAlgListValues()) {
            // A code that both versions share is not repeated: 0x0403 is ecdsa_secp256r1_sha256 in
            // TLS 1.3 and SHA-256 with ECDSA in TLS 1.2, so it is skipped if the schemes already
            // hold it.
            if (!own.contains(pair.toWire())) schemes.push_back(pair.toWire());
        }
    }
    return schemes;
}

/// Those of the peer's schemes that are allowed, in its order.
Schemes acceptedSchemes(tls13ProtocolProcessor& protocol, Schemes schemes,
                        const ZELTLSV13SignatureSchemeList& allowedList) {
    // An empty list from the peer gets illegal_parameter, while a list with nothing allowed in it
    // gets handshake_failure below.
    if (schemes.empty()) protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
    const auto allowed = allowedList.getSigSchemeListValues();
    // Erasing keeps the order: from A, B, C with C and A allowed, A, C remain.
    std::erase_if(schemes, [&](Signature_Scheme scheme) { return !allowed.contains(scheme); });
    if (schemes.empty()) protocol.fail(Alert::HandshakeFailure, Error::CoreUnsupported);
    return schemes;
}

void offer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloSignatureSchemes::encode");
    const auto& configured = protocol.handle().environment().d_sigSchemeList;
    if (configured.empty()) throw ZELSSLException(Error::InvalidState, "Signature scheme list from api was empty");
    list.add(TLSV13Extension_Signature_Schemes{offeredSchemes(protocol.handle(), configured)});
}

bool accept(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloSignatureSchemes::decode");
    protocol.state().peerSignatureSchemes =
        acceptedSchemes(protocol, extension.as<TLSV13Extension_Signature_Schemes>().supported_signature_algorithms,
                        protocol.handle().environment().d_sigSchemeAllowedList);
    return true;
}

void offerForCertificates(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloSignatureSchemesCert::encode");
    const auto& configured = protocol.handle().environment().d_sigSchemeCertList;
    // This list is optional, unlike the general one: with nothing configured the extension is left
    // out.
    if (configured.empty()) return;
    list.add(TLSV13Extension_Signature_Schemes_Certificate{offeredSchemes(protocol.handle(), configured)});
}

bool acceptForCertificates(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloSignatureSchemesCert::decode");
    protocol.state().peerCertSignatureSchemes = acceptedSchemes(
        protocol, extension.as<TLSV13Extension_Signature_Schemes_Certificate>().supported_signature_algorithms,
        protocol.handle().environment().d_sigSchemeCertAllowedList);
    return true;
}

}  // namespace

const tls13ExtnProcessor tls13ClientHelloSignatureSchemes{ExtensionType::SignatureAlgorithms, offer, accept};
const tls13ExtnProcessor tls13ClientHelloSignatureSchemesCert{ExtensionType::SignatureAlgorithmsCert,
                                                              offerForCertificates, acceptForCertificates};

// Has to run after the extensions were read, because the fallback copies the list that accept has
// filtered. The copy is not tested against the allowed list for certificates.
void settlePeerSignatureSchemes(tls13ProtocolProcessor& protocol, const tls13HandshakeExtnProcessor& walk) {
    walk.require(ExtensionType::SignatureAlgorithms);
    auto& state = protocol.state();
    if (!walk.present(ExtensionType::SignatureAlgorithmsCert))
        state.peerCertSignatureSchemes = state.peerSignatureSchemes;
}

}  // namespace zel
