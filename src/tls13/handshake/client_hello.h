#pragma once

#include "tls13/handshake/message_processor.h"

namespace zel {

/// ClientHello (RFC 8446 section 4.1.2), the first and the retried one.
class tls13ClientHello : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    Bytes encode();
    HelloOutcome decode(tls13Message message);

private:
    void fillFirstHello();
    Bytes makeSessionId() const;
    zelsslTLS13::TLSV13CipherSuites offerCipherSuites() const;

    void checkAgainstFirstHello() const;
    void chooseCipherSuite();
};

}  // namespace zel
