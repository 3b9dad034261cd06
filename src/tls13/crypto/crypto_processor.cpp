/*
 * Picks the client's or the server's traffic secret by the endpoint's role and installs it in the
 * read or write state. Finished values later take their key from the secret stored there. The
 * suite must be set before keys are installed, and keys before a Finished value is computed.
 */
#include "tls13/crypto/crypto_processor.h"

#include "common/exception.h"

namespace zel {

const tls13CipherSuite& tls13CryptoProcessor::cipherSuite() const {
    if (!suite_) throw ZELSSLException(Error::InvalidState, "No hash selected");
    return *suite_;
}

void tls13CryptoProcessor::advanceReadKeys(KeyPhase phase, const TrafficSecrets& secrets,
                                           tls13CryptoHKDFInstance& expander) {
    // What is read was sent by the peer: a server, with `isServer_` true, asks for `of(false)`,
    // the client's secret.
    read_.advanceKeys(phase, cipherSuite(), secrets.of(!isServer_), expander);
}

void tls13CryptoProcessor::advanceWriteKeys(KeyPhase phase, const TrafficSecrets& secrets,
                                            tls13CryptoHKDFInstance& expander) {
    write_.advanceKeys(phase, cipherSuite(), secrets.of(isServer_), expander);
}

DigestValue tls13CryptoProcessor::verifyData(const tls13KRY& direction, ByteView transcriptHash,
                                             tls13CryptoHKDFInstance* expander) const {
    if (direction.phase() == KeyPhase::Plaintext) throw ZELSSLException(Error::InvalidState, "no handshake secrets");
    const HashAlgorithm hash = cipherSuite().hash;
    if (!expander) {
        return tls13CryptoHKDFInstance(factory_, hash, direction.trafficSecret()).finishedMac(transcriptHash);
    }
    if (expander->hash() != hash) throw ZELSSLException(Error::Internal, "");
    // `finishedMac` leaves the shared expander keyed by the finished key, so the secret is set
    // anew on each call.
    expander->replaceSecret(direction.trafficSecret());
    return expander->finishedMac(transcriptHash);
}

}  // namespace zel
