/*
 * Declares the messages with which a server answers a ClientHello and then sends its encrypted
 * extensions; each class writes its message for a server and reads it for a client.
 */
#pragma once

#include "tls13/handshake/message_processor.h"

namespace zel {

/// ServerHello and HelloRetryRequest (RFC 8446 sections 4.1.3 and 4.1.4), which differ in little but their random.
class tls13ServerHello : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    Bytes encode();
    Bytes encodeRetryRequest();
    HelloOutcome decode(tls13Message message);

private:
    void fillLegacyFields(zelsslTLS13::TLSV13ServerHello& hello) const;
    void decodeRetryRequest(const zelsslTLS13::TLSV13ServerHello& request);
    void noteMark(const HelloRandom& random) const;
    void refuseDowngrade(const HelloRandom& random) const;
    // Not only a check: through takeCipherSuite() it also sets the connection's suite, unless a
    // retry has fixed it already.
    void checkLegacyFields(const zelsslTLS13::TLSV13ServerHello& hello);
    void takeCipherSuite(uint16_t code);
    void recordInSession();
};

/// EncryptedExtensions (RFC 8446 section 4.3.1).
class tls13EncryptedExtensions : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    Bytes encode();
    void decode(tls13Message message);
};

}  // namespace zel
