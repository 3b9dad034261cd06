/*
 * Walks one HKDF instance forward from the early secret to the handshake secret and then the
 * master secret. The handshake and master steps each derive and keep both sides' traffic secrets,
 * and the step that follows refuses to run while these are empty. A ticket's early secret and its
 * binder are made apart from this, by free functions with instances of their own.
 */
#include "tls13/crypto/key_schedule.h"

#include "common/exception.h"

namespace zel {

tls13CryptoKeySchedule::tls13CryptoKeySchedule(const ZELKRYCompositeAlgorithmFactory& factory,
                                               const tls13CipherSuite& suite, ByteView earlySecret)
    : stage_(factory, suite.hash,
             earlySecret.empty() ? tls13CryptoHKDFInstance::derivedWithoutKey(suite.hash).view() : earlySecret),
      expander_(factory, suite.hash, {}) {
    // Until the shared secret comes, the stage holds the salt of the handshake secret: derived from the ticket's early
    // secret here, or the constant that stands for it without one.
    if (!earlySecret.empty()) stage_.replaceSecret(stage_.deriveSecret("derived"));
}

void tls13CryptoKeySchedule::makeHandshakeSecrets(ByteView sharedSecret, ByteView transcriptHash) {
    if (sharedSecret.empty()) throw ZELSSLException(Error::InvalidState, "no shared secret");
    // This uses up the salt that the constructor left as the key: a second call would take the
    // handshake secret as its salt and give different traffic secrets.
    stage_.extract(sharedSecret);
    handshakeTraffic_ = {stage_.expandLabel("c hs traffic", transcriptHash),
                         stage_.expandLabel("s hs traffic", transcriptHash)};
}

void tls13CryptoKeySchedule::makeMasterSecrets(ByteView transcriptHash) {
    if (handshakeTraffic_.client.empty()) throw ZELSSLException(Error::InvalidState, "no handshake secrets");
    // No further key material is mixed in, and `extract` puts zeros in place of the empty view.
    stage_.advance({});
    applicationTraffic_ = {stage_.expandLabel("c ap traffic", transcriptHash),
                           stage_.expandLabel("s ap traffic", transcriptHash)};
}

DigestValue tls13CryptoKeySchedule::makeResumptionMasterSecret(ByteView transcriptHash) {
    if (applicationTraffic_.client.empty()) throw ZELSSLException(Error::InvalidState, "no masterSecrets secrets");
    // Expanding the application secrets did not change the stage's key, so it still holds the
    // master secret.
    return stage_.expandLabel("res master", transcriptHash);
}

DigestValue tls13TicketEarlySecret(const ZELKRYCompositeAlgorithmFactory& factory, const tls13CipherSuite& suite,
                                   ByteView resumptionMasterSecret, ByteView ticketNonce) {
    tls13CryptoHKDFInstance hkdf(factory, suite.hash, resumptionMasterSecret);
    // The inner expansion runs first, under the resumption secret; only then does the extraction
    // re-key the instance with zeros.
    return hkdf.extractWithoutSalt(hkdf.expandLabel("resumption", ticketNonce));
}

DigestValue makeBinder(const ZELKRYCompositeAlgorithmFactory& factory, const tls13CipherSuite& suite,
                       ByteView earlySecret, ByteView truncatedTranscriptHash) {
    tls13CryptoHKDFInstance hkdf(factory, suite.hash, earlySecret);
    hkdf.replaceSecret(hkdf.deriveSecret("res binder"));
    return hkdf.finishedMac(truncatedTranscriptHash);
}

}  // namespace zel
