#pragma once

#include <memory>
#include <string>

#include "connection/handshake_input.h"
#include "connection/handshake_state.h"
#include "connection/ssl_protocol.h"
#include "connection/transport.h"
#include "settings/soc_handle.h"

namespace zel {

class ZELKeyRecord;
class ZELValQueueEntry;
struct StreamState;
class ZelSSLSession;

/// Where a connection up to TLS 1.2 stands. The last three are the three before `Connect` again, in a renegotiation.
enum class ConnectionState : uint8_t {
    Initial,
    Negotiate,
    ChangeCipherSpecPending,
    FinishedPending,
    Connect,
    ConnectedNegotiate,
    ConnectedChangeCipherSpecPending,
    ConnectedFinishedPending,
};

/// What a TLS 1.3 handshake chose, for the application to read.
struct Tls13Choices {
    ZELTLSV13PeerSupportedGroupsList peerGroups;
    NamedGroup group = NamedGroup::None;
    /// The signature schemes that each side signed with; 0 if it did not sign.
    uint16_t ownScheme = 0;
    uint16_t peerScheme = 0;
};

/// What the hellos agreed that outlasts the handshake, for the rest of the connection and for the application: it
/// holds until a later handshake settles it again. What they settle for one handshake alone is `HandshakeChoices`.
struct HelloChoices {
    /// Null until a hello has settled it.
    const VersionTraits* version = nullptr;
    /// The suite's code, or the three bytes of an SSL 2.0 cipher kind.
    uint32_t negotiatedCipher = 0;
    /// RFC 5746 renegotiation information is in effect.
    bool secureRenegotiation = false;
    std::string serverName;
    bool npnNegotiated = false;
    Bytes npnProtocol;
    bool alpnNegotiated = false;
    Bytes alpnProtocol;
};

/// The secure connection behind a socket: what all its protocol objects share, and what outlives a handshake.
struct SSLHandle {
    /// Starts with the state of its first handshake.
    SSLHandle(ProtocolMask enabled, ZELSSLSocHandle& owner, bool server);
    virtual ~SSLHandle();

    SSLProtocol& protocol() const { return protocolManager->getProtocol(); }
    bool speaks(Protocol candidate) const { return agreed.version && agreed.version->protocol == candidate; }
    ZELSSLEnvHandle& environment() const { return socket.d_env; }
    ZELSSLConnSettings& settings() const { return socket.d_settings; }

    /// Notes whether a server asks for, or requires, a client certificate.
    void setHandshakeKind(HandshakeKind how);
    /// Replaces all per-handshake state, for a renegotiation or a restart.
    void Reset();
    /// Makes `session` a new one that holds nothing of the last but the peer id.
    void startNewSession();
    /// Makes what the handshake proved the connection's own, and frees the rest of its state.
    void completeHandshake();
    /// Ends the connection for good, and forgets a peer that was not proved.
    void markFailed();

    /// The session to show the application: in a renegotiation, that of the last completed handshake.
    const ZelSSLSession& provenSession() const { return establishedSession ? *establishedSession : *session; }
    /// Likewise the peer's certificate entries. Those of a first handshake show at once, for the callbacks that judge
    /// them.
    ByteView provenPeerChain() const;

    /// Hands a handshake that began as TLS 1.3 to the older versions. `sentClientHello` is the client's own message
    /// with its header, and empty on a server. `received` is the peer's hello and whatever handshake bytes followed
    /// it. The caller goes on with `resetInitialProtocol`, and then either `Handshake` of the new object.
    void loadFallbackMessages(ByteView sentClientHello, ByteView received);

    bool isUsingNonBlockingHandshakes() const { return environment().d_useIoEventsHandshake; }
    /// Client: whether the hello offers session_ticket.
    bool isSessionTicketEnabled() const;

    ZELSSLSocHandle& socket;
    ZELContext& context;
    Transport transport{socket};
    const bool isServer;
    ProtocolMask enabledProtocols;
    std::unique_ptr<ProtocolSelector> protocolManager;

    ConnectionState ssl_State = ConnectionState::Initial;
    /// Null outside a handshake.
    std::unique_ptr<HandshakeState> handshake;
    HandshakeInput handshakeInput;
    /// The records of SSL 3.0 to TLS 1.2, which outlast a change of protocol object.
    std::shared_ptr<StreamState> stream;
    /// The session that the running handshake builds or resumes, or else that of the last one.
    std::unique_ptr<ZelSSLSession> session;
    /// During a renegotiation, the session from before it; else null.
    std::unique_ptr<ZelSSLSession> establishedSession;
    /// The own key and certificate; null if there is none.
    const ZELKeyRecord* keyRecord = nullptr;

    /// A handshake has failed or a fatal alert has passed, and the connection stays failed.
    bool failed = false;
    /// The application has sent close_notify.
    bool closed = false;
    /// With I/O events: the data of an application write that met a blocked transport, until a later write finishes
    /// it.
    SecretBytes interruptedWrite;

    /// Server: it asks for a client certificate. Client: it was asked for one in this handshake.
    bool clientAuthRequested = false;
    bool clientAuthRequired = false;
    /// The peer's chain is left to the application to judge.
    bool clientAuthPassThrough = false;
    bool stepUpApproved = false;
    /// The chain whose validation the handshake is waiting for, with validation events.
    std::shared_ptr<ZELValQueueEntry> pendingValidation;

    // Renegotiation (RFC 5746)
    bool renegotiating = false;
    Bytes clientVerifyData;
    Bytes serverVerifyData;

    // What the hellos agreed
    HelloChoices agreed;
    Tls13Choices tls13Choices;

    // What the last handshake left for the application to read
    Bytes lastTranscript;
    /// The entries of the peer's last Certificate message.
    Bytes lastPeerChain;
};

}  // namespace zel
