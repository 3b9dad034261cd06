/*
 * Builds the server's CertificateRequest and takes it in on the client. A request made after the
 * handshake carries a number from a counter shared through the environment, while one within the
 * handshake has an empty context. The client keeps the context in the handshake state, from where
 * its Certificate echoes it.
 */
#include "tls13/handshake/certificate_request.h"

#include "common/trace.h"
#include "tls13/extensions/extension_blocks.h"
#include "wire/tls13/display.h"

namespace zel {

using zelsslTLS13::TLSV13CertificateRequest;

Bytes tls13CertificateRequest::encode() {
    ZEL_TRACE_FUNCTION("tls13CertificateRequest::encode");
    if (!handle.isServer) throw ZELSSLException(Error::InvalidState, "Clients should not send Certificate Request.");
    TLSV13CertificateRequest request;
    if (protocol.isPostHandshake()) request.certificate_request_context = encodeWire(nextContext());
    tls13CertificateRequestExtns::encode(protocol, request.extensions);
    return encodeHandshake(request);
}

// The environment's requests are numbered from a random start.
uint32_t tls13CertificateRequest::nextContext() const {
    ZEL_TRACE_FUNCTION("tls13CertReqCertificateRequestContext::encode");
    std::atomic<uint64_t>& counter = environment().d_certRequestContextCounter;
    // Low 32 bits of zero mean not yet started, or wrapped: after 0xFFFFFFFF the low half is zero
    // again and gets a new random start.
    if (static_cast<uint32_t>(counter) == 0) counter += readBigEndian(crypto.factory().randomBytes(sizeof(uint32_t)));
    return static_cast<uint32_t>(counter++);
}

void tls13CertificateRequest::decode(tls13Message message) {
    ZEL_TRACE_FUNCTION("tls13CertificateRequest::decode");
    const auto request = decodeWire<TLSV13CertificateRequest>(message.body());
    if (!request.certificate_request_context.empty() && !handle.settings().d_postHandshakeAuthEnable) {
        fail(Alert::IllegalParameter, Error::CoreBadMessage);
    }
    // An empty context is stored too, because the optional being set is what shows that a request
    // came.
    state().certificateRequestContext = request.certificate_request_context;
    tls13CertificateRequestExtns::decode(protocol, request.extensions);
    ZEL_TRACE(kTraceMessages, '\n', display(request, 1));
}

}  // namespace zel
