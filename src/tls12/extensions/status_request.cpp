// status_request (RFC 6066, section 8) and status_request_v2 (RFC 6961), which differ in little but their formats.

#include "certificates/stapling.h"
#include "environment/revocation_setup.h"
#include "platform/revocation/ocsp.h"
#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

constexpr const char* kMalformed = "CSR Not valid";

/// Decides whether to make the offer, and records it. A session has one flag for both extensions.
bool beginOffer(SSLHandle& handle, StatusRequestState& request, bool enabled) {
    // A resumed session follows its stored flag and ignores the setting. Making the offer sets the
    // flag, so that a later resumption of the session asks again.
    ZelSSLSession& session = *handle.session;
    // A hello that is sent again repeats its offer.
    request.offered = request.offered || (session.isNew ? enabled : session.ocspStatusRequested);
    if (!request.offered) return false;
    request.extensions = makeStatusRequestExtensions(handle);
    session.ocspStatusRequested = true;
    return true;
}

template <class Format>
void acknowledge(SSLHandle& handle, const StatusRequestState& request, StaplingChoice& agreed, ByteView data,
                 const char* textIfUnasked, const char* textIfNotEmpty) {
    // The order decides which error is reported. A reply to an offer that was not made is refused
    // before its bytes are looked at, and data that cannot be read as Format is reported as
    // malformed before the rule that a reply must be empty is applied.
    if (!request.offered) refuse(handle, Alert::UnsupportedExtension, textIfUnasked);
    readFormat<Format>(handle, data, kMalformed);
    if (!data.empty()) refuse(handle, Alert::DecodeError, textIfNotEmpty);
    agreed.acknowledged = true;
}

// A resumption sends no certificate that a status could belong to, so such a session declines.
// Declining is silent: the callers return false before they read the client's data, and no reply
// is added.
bool answers(const SSLHandle& handle, bool enabled) {
    return enabled && handle.session->isNew && usesOcsp(handle.environment());
}

// Keeps the client's request extensions in the same state that the client role uses for its own.
// No extensions are acceptable, but bytes that are present must form a proper list. The callers
// pass the true on without writing any output, which gives the empty reply that acknowledge
// expects.
bool accept(SSLHandle& handle, StatusRequestState& request, StaplingChoice& agreed, Bytes extensions) {
    if (!extensions.empty() && !isExtensionList(extensions)) refuse(handle, Alert::DecodeError, "CSR Length Not valid");
    request.extensions = std::move(extensions);
    agreed.accepted = true;
    return true;
}

bool offerSingle(SSLHandle& handle, Bytes& out) {
    ZEL_TRACE_FUNCTION("TLSExtnMethod::CSR::getExtensionRequest");
    StatusRequestState& request = handle.handshake->statusRequest;
    if (!beginOffer(handle, request, handle.environment().d_certStatusRequestEnable)) return false;
    return sendWire(out, SSLV3Extension_CSR{{}, request.extensions});
}

void checkSingleReply(SSLHandle& handle, ByteView data) {
    ZEL_TRACE_FUNCTION("TLSExtnMethod::CSR::parseExtensionReply");
    acknowledge<SSLV3Extension_CSR>(handle, handle.handshake->statusRequest, handle.handshake->agreed.statusRequest,
                                    data, "CSR Extension not requested",
                                    "CSR Length Not valid as it must be an empty reply");
}

bool answerSingle(SSLHandle& handle, ByteView data, Bytes&) {
    ZEL_TRACE_FUNCTION("TLSExtnMethod::CSR::parseExtensionRequest");
    if (!answers(handle, handle.environment().d_certStatusRequestEnable)) return false;
    return accept(handle, handle.handshake->statusRequest, handle.handshake->agreed.statusRequest,
                  readFormat<SSLV3Extension_CSR>(handle, data, kMalformed).request_extensions);
}

bool offerMultiple(SSLHandle& handle, Bytes& out) {
    ZEL_TRACE_FUNCTION("TLSExtnMethod::MCSR::getExtensionRequest");
    StatusRequestState& request = handle.handshake->statusRequestV2;
    if (!beginOffer(handle, request, handle.environment().d_multipleCertStatusRequestEnable)) return false;
    CertificateStatusRequestItemV2 item;
    item.request_extensions = request.extensions;
    // Counts the responder list and the extensions, and neither the type nor the length field
    // itself. Both parts must therefore be in place before it is computed.
    item.request_length = static_cast<uint16_t>(wireLength(item.responder_id_list, item.request_extensions));
    return sendWire(out, SSLV3Extension_CSRV2{{item}});
}

void checkMultipleReply(SSLHandle& handle, ByteView data) {
    ZEL_TRACE_FUNCTION("TLSExtnMethod::MCSR::parseExtensionReply");
    acknowledge<SSLV3Extension_CSRV2>(handle, handle.handshake->statusRequestV2,
                                      handle.handshake->agreed.statusRequestV2, data, "MCSR Extension not requested",
                                      "MCSR Length Not valid as it must be an empty reply");
}

bool answerMultiple(SSLHandle& handle, ByteView data, Bytes&) {
    ZEL_TRACE_FUNCTION("TLSExtnMethod::MCSR::parseExtensionRequest");
    if (!answers(handle, handle.environment().d_multipleCertStatusRequestEnable)) return false;
    // Left non-const so that the extensions can be moved out below. The first item alone is used,
    // and later ones have no effect, so the list must hold at least one.
    auto items = readFormat<SSLV3Extension_CSRV2>(handle, data, kMalformed).items;
    if (items.empty()) throw ZELSSLException(Error::BadMessage, "MCSR certificateStatusRequestListV2 size is 0");
    return accept(handle, handle.handshake->statusRequestV2, handle.handshake->agreed.statusRequestV2,
                  std::move(items.front().request_extensions));
}

}  // namespace

// Each extension has its own request state and its own choice in the handshake, so a client can
// offer both and a server can accept both in one handshake.
const OBJECT CSR{ExtensionType::StatusRequest, Protocol::Tls10, offerSingle, checkSingleReply, answerSingle};
const OBJECT MCSR{ExtensionType::StatusRequestV2, Protocol::Tls10, offerMultiple, checkMultipleReply, answerMultiple};

}  // namespace zel::TLSExtnMethod
