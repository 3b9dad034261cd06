/*
 * Carries the names of certificate authorities in a CertificateRequest. The server sends its
 * configured list, and the client passes the received names on so that its own key can be chosen
 * by them.
 */
#include "certificates/own_key.h"
#include "environment/context.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

void listAuthorities(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateRequestCertificateAuthorities::encode");
    const SSLHandle& handle = protocol.handle();
    // A disabled list is treated like an empty one, and in both cases the extension is left out.
    const ByteView names = handle.environment().d_certReqDnListEnable ? handle.context.caNameList() : ByteView();
    ZEL_TRACE_INFO("tls13CertificateRequestCertificateAuthorities::encode dnlist size = ", names.size(), "\n");
    if (names.empty()) return;
    // The environment keeps the names encoded.
    list.addAs<TLSV13Extension_CertificateAuthorities>(zelsslDissector_Vector<2, ByteView>(names));
}

/// Never counts as present: each further list lets the application choose again.
bool chooseClientKey(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13CertificateRequestCertificateAuthorities::decode");
    const auto authorities = extension.as<TLSV13Extension_CertificateAuthorities>().authorities;
    // An empty list is traced but still processed like any other.
    if (authorities.empty()) ZEL_TRACE_INFO("Empty DN List");
    const Result result = cms_processServerIssuersList(protocol.handle(), authorities.elementBytes());
    // The specific error is tested ahead of the general one. Both send the same alert and differ
    // in the error reported locally.
    if (result == Error::CoreBadCertificate) protocol.fail(Alert::HandshakeFailure, Error::CoreBadCert);
    if (result.failed()) protocol.fail(Alert::HandshakeFailure, Error::InvalidState);
    return false;
}

}  // namespace

const tls13ExtnProcessor tls13CertificateRequestCertificateAuthorities{ExtensionType::CertificateAuthorities,
                                                                       listAuthorities, chooseClientKey};

}  // namespace zel
