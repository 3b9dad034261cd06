/*
 * Writes and reads the extension blocks of a CertificateRequest and of a certificate entry.
 * Reading walks the list by a table of rules and hands other types to a hook: a request merely
 * traces them, while an entry ends the handshake.
 */
#include "tls13/extensions/extension_blocks.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

constexpr const char* kSecondStatusRequest = "More than one status request extn in extn block";

// Each text is the complaint about a repeated extension. The authorities rule has none, because
// its processor does not count as present.
constexpr tls13HandshakeExtnProcessor::Rule kCertificateRequest[] = {
    {tls13ClientHelloSignatureSchemes, "More than one sig scheme extn in extn block"},
    {tls13ClientHelloSignatureSchemesCert, "More than one sig scheme cert extn in extn block"},
    {tls13CertificateRequestCertificateAuthorities, nullptr},
    {tls13CertificateRequestStatusRequest, kSecondStatusRequest},
};

constexpr tls13HandshakeExtnProcessor::Rule kEntry[] = {{tls13CertificateEntryStatusRequest, kSecondStatusRequest}};

void refuseInEntry(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    traceUnknownExtension(protocol, extension);
    protocol.fail(Alert::DecodeError, Error::CoreBadMessage);
}

}  // namespace

void tls13CertificateRequestExtns::encode(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateRequestExtns::encode");
    encodeExtensions(protocol, list,
                     {&tls13ClientHelloSignatureSchemes, &tls13ClientHelloSignatureSchemesCert,
                      &tls13CertificateRequestCertificateAuthorities, &tls13CertificateRequestStatusRequest});
}

void tls13CertificateRequestExtns::decode(tls13ProtocolProcessor& protocol, const TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateRequestExtns::decode");
    tls13HandshakeExtnProcessor walk(protocol, list, kCertificateRequest);
    walk.decode(tls13HandshakeExtnProcessor::Pass::First, {.unknown = traceUnknownExtension});
    // Runs after the walk, whose record of the extensions found it is given.
    settlePeerSignatureSchemes(protocol, walk);
}

void tls13CertificateEntryExtns::encode(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateEntryExtns::encode");
    encodeExtensions(protocol, list, {&tls13CertificateEntryStatusRequest});
}

// Feeding the result into the next call allows one staple over several entries. Once `stapled` is
// true, a block without a staple returns true and a block with one throws.
bool tls13CertificateEntryExtns::decode(tls13ProtocolProcessor& protocol, const TLSV13ExtensionList& list,
                                        bool stapled) {
    ZEL_TRACE_FUNCTION("tls13CertificateEntryExtns::decode");
    // Looks ahead of the walk, so that a second staple is refused before its processor runs.
    const bool hasStaple =
        std::ranges::find(list, ExtensionType::StatusRequest, &TLSV13SingleExtension::extension_type) != list.end();
    if (stapled && hasStaple) throw ZELSSLException(Error::InvalidState, kSecondStatusRequest);
    tls13HandshakeExtnProcessor walk(protocol, list, kEntry);
    walk.decode(tls13HandshakeExtnProcessor::Pass::First, {.unknown = refuseInEntry});
    return stapled || walk.present(ExtensionType::StatusRequest);
}

}  // namespace zel
