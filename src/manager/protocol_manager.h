#pragma once

#include <memory>
#include <vector>

#include "connection/ssl_handle.h"

namespace zel {

/// Owns a connection's protocol objects: starts with that of the highest enabled version, and switches to the one that
/// the hellos agree on.
class SSLProtocolManager final : public ProtocolSelector {
public:
    /// Throws when the connection has no version enabled.
    explicit SSLProtocolManager(SSLHandle& connection);

    SSLProtocol& getProtocol() override { return *currentProtocol_; }
    void setProtocol(ProtocolVersion offered) override;
    std::optional<ProtocolVersion> getTLSSupportedVersionExtn(const ClientHelloFields* clientHello) override;
    void resetInitialProtocol(ProtocolMask mask) override;

private:
    [[noreturn]] void refuseVersion(ProtocolVersion offered);
    void pushProtocol(Protocol protocol);
    void replaceProtocol(ProtocolMask mask);

    SSLHandle& handle_;
    std::unique_ptr<SSLProtocol> currentProtocol_;
    /// Replaced objects, which may still be running.
    std::vector<std::unique_ptr<SSLProtocol>> protocolStack_;
};

/// A connection with its protocol manager. The caller gives it a session and a key, and then starts its handshake.
std::shared_ptr<SSLHandle> createConnection(ProtocolMask enabled, ZELSSLSocHandle& socket, bool isServer);

/// After a client's first handshake: when that used an export suite and the server's certificate allows step-up,
/// renegotiates with the strong suites. Otherwise does nothing.
Result renegotiateForStepUp(SSLHandle& handle);

}  // namespace zel
