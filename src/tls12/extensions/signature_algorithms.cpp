/*
 * Carries the signature and hash pairs that a client accepts. A new client session takes them from
 * the environment, and a resumed one repeats those kept in the session. The server notes the pairs
 * for new sessions and sends nothing back, which is why a client refuses any reply.
 */
#include "tls12/extensions/extension_support.h"
#include "tls12/key_exchange/signatures.h"

namespace zel::TLSExtnMethod {
namespace {

bool offer(SSLHandle& handle, Bytes& out) {
    ZelSSLSession& session = *handle.session;
    if (session.isNew)
        session.signatureAlgorithms = encodePairs(handle.environment().d_sigAlgList.getSigAlgListValues());
    if (session.signatureAlgorithms.empty()) return false;
    handle.handshake->offeredSignatureAlgorithms = session.signatureAlgorithms;
    return sendWire(out, zelsslDissector_Vector<2, ByteView>(session.signatureAlgorithms));
}

void checkReply(SSLHandle& handle, ByteView) {
    refuse(handle, Alert::UnsupportedExtension, "SA Extension sent by Server is illegal");
}

bool answer(SSLHandle& handle, ByteView data, Bytes&) {
    if (!handle.session->isNew) return false;
    notePeerPairs(handle, readList(handle, data, 2, "SA Length Not valid", "SA List Length Not valid"));
    // Ending up without a pair is fatal only if the environment has an allowed list; otherwise the
    // handshake goes on.
    if (handle.handshake->peerSigAlgs.empty() && !handle.environment().d_sigAlgAllowedList.empty()) {
        handle.protocol().fail(Alert::HandshakeFailure, Result::fromCode(ZEL_ERROR_CERTIFICATE_INVALIDSIGALG),
                               "No matching allowed sigalg");
    }
    return false;
}

}  // namespace

const OBJECT SA{ExtensionType::SignatureAlgorithms, Protocol::Tls12, offer, checkReply, answer};

}  // namespace zel::TLSExtnMethod
