#pragma once

#include "tls13/handshake/message_processor.h"

namespace zel {

/// CertificateRequest (RFC 8446 section 4.3.2), in the handshake or after it.
class tls13CertificateRequest : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    Bytes encode();
    void decode(tls13Message message);

private:
    uint32_t nextContext() const;
};

}  // namespace zel
