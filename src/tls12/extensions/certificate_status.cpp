// The CertificateStatus message, which carries the OCSP responses that a server staples to its Certificate.

#include "certificates/peer_chain.h"
#include "certificates/stapling.h"
#include "common/trace.h"
#include "platform/revocation/ocsp.h"
#include "tls12/engine/protocol.h"
#include "wire/tls12/certificate.h"

namespace zel {
namespace {

using zelsslProtocolDissector::CertificateStatusType;
using zelsslProtocolDissector::TLSV10CertificateStatus;

/// The width of the length before each response in the test data for status_request_v2.
constexpr size_t kTestResponseLengthSize = 2;

// Returns at most one response, and configured test data takes the place of a generated one.
std::vector<Bytes> singleResponse(const SSLHandle& handle) {
    ZEL_TRACE_FUNCTION("TLSExtnMethod::CSR::generateOCSPResponse");
    const Bytes& testData = handle.environment().d_testOcspResponseData;
    if (!testData.empty()) return {testData};
    return generateOCSPResponses(handle, handle.handshake->statusRequest.extensions, 1);
}

std::vector<Bytes> splitTestData(ByteView testData) {
    zelsslData in(testData);
    // The first response must be present, while the second is optional and dropped if empty. The
    // bytes 00 02 AA BB 00 01 CC give two responses, AA BB and CC.
    std::vector<Bytes> responses{toBytes(in.readVector(kTestResponseLengthSize))};
    const ByteView second = in.atEnd() ? ByteView() : in.readVector(kTestResponseLengthSize);
    if (!second.empty()) responses.push_back(toBytes(second));
    return responses;
}

std::vector<Bytes> multipleResponses(const SSLHandle& handle, size_t certificatesSent) {
    ZEL_TRACE_FUNCTION("TLSExtnMethod::MCSR::generateOCSPResponse");
    const Bytes& testData = handle.environment().d_testOcspResponseData;
    if (!testData.empty()) return splitTestData(testData);
    // Clients refuse a response about a CA whose issuer was not sent.
    const size_t most = std::max<size_t>(certificatesSent - 1, 1);
    // The limit is one less than the certificates sent, but at least one: three certificates allow
    // two responses, and a single certificate still allows one.
    return generateOCSPResponses(handle, handle.handshake->statusRequestV2.extensions, most);
}

TLSV10CertificateStatus readStatus(SSLProtocol& protocol, ByteView body) try {
    // A body that does not decode is traced and then ends in fail, so callers get complete fields
    // or none at all.
    return decodeWire<TLSV10CertificateStatus>(body);
} catch (const zelsslDissectorException& malformed) {
    cms_traceException(malformed);
    protocol.fail(Alert::HandshakeFailure, Error::BadMessage, "mesg too small");
}

// An empty result means that the stapled responses were accepted; otherwise it carries the alert
// and text for the caller to fail with.
std::optional<StapleRefusal> verifyStatus(SSLHandle& handle, const TLSV10CertificateStatus& status) {
    const HandshakeState& state = *handle.handshake;
    const ByteView chain = state.peerCertificateChain;
    if (status.status_type == CertificateStatusType::Ocsp) {
        // The status type must match the extension that the server acknowledged. A server that
        // acknowledged only status_request_v2 may not send a single response, and the test below
        // covers the reverse.
        if (!handle.handshake->agreed.statusRequest.acknowledged)
            return StapleRefusal{Alert::HandshakeFailure, "CSR not expected"};
        return verifyOCSPResponse(handle, chain, status.ocsp_response, state.statusRequest.extensions);
    }
    if (!handle.handshake->agreed.statusRequestV2.acknowledged)
        return StapleRefusal{Alert::HandshakeFailure, "MSR not expected"};
    const std::vector<ByteView> responses(status.response_list.begin(), status.response_list.end());
    return verifyOCSPResponseList(handle, chain, responses, state.statusRequestV2.extensions);
}

}  // namespace

Result SSLV3Protocol::SendCertificateStatus(size_t certificatesSent) {
    // If both extensions were accepted, the single response of status_request wins. If neither
    // was, the message is skipped and the result is still success.
    const bool single = handle.handshake->agreed.statusRequest.accepted;
    if (!single && !handle.handshake->agreed.statusRequestV2.accepted) return {};
    ZEL_TRACE_FUNCTION("TLSV10Protocol::SendCertificateStatus");

    std::vector<Bytes> responses = single ? singleResponse(handle) : multipleResponses(handle, certificatesSent);
    // The message was promised by accepting the extension, so an empty list is replaced by an OCSP
    // "unauthorized" response. This also guarantees that front() below has an element.
    if (responses.empty()) responses.push_back(toBytes(kOcspUnauthorized));

    TLSV10CertificateStatus status;
    if (single) {
        status.status_type = CertificateStatusType::Ocsp;
        status.ocsp_response = std::move(responses.front());
    } else {
        status.status_type = CertificateStatusType::OcspMulti;
        status.response_list.assign(responses.begin(), responses.end());
    }
    return SendHandshake(HandshakeType::CertificateStatus, encodeWire(status));
}

Result SSLV3Protocol::RcvCertificateStatus(ByteView body) {
    // Status messages came with the TLS extensions, so SSL 3.0 refuses them outright.
    if (!traits().atLeast(Protocol::Tls10)) {
        fail(Alert::HandshakeFailure, Error::BadMessage, "RcvCertificateStatus message illegal");
    }
    ZEL_TRACE_FUNCTION("TLSV10Protocol::RcvCertificateStatus");
    HandshakeState& state = handshake();
    // The message is legal only if the check of the peer's chain was put off to wait for it.
    if (!handle.handshake->agreed.statusValidationDeferred()) {
        fail(Alert::HandshakeFailure, Error::BadMessage, "RcvCertificateStatus message not expected");
    }
    // The staples are judged before the chain, and a refusal brings its own alert. The chain check
    // that follows is the one deferred when the Certificate arrived.
    if (const auto refusal = verifyStatus(handle, readStatus(*this, body))) {
        fail(refusal->alert, Error::BadMessage, refusal->text);
    }
    if (!checkPeerChain(handle, state.peerCertificateChain, ChainCheck::AfterStapling).ok()) {
        fail(Alert::HandshakeFailure, Error::BadMessage, "Expected certificatestatus but rc was negative");
    }
    // Set only after both checks have passed, since the failures above leave the method first.
    state.peerChainValidated = true;
    return {};
}

}  // namespace zel
