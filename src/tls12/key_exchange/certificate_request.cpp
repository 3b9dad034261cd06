/*
 * Asks a client for a certificate, and on the client reads that request. Both directions follow
 * one layout: certificate types, then signature pairs from TLS 1.2 on, then the names of
 * authorities. The receiver stores the pairs in the handshake state, where
 * peerAcceptsChainAlgorithms() finds them when the client's own chain is checked. It marks client
 * authentication as requested only after the whole message has been accepted.
 */
#include "certificates/own_key.h"
#include "common/trace.h"
#include "environment/context.h"
#include "tls12/engine/protocol.h"
#include "tls12/key_exchange/signatures.h"

namespace zel {
namespace {

// These numbers go onto the wire as single bytes, so they are fixed by the protocol.
enum ClientCertificateType : uint8_t { kRsaSign = 1, kDssSign = 2, kEcdsaSign = 64 };

/// RSA comes first: before TLS 1.2 it is the only one.
constexpr uint8_t kRequestedTypes[] = {kRsaSign, kDssSign, kEcdsaSign};

using TypeList = zelsslDissector_Vector<1, ByteView>;
using PairList = zelsslDissector_Vector<2, ByteView>;
using AuthorityList = zelsslDissector_Vector<2, ByteView>;

/// A client without a certificate counts as RSA.
ClientCertificateType ownCertificateType(const ZELKeyRecord* key) {
    if (!key || key->chain().empty()) return kRsaSign;
    switch (key->certificate()->keyType()) {
        case KeyType::Dsa: return kDssSign;
        case KeyType::Ec: return kEcdsaSign;
        default: return kRsaSign;
    }
}

/// A server that names no allowed pair is answered with whatever is allowed.
void noteRequestedPairs(SSLHandle& handle, ByteView pairs) {
    // The list must not stay empty, or a client would find each certificate of its own
    // unacceptable in TLS 1.2.
    notePeerPairs(handle, pairs);
    SignatureAlgorithmPairs& noted = handle.handshake->peerSigAlgs;
    if (noted.empty()) noted = handle.environment().d_sigAlgAllowedList.getSigAlgListValues();
}

}  // namespace

Result SSLV3Protocol::SendCertificateRequest() {
    ZEL_TRACE_FUNCTION(traits().atLeast(Protocol::Tls12) ? "TLSV12Protocol::SendCertificateRequest"
                                                         : "SSLV3Protocol::SendCertificateRequest");
    const ZELSSLEnvHandle& environment = handle.environment();
    // Switching the names off sends an empty list, not a shorter message, since the field itself
    // is mandatory.
    const ByteView authorities = environment.d_certReqDnListEnable ? handle.context.caNameList() : ByteView();
    ZEL_TRACE_INFO("SendCertificateRequest dnlist size = ", authorities.size(), '\n');

    Bytes body;
    if (traits().atLeast(Protocol::Tls12)) {
        SignatureAlgorithmPairs pairs = environment.d_sigAlgList.getSigAlgListValues();
        // An empty configuration falls back to the library's defaults, so the request still names
        // pairs.
        if (pairs.empty()) pairs = ZELSigAlgList::getDefaultSigAlgListValues();
        appendWire(body, TypeList(ByteView(kRequestedTypes)), zelsslDissector_Length2ByteVector(encodePairs(pairs)));
    } else {
        appendWire(body, TypeList(ByteView(kRequestedTypes).first(1)));
    }
    appendWire(body, AuthorityList(authorities));
    return SendHandshake(HandshakeType::CertificateRequest, body);
}

Result SSLV3Protocol::RcvCertificateRequest(ByteView body) {
    ZEL_TRACE_FUNCTION(traits().atLeast(Protocol::Tls12) ? "TLSV12Protocol::RcvCertificateRequest"
                                                         : "SSLV3Protocol::RcvCertificateRequest");
    const bool hasPairs = traits().atLeast(Protocol::Tls12);
    zelsslData in(body);

    const auto types = in.tryRead<TypeList>();
    if (!types) return Error::BadMessage;
    // From TLS 1.2 on the server must ask for the type of the client's own key: an EC key needs 64
    // among the types. Before that, 1 for RSA must be there whatever the key is.
    if (std::ranges::count(*types, hasPairs ? ownCertificateType(handle.keyRecord) : kRsaSign) == 0) {
        ZEL_TRACE_INFO(hasPairs ? "Unsupported certificate type requested." : "Unsupported certificate.");
        return refuse(Alert::UnsupportedCertificate, Error::UnsupportedCertificateType);
    }
    if (hasPairs) {
        const auto pairs = in.tryRead<PairList>();
        if (!pairs) return Error::BadMessage;
        noteRequestedPairs(handle, *pairs);
    }
    const auto authorities = in.tryRead<AuthorityList>();
    // Bytes left over after the authorities make the message malformed.
    if (!authorities || !in.atEnd()) return Error::BadMessage;
    if (authorities->empty()) ZEL_TRACE_INFO("Empty DN List");

    const Result chosen = cms_processServerIssuersList(handle, *authorities);
    // Only this error is answered with an alert here; other failures are passed up as they are.
    if (chosen == Error::CoreBadCertificate) return refuse(Alert::HandshakeFailure, chosen);
    ZEL_TRY(chosen);
    handle.clientAuthRequested = true;
    return {};
}

}  // namespace zel
