#include "tls13/extensions/extension_blocks.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

using Walk = tls13HandshakeExtnProcessor;

constexpr const char* kSecondStatusRequest = "More than one status request extn in extn block";

constexpr Walk::Rule kCertificateRequest[] = {
    {tls13ClientHelloSignatureSchemes, "More than one sig scheme extn in extn block"},
    {tls13ClientHelloSignatureSchemesCert, "More than one sig scheme cert extn in extn block"},
    {tls13CertificateRequestCertificateAuthorities, nullptr},
    {tls13CertificateRequestStatusRequest, kSecondStatusRequest},
};

constexpr Walk::Rule kFirstEntry[] = {{tls13CertificateEntryStatusRequest, kSecondStatusRequest}};
constexpr Walk::Rule kIssuerEntry[] = {{tls13IssuerEntryStatusRequest, kSecondStatusRequest}};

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
    Walk walk(protocol, list, kCertificateRequest);
    walk.decode(Walk::Pass::First, {.unknown = traceUnknownExtension});
    settlePeerSignatureSchemes(protocol, walk);
}

void tls13CertificateEntryExtns::encode(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateEntryExtns::encode");
    encodeExtensions(protocol, list, {&tls13CertificateEntryStatusRequest});
}

void tls13CertificateEntryExtns::decode(tls13ProtocolProcessor& protocol, const TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateEntryExtns::decode");
    Walk(protocol, list, kFirstEntry).decode(Walk::Pass::First, {.unknown = refuseInEntry});
}

void tls13CertificateEntryExtns::decodeIssuer(tls13ProtocolProcessor& protocol, const TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateEntryExtns::decode");
    Walk(protocol, list, kIssuerEntry).decode(Walk::Pass::First, {.unknown = refuseInEntry});
}

}  // namespace zel
