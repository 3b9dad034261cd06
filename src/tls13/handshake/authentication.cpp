/*
 * Builds and checks CertificateVerify, a signature over the transcript hash, and Finished, a value
 * computed from that hash and the handshake's secrets. Each decode works from the local
 * transcript, so both ends must have hashed the same messages when it runs. A verified Finished is
 * what moves the peer's chain from the handshake state to the handle and the session.
 */
#include "tls13/handshake/authentication.h"

#include "common/constant_time.h"
#include "common/trace.h"
#include "environment/key_record.h"
#include "session/session.h"
#include "tls13/crypto/signature_schemes.h"

namespace zel {

using namespace zelsslTLS13;

Bytes tls13CertificateVerify::encode() {
    ZEL_TRACE_FUNCTION("tls13CertificateVerify::encode");
    if (!handle.keyRecord) throw ZELSSLException(Error::InvalidState, "Key Record is NULL");
    // The scheme must be one that the peer sent and must also suit this side's key.
    const auto scheme = chooseScheme(handle.keyRecord->GetPublicKey());
    if (!scheme) failForLackOfScheme();

    // The first argument says whether the signer is the server, so decode passes the negated value
    // for the peer.
    const Bytes content = certificateVerifyContent(handle.isServer, transcriptHash());
    const TLSV13CertificateVerify message{*scheme, sign(*handle.keyRecord, *scheme, content)};
    handle.tls13Choices.ownScheme = *scheme;
    return encodeHandshake(message);
}

void tls13CertificateVerify::decode(tls13Message message) {
    ZEL_TRACE_FUNCTION("tls13CertificateVerify::decode");
    const auto [scheme, signature] = decodeWire<TLSV13CertificateVerifyView>(message.body());
    // The scheme must be among those configured here and must fit the key's size. Both are settled
    // before the signature is checked.
    if (!environment().d_sigSchemeList.getSigSchemeListValues().contains(scheme)) failForLackOfScheme();
    // The peer's public key must already be in the state, as it is dereferenced without a test.
    const PublicKey& key = *state().peerPublicKey;
    if (!keySizeFitsScheme(scheme, key)) fail(Alert::IllegalParameter, Error::CoreBadMessage);

    verify(key, scheme, signature, certificateVerifyContent(!handle.isServer, transcriptHash()));
    // Recorded only for a good signature, because verify otherwise fails without returning.
    handle.tls13Choices.peerScheme = scheme;
}

std::optional<uint16_t> tls13CertificateVerify::chooseScheme(const PublicKey& key) const {
    return chooseSignatureScheme(state().peerSignatureSchemes, key);
}

Bytes tls13CertificateVerify::sign(const ZELKeyRecord& key, uint16_t scheme, ByteView content) const {
    return signData(key, scheme, content);
}

void tls13CertificateVerify::verify(const PublicKey& key, uint16_t scheme, ByteView signature, ByteView content) const {
    if (verifySignature(key, scheme, signature, content)) return;
    ZEL_TRACE_ERROR(" hash did not match");
    fail(Alert::DecryptError, Error::CoreBadPeer);
}

void tls13CertificateVerify::failForLackOfScheme() const {
    ZEL_TRACE_INFO("No matching alg for certificate verify");
    fail(Alert::HandshakeFailure, Error::CoreNoCertificate);
}

Bytes tls13Finished::encode() {
    ZEL_TRACE_FUNCTION("tls13Finished::encode");
    return encodeHandshake(crypto.finishedVerify(transcriptHash(), expander()).view(), HandshakeType::Finished);
}

void tls13Finished::decode(tls13Message message) {
    ZEL_TRACE_FUNCTION("tls13Finished::decode");
    // The comparison takes constant time, so its duration does not tell how many leading bytes
    // were right.
    if (!zelsslConstTimeCompare(message.body(), crypto.finishedVerifyDecode(transcriptHash(), expander()))) {
        fail(Alert::DecryptError, Error::CoreBadMessage);
    }
    const bool certificateReceived = !state().peerCertificateChain.empty();
    // The chain is stored before the callback runs, so that the callback finds it in place. A
    // client gets the call even without a peer chain, a server only with one.
    if (certificateReceived) publishPeerChain();
    if ((certificateReceived || !handle.isServer) && environment().d_peerCertReadyAgent) {
        ZEL_TRACE_INFO("Calling peer cert ready callback");
        environment().d_peerCertReadyAgent(handle.socket);
    }
}

tls13CryptoHKDFInstance* tls13Finished::expander() const {
    // With no key schedule the result is null, and the crypto calls above are passed that null.
    std::optional<tls13CryptoKeySchedule>& schedule = state().keySchedule;
    return schedule ? &schedule->expander() : nullptr;
}

void tls13Finished::publishPeerChain() {
    const auto lock = protocol.lockSession();
    handle.lastPeerChain = toBytes(state().peerCertificateChain);
    // The 3 is the width in bytes of the length prefix, which the session's copy leaves out.
    handle.session->peerCertChain = toBytes(zelsslData(handle.lastPeerChain).readVector(3));
}

}  // namespace zel
