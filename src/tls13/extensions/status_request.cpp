// status_request (RFC 8446, 4.4.2.1): asked for in a ClientHello or CertificateRequest, answered in a CertificateEntry.

#include "certificates/stapling.h"
#include "environment/key_record.h"
#include "environment/revocation_setup.h"
#include "platform/revocation/ocsp.h"
#include "session/session.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;
using zelsslProtocolDissector::CertificateStatusType;
using zelsslProtocolDissector::SSLV3Extension_CSR;

/// What an entry's extension list leaves after the extension's header, the status type and the response's length.
constexpr size_t kMaxStapleSize = UINT16_MAX - 8;

// One switch for both roles: when it is off, no request is sent or taken, and a staple from the
// peer is refused.
bool isEnabled(const tls13ProtocolProcessor& protocol) {
    return protocol.handle().environment().d_certStatusRequestEnable;
}

void offer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloStatusRequest::encode");
    if (!isEnabled(protocol)) return;
    SSLHandle& handle = protocol.handle();
    // Kept where an earlier version finds it, should the server answer with one.
    StatusRequestState& request = handle.handshake->statusRequest;
    request.offered = true;
    // These bytes go into the hello and are read again by verifyStaple, so they must stay as they
    // were sent.
    request.extensions = makeStatusRequestExtensions(handle);
    handle.session->ocspStatusRequested = true;
    list.add(SSLV3Extension_CSR{{}, request.extensions});
}

// RFC 8446 wants no data here, but peers built on this library send and take a request with two empty lists.
void askClient(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateRequestStatusRequest::encode");
    if (!isEnabled(protocol)) return;
    list.add(SSLV3Extension_CSR{});
    // Guards the write to the session below, and is held until the function returns.
    const auto lock = protocol.lockSession();
    protocol.handle().session->ocspStatusRequested = true;
}

bool takeRequest(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloStatusRequest::decode");
    // Without OCSP in the revocation setup the request is passed over unread, even a malformed
    // one.
    if (!isEnabled(protocol) || !usesOcsp(protocol.handle().environment())) return false;
    auto request = tryDecodeWire<SSLV3Extension_CSR>(extension.extension_data);
    // The order of the tests matters, as request may be dereferenced only when decoding succeeded.
    // An empty extension list is valid, and any other must parse as a list of extensions.
    if (!request || !(request->request_extensions.empty() || isExtensionList(request->request_extensions))) {
        ZEL_TRACE_INFO(request ? "CSR Length Not valid" : "CSR Not valid");
        protocol.fail(Alert::DecodeError, Error::CoreBadMessage);
    }
    // An empty list still sets the optional, so staple can tell a request without extensions from
    // no request at all.
    protocol.state().peerStatusRequest = std::move(request->request_extensions);
    return true;
}

std::vector<Bytes> generateOCSPResponse(const SSLHandle& handle, ByteView requestExtensions) {
    ZEL_TRACE_FUNCTION("tls13CertificateEntryStatusRequest::generateOCSPResponse");
    return generateOCSPResponses(handle, requestExtensions, 1);
}

void staple(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13CertificateEntryStatusRequest::encode");
    const std::optional<Bytes>& request = protocol.state().peerStatusRequest;
    if (!request || protocol.handle().keyRecord->certificate()->isSelfSigned()) return;
    std::vector<Bytes> responses = generateOCSPResponse(protocol.handle(), *request);
    // The limit takes off 2 bytes for the extension type, 2 for its length, 1 for the status type
    // and 3 for the response length. That leaves 65535 - 8 = 65527, so a response of 65528 bytes
    // is dropped and the entry goes out without a staple.
    if (responses.empty() || responses.front().size() > kMaxStapleSize) return;
    list.add(TLSV13Extension_StatusRequest_CertificateEntry{
        {CertificateStatusType::Ocsp, std::move(responses.front()), {}}});
}

bool requireAskedFor(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension&) {
    // With the setting off, neither offer nor askClient has asked, so the peer's answer is
    // unsolicited.
    if (!isEnabled(protocol)) protocol.fail(Alert::UnsupportedExtension, Error::CoreUnsupported);
    return true;
}

bool verifyStaple(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    requireAskedFor(protocol, extension);
    ZEL_TRACE_FUNCTION("tls13CertificateEntryStatusRequest::decode");
    SSLHandle& handle = protocol.handle();
    const auto status = extension.as<TLSV13Extension_StatusRequest_CertificateEntry>().certificate_status;
    // A server asks with empty lists and so has no request extensions to compare. A client passes
    // those of its hello.
    const ByteView sent = handle.isServer ? ByteView() : handle.handshake->statusRequest.extensions;
    // The chain comes from the protocol state and must be stored there before this runs. An empty
    // result means that the response was accepted.
    if (const auto refusal =
            verifyOCSPResponse(handle, protocol.state().peerCertificateChain, status.ocsp_response, sent)) {
        ZEL_TRACE_ERROR(refusal->text);
        protocol.fail(refusal->alert, Error::BadMessage);
    }
    return true;
}

}  // namespace

const tls13ExtnProcessor tls13ClientHelloStatusRequest{ExtensionType::StatusRequest, offer, takeRequest};
// Both requests share one reader, so a client asked by a CertificateRequest follows the same rules
// as a server.
const tls13ExtnProcessor tls13CertificateRequestStatusRequest{ExtensionType::StatusRequest, askClient, takeRequest};
const tls13ExtnProcessor tls13CertificateEntryStatusRequest{ExtensionType::StatusRequest, staple, verifyStaple};

}  // namespace zel
