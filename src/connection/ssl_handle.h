#pragma once

#include <memory>
#include <string>

#include "connection/handshake_state.h"
#include "connection/ssl_protocol.h"
#include "settings/soc_handle.h"

namespace zel {

class ZELKeyRecord;
class ZelSSLSession;

/// The secure connection behind a socket: what all its protocol objects share, and what outlives a handshake.
struct SSLHandle {
    SSLHandle(ProtocolMask enabled, ZELSSLSocHandle& owner, bool server);
    virtual ~SSLHandle();

    SSLProtocol& protocol() const { return protocolManager->getProtocol(); }
    ZELSSLEnvHandle& environment() const { return socket.d_env; }
    ZELSSLConnSettings& settings() const { return socket.d_settings; }

    ZELSSLSocHandle& socket;
    ZELContext& context;
    const bool isServer;
    ProtocolMask enabledProtocols;
    /// Null until a hello has settled it.
    const VersionTraits* version = nullptr;
    std::unique_ptr<ProtocolSelector> protocolManager;

    /// Null outside a handshake.
    std::unique_ptr<HandshakeState> handshake;
    std::unique_ptr<ZelSSLSession> session;
    /// The own key and certificate; null if there is none.
    const ZELKeyRecord* keyRecord = nullptr;

    /// A handshake has failed, and the connection stays failed.
    bool failed = false;
    /// The application has sent close_notify.
    bool closed = false;

    bool clientAuthRequested = false;
    bool clientAuthRequired = false;
    /// The peer's chain is left to the application to judge.
    bool clientAuthPassThrough = false;
    bool stepUpApproved = false;

    // Renegotiation (RFC 5746)
    bool renegotiating = false;
    bool secureRenegotiation = false;
    Bytes clientVerifyData;
    Bytes serverVerifyData;

    // What the hellos agreed
    /// The suite's code, or the three bytes of an SSL 2.0 cipher kind.
    uint32_t negotiatedCipher = 0;
    std::string serverName;
    bool npnNegotiated = false;
    Bytes npnProtocol;
    bool alpnNegotiated = false;
    Bytes alpnProtocol;
};

}  // namespace zel
