#pragma once

#include "connection/ssl_protocol.h"
#include "tls13/handshake/protocol_processor.h"

namespace zel {

/// The protocol object of TLS 1.3. It holds the application data that has not been taken yet, words a blocked
/// transport as the application has asked for, and hands the handshake on if the peer speaks an earlier version.
class TLSV13Protocol final : public SSLProtocol {
public:
    explicit TLSV13Protocol(SSLHandle& connection) : SSLProtocol(connection), protocolProcessor_(connection) {}

    const VersionTraits& traits() const override { return traitsOf(Protocol::Tls13); }

    Result Handshake(HandshakeKind how) override;
    Result Handshake() override;
    Result ReHandshake() override { throw ZELSSLException(Error::Internal, ""); }
    Result Close() override;

    Transfer Receive(MutableByteView buffer) override;
    Transfer Peek(MutableByteView buffer) override;
    size_t pendingBytes() const override { return pendingAppData_.size(); }
    Transfer Send(ByteView data) override;
    size_t recordPayloadLimit() const override { return kMaxPlaintextLength; }

    Result SendAlert(AlertLevel, Alert) override { throw ZELSSLException(Error::Internal, ""); }

    Result KeyUpdate() override;
    Result SendTicket() override;
    Result SendPostHskCertificateRequest() override;
    Bytes GetHandshakeTraffic() override { return protocolProcessor_.getAllHSTraffic(); }
    size_t openCertificateRequests() override { return protocolProcessor_.openCertificateRequests(); }

    tls13ProtocolProcessor& protocolProcessor() { return protocolProcessor_; }

private:
    SSLProtocol& fallBack();
    /// A record read meanwhile may be opened straight into `destination`, which the reader then owns whole.
    Transfer copyPending(MutableByteView buffer, MutableByteView destination);

    tls13ProtocolProcessor protocolProcessor_;
    /// The rest of the last record read, where it was decrypted.
    ByteView pendingAppData_;
};

}  // namespace zel
