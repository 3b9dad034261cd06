#include "tls13/extensions/extension_blocks.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

using Walk = tls13HandshakeExtnProcessor;

constexpr Walk::Rule kCertificateRequest[] = {
    {tls13ClientHelloSignatureSchemes, "More than one sig scheme extn in extn block"},
    {tls13ClientHelloSignatureSchemesCert, "More than one sig scheme cert extn in extn block"},
    {tls13CertificateRequestCertificateAuthorities, nullptr},
};

void refuseInEntry(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    // The one extension that an entry may have, but only when it was asked for.
    if (extension.extension_type == ExtensionType::StatusRequest) {
        protocol.fail(Alert::UnsupportedExtension, Error::CoreUnsupported);
    }
    traceUnknownExtension(protocol, extension);
    protocol.fail(Alert::DecodeError, Error::CoreBadMessage);
}

}  // namespace

void tls13CertificateRequestExtns::encode(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateRequestExtns::encode");
    encodeExtensions(protocol, list,
                     {&tls13ClientHelloSignatureSchemes, &tls13ClientHelloSignatureSchemesCert,
                      &tls13CertificateRequestCertificateAuthorities});
}

void tls13CertificateRequestExtns::decode(tls13ProtocolProcessor& protocol, const TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateRequestExtns::decode");
    Walk walk(protocol, list, kCertificateRequest);
    walk.decode(Walk::Pass::First, {.unknown = traceUnknownExtension});
    settlePeerSignatureSchemes(protocol, walk);
}

void tls13CertificateEntryExtns::decode(tls13ProtocolProcessor& protocol, const TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateEntryExtns::decode");
    Walk(protocol, list, {}).decode(Walk::Pass::First, {.unknown = refuseInEntry});
}

}  // namespace zel
