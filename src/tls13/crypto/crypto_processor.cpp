#include "tls13/crypto/crypto_processor.h"

#include "common/exception.h"

namespace zel {

const tls13CipherSuite& tls13CryptoProcessor::cipherSuite() const {
    if (!suite_) throw ZELSSLException(Error::InvalidState, "No hash selected");
    return *suite_;
}

void tls13CryptoProcessor::advanceReadKeys(KeyPhase phase, const TrafficSecrets& secrets) {
    read_.advanceKeys(phase, cipherSuite(), secrets.of(!isServer_));
}

void tls13CryptoProcessor::advanceWriteKeys(KeyPhase phase, const TrafficSecrets& secrets) {
    write_.advanceKeys(phase, cipherSuite(), secrets.of(isServer_));
}

DigestValue tls13CryptoProcessor::verifyData(const tls13KRY& direction, ByteView transcriptHash) const {
    if (direction.phase() == KeyPhase::Plaintext) throw ZELSSLException(Error::InvalidState, "no handshake secrets");
    return tls13CryptoHKDFInstance(factory_, cipherSuite().hash, direction.trafficSecret()).finishedMac(transcriptHash);
}

}  // namespace zel
