/*
 * Ties the Kyber exchange and its key schedule to a handshake, whose state keeps them so that
 * successive messages work on one instance.
 */
#include "tls13/post_quantum/pqc_crypto_processor.h"

#include "common/trace.h"
#include "tls13/handshake/protocol_processor.h"

namespace zel {

tls13PQCCryptoProcessor& tls13PQCCryptoProcessor::of(tls13ProtocolProcessor& protocol) {
    auto& processor = protocol.state().postQuantum;
    if (!processor) processor = std::make_shared<tls13PQCCryptoProcessor>(protocol);
    return *processor;
}

// The initializers use the parameter because `protocol_` is declared last, and so is not yet bound
// when `kyber` and `keySchedule` are built.
tls13PQCCryptoProcessor::tls13PQCCryptoProcessor(tls13ProtocolProcessor& protocol)
    : kyber(protocol.getCryptoProcessor().factory()),
      keySchedule(protocol.getCryptoProcessor().factory(), protocol.handle().isServer),
      protocol_(protocol) {
    ZEL_TRACE_FUNCTION("tls13PQCCryptoProcessor::tls13PQCCryptoProcessor");
}

void tls13PQCCryptoProcessor::makeHandshakeSecrets() {
    const HashAlgorithm hash = protocol_.getCryptoProcessor().cipherSuite().hash;
    // The transcript is hashed at this moment, so both peers must call this at the same point or
    // their keys differ.
    keySchedule.makeHandshakeSecrets(hash, kyber.getSharedSecret(), protocol_.state().transcript.transcriptHash(hash));
}

}  // namespace zel
