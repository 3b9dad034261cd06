/*
 * Runs a socket's handshake, from the beginning or from where an event left it. Under the socket's
 * guard, the state decides: a waiting handshake goes on with its present connection, while any
 * other state drops that connection and starts anew. A new start settles the versions, builds a
 * connection with its session, stores it in the socket and only then lets the engine run, so that
 * a later call finds it there when the handshake has to wait.
 */
#include "api/call_frame.h"
#include "api/offered_versions.h"
#include "api/socket_events.h"
#include "api/socket_guards.h"
#include "certificates/own_key.h"
#include "environment/context.h"
#include "manager/protocol_manager.h"

namespace zel {
namespace {

HandshakeKind handshakeKindOf(const ZELSSLConnSettings& settings) {
    switch (settings.d_sessionType) {
        case ZEL_SERVER_SESSION: return HandshakeKind::Server;
        case ZEL_SERVER_SESSION_WITH_CL_AUTH: return HandshakeKind::ServerAskingForCertificate;
        case ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL: return HandshakeKind::ServerRequiringCertificate;
        default: return settings.d_sslv2HelloEnable ? HandshakeKind::ClientWithV2Hello : HandshakeKind::Client;
    }
}

/// Whether the peer's chain is left to the application to judge.
bool passesThrough(const ZELSSLSocHandle& socket) {
    // Each side looks at the setting for its peer: a client at the server's, a server at the
    // client's. A plain server asks for no certificate and so has no chain to judge.
    switch (socket.d_settings.d_sessionType) {
        case ZEL_CLIENT_SESSION: return socket.d_env.d_serverAuthType == ZEL_SERVER_AUTH_PASSTHRU;
        case ZEL_SERVER_SESSION: return false;
        default: return socket.d_env.d_clientAuthType == ZEL_CLIENT_AUTH_PASSTHRU;
    }
}

/// A random id that reads as a text.
std::string ZELgetpeeridEx(const ZELKRYCompositeAlgorithmFactory& factory) {
    ZEL_TRACE_FUNCTION("ZELgetpeeridEx");
    std::string id(asText(factory.randomBytes(kPeerIdSize)));
    // A zero byte would end the id early wherever it is read as a C string.
    std::ranges::replace(id, '\0', ' ');
    return id;
}

/// What names the peer in the session cache: the application's id, or else a random one that the socket keeps.
Bytes settlePeerId(ZELSSLSocHandle& socket) {
    if (socket.d_peerId.empty()) {
        ZEL_TRACE_INFO("peer_id generated");
        // Kept on the socket, so its next handshake finds the id filled in and names the same peer
        // in the cache.
        socket.d_peerId = ZELgetpeeridEx(socket.d_env.d_context->factory());
    } else {
        ZEL_TRACE_INFO("peer_id from application");
    }
    Bytes peerId = padPeerId(asBytes(socket.d_peerId));
    ZEL_TRACE_INFO("PEER_ID: \n", hexdump("HEX", peerId));
    return peerId;
}

/// A server may do without a key while a server name can still choose one, or a pre-shared key can stand in.
Result selectOwnKey(SSLHandle& connection) {
    const ZELSSLConnSettings& settings = connection.settings();
    const Result result = cms_setSSLKey(settings.d_keyringLabel, connection);
    if (result.ok()) return {};
    ZEL_TRACE_ERROR("cms_setSSLKey bad rc");
    if (!settings.d_serverNameKeyMap->isEmpty()) {
        ZEL_TRACE_INFO("postpone eval fail due to SNI");
        return {};
    }
    // Without a server name map, a pre-shared key excuses only an empty label. A label that was
    // set and cannot be used remains an error.
    return settings.d_keyringLabel.empty() && !connection.environment().d_preSharedKeyLabel.empty() ? Result() : result;
}

Result runHandshake(SSLHandle& connection) {
    ZEL_TRY(selectOwnKey(connection));
    ZEL_TRY(connection.protocol().Handshake(handshakeKindOf(connection.settings())));
    return renegotiateForStepUp(connection);
}

int startHandshake(ZELSSLSocHandle& socket) {
    // Both slots are taken before anything is changed: if another call is reading or writing, this
    // throws and the old connection stays as it was.
    const ZELSSLSOCReadLocker reader(socket);
    const ZELSSLSOCWriteLocker writer(socket);
    // Reset before the first step that can fail, so that an early return leaves no old wait to be
    // resumed.
    socket.d_state = SocketState::Started;
    socket.d_sslHandle.reset();
    if (CertificateChoice* const choice = socket.certificateChoiceIfAny()) choice->d_certRequests.clear();
    const ProtocolMask versions = settleOfferedVersions(socket);
    if (versions.empty()) {
        ZEL_TRACE_INFO("sslVersionSupported == 0, No Ciphers enabled!");
        return ZEL_ERROR_NO_CIPHERS;
    }

    const std::shared_ptr<SSLHandle> connection = createConnection(versions, socket, socket.d_settings.isServer());
    connection->session = std::make_unique<ZelSSLSession>(connection->isServer, settlePeerId(socket));
    connection->clientAuthPassThrough = passesThrough(socket);
    socket.d_sslHandle.reset(connection);
    // The local reference keeps the connection alive through the handshake, even if the socket's
    // slot is emptied meanwhile.
    const Result result = catchToResult([&] { return runHandshake(*connection); }, CatchFrame::Exported);
    return settleHandshake(socket, *connection, result);
}

int initialise(zel_handle handle) {
    traceHandle(handle);
    ZELSSLSocHandle* socket = asSocket(handle);
    if (!socket) return ZEL_INVALID_HANDLE;
    if (!socket->d_env.isInitialised()) return ZEL_INVALID_STATE;

    const ZELSSLSOCLocker guard(*socket);
    // For example, `HandshakeWantsRead` goes on, whereas `Started` and `OperationWantsRead` both
    // begin a new handshake.
    const bool waiting = awaitsHandshakeIo(socket->d_state) || awaitsValidation(socket->d_state);
    return waiting ? continueHandshake(*socket) : startHandshake(*socket);
}

}  // namespace
}  // namespace zel

int zel_secure_soc_init(zel_handle soc) {
    return zel::exportedCall(__func__, [&] { return zel::initialise(soc); });
}
