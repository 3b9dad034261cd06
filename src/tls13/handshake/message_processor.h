#pragma once

#include "tls13/handshake/protocol_processor.h"

namespace zel {

/// What a received hello leads to.
enum class HelloOutcome { Accepted, Retry, Fallback };

/// The base of the short-lived objects that build or judge one handshake message. Their `encode` gives the whole
/// message, and their `decode` takes one whose type and place the sequencer has checked. Neither touches the
/// transport or adds to the transcript.
class tls13HandshakeMessageProcessor {
public:
    explicit tls13HandshakeMessageProcessor(tls13ProtocolProcessor& owner)
        : protocol(owner), handle(owner.handle()), crypto(owner.getCryptoProcessor()) {}

protected:
    [[noreturn]] void fail(Alert alert, Result code) const { protocol.fail(alert, code); }

    tls13HandshakeState& state() const { return protocol.state(); }
    ZELSSLEnvHandle& environment() const { return handle.environment(); }
    DigestValue transcriptHash() const { return state().transcript.transcriptHash(crypto.cipherSuite().hash); }

    tls13ProtocolProcessor& protocol;
    SSLHandle& handle;
    tls13CryptoProcessor& crypto;
};

}  // namespace zel
