#pragma once

#include <span>

#include "platform/x509/certificate.h"
#include "tls13/handshake/message_processor.h"

namespace zel {

/// Certificate (RFC 8446 section 4.4.2), of either side, in the handshake or after it.
class tls13Certificate : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    /// A client without a chain that suits the server sends an empty list.
    Bytes encode();
    /// Leaves the peer's chain and key in the state, unless the list is empty. May return a validation event.
    Result decode(tls13Message message);

private:
    std::span<const CertificatePtr> chooseOwnChain() const;

    void checkContext(ByteView context) const;
    void takeEntries(const zelsslTLS13::TLSV13Certificate& certificate);
    Result validate() const;
    void testPeerChain(const CertificateChain& chain);

    bool tls13CheckCertificateSignatureScheme(const CertificateChain& chain, std::span<const uint16_t> schemes) const;
    bool hasFitKeyUsage(const CertificateChain& serverChain) const;
};

}  // namespace zel
