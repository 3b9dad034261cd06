/*
 * Carries out the operations that an application asks for by number. Most pass through
 * `continueOrRun`, which holds the socket's guard, finishes waiting work, and then takes the
 * writer slot to run the operation on the connection. An operation that meets a blocked transport
 * may leave a waiting state on the socket, and the next call starts from that state. The self-test
 * and the check of the own certificate take a separate way, since they need no connection.
 */
#include <numeric>
#include <optional>

#include "api/attributes/attribute_names.h"
#include "api/call_frame.h"
#include "api/socket_events.h"
#include "api/socket_guards.h"
#include "certificates/own_key.h"
#include "connection/ssl_handle.h"
#include "environment/context.h"
#include "platform/validation/validator.h"

namespace zel {
namespace {

int selectSecondKey(SSLHandle& connection) {
    constexpr std::string_view kLabel = "second";
    if (!connection.context.GetKeyByLabel(kLabel)) return ZEL_ERROR_BAD_KEYFILE_LABEL;
    // Remembered because a failed selection may already have changed the record; the connection
    // then goes back to the key it had.
    const ZELKeyRecord* before = connection.keyRecord;
    const Result result = cms_setSSLKey(kLabel, connection);
    if (result.ok()) return ZEL_OK;
    connection.keyRecord = before;
    return old2newerr(result);
}

int replaceSessionId(SSLHandle& connection) {
    ZelSSLSession& session = *connection.session;
    if (connection.isServer) {
        session.generateSessionID(connection.context.factory());
    } else {
        session.peerID.resize(kPeerIdSize);
        // Fills the peer id with 0, 1, 2 and so on, so that the session no longer carries the id
        // it was made with.
        std::iota(session.peerID.begin(), session.peerID.end(), 0);
        session.sessionID.clear();
    }
    return ZEL_OK;
}

// The version decides what a refresh means. TLS 1.3 updates its keys and ignores `newSession`; the
// older versions that get this far renegotiate, with `newSession` saying whether the present
// session is given up.
int refreshKeys(SSLHandle& connection, bool newSession) {
    ZELSSLSocHandle& socket = connection.socket;
    if (connection.speaks(Protocol::Ssl2)) return ZEL_ERROR_NOT_SSLV3;
    if (!connection.agreed.version) return ZEL_INVALID_STATE;
    if (connection.speaks(Protocol::Tls13)) return noteHandshakeEvent(socket, connection.protocol().KeyUpdate());

    // A client reads the server's answers within this call.
    std::optional<ZELSSLSOCReadLocker> reader;
    // Optional because a server leaves the reader slot free. For a client, a read in progress on
    // another thread makes this throw.
    if (!connection.isServer) reader.emplace(socket);
    // A repeated call must leave alone the session that its renegotiation is building.
    if (!connection.renegotiating) {
        socket.d_valManagerPtr->record() = {};
        if (newSession) {
            // Deleted while the session still has its id, which the next line clears.
            connection.context.sidCache().Delete(*connection.session);
            connection.session->sessionID.clear();
        }
        connection.session->isNew = newSession;
    }
    return noteHandshakeEvent(socket, connection.protocol().ReHandshake());
}

int uncacheSession(SSLHandle& connection) {
    connection.context.sidCache().Delete(*connection.session);
    return ZEL_OK;
}

int checkSessionCached(SSLHandle& connection) {
    // The lookup works on an object of its own, so whatever `Find` writes into it does not reach
    // the connection's session.
    ZelSSLSession probe = connection.session->lookUpKey();
    return connection.context.sidCache().Find(probe, false) ? ZEL_OK : ZEL_INVALID_SESSION;
}

int sendClose(SSLHandle& connection) {
    if (connection.speaks(Protocol::Ssl2)) return ZEL_ERROR_NOT_SSLV3;
    const Result result = connection.protocol().Close();
    // Returns before `closed` is set, because a closed connection would turn away the call that
    // has to repeat the close.
    if (result == Error::WantWrite && connection.isUsingNonBlockingHandshakes()) {
        return noteHandshakeEvent(connection.socket, result);
    }
    // A close that is to be tried again counts as closed too: later writes and operations then get
    // `ZEL_ERROR_SSL_CLOSED`.
    connection.closed = result.ok() || result.isRetry();
    return old2newerr(result);
}

bool isTls13Server(const SSLHandle& connection) {
    return connection.isServer && connection.speaks(Protocol::Tls13);
}

int sendSessionTicket(SSLHandle& connection) {
    if (!isTls13Server(connection) || !connection.environment().d_newSessionTicketEnable) return ZEL_INVALID_STATE;
    // Settled as an operation and not as a handshake, so that a blocked write is later flushed by
    // `continueOperation` instead of running the handshake again.
    return settleOperation(connection.socket, connection.protocol().SendTicket());
}

int requestClientCertificate(SSLHandle& connection) {
    if (!isTls13Server(connection) || !connection.settings().d_postHandshakeAuthEnable) return ZEL_INVALID_STATE;
    // The limit counts requests still open: with one fewer than `kMaxCertRequests` another may go
    // out, and at that number it is refused.
    if (connection.protocol().openCertificateRequests() >= ZELSSLSocHandle::kMaxCertRequests)
        return ZEL_ERROR_TOO_MANY_CERT_REQUESTS;
    return settleOperation(connection.socket, connection.protocol().SendPostHskCertificateRequest());
}

bool sendsToPeer(int operation) {
    return operation == ZEL_MISC_REFRESH_KEYS || operation == ZEL_MISC_RENEGOTIATE_NEW_SESSION ||
           operation == ZEL_MISC_SEND_CLOSE || operation == ZEL_MISC_SEND_SESSION_TICKET ||
           operation == ZEL_MISC_REQUEST_CLIENT_CERT;
}

int runOnConnection(SSLHandle& connection, int operation) {
    // Operations that touch only keys, session or cache still work after a failure; those that
    // send do not.
    if (connection.failed && sendsToPeer(operation)) return ZEL_INVALID_STATE;
    switch (operation) {
        case ZEL_MISC_SELECT_SECOND_KEY: return selectSecondKey(connection);
        case ZEL_MISC_REPLACE_SESSION_ID: return replaceSessionId(connection);
        case ZEL_MISC_REFRESH_KEYS: return refreshKeys(connection, false);
        case ZEL_MISC_UNCACHE_SESSION: return uncacheSession(connection);
        case ZEL_MISC_SEND_CLOSE: return sendClose(connection);
        case ZEL_MISC_RENEGOTIATE_NEW_SESSION: return refreshKeys(connection, true);
        case ZEL_MISC_SEND_SESSION_TICKET: return sendSessionTicket(connection);
        case ZEL_MISC_REQUEST_CLIENT_CERT: return requestClientCertificate(connection);
        case ZEL_MISC_CHECK_SESSION_CACHED: return checkSessionCached(connection);
        // An unknown number gets here only if the socket is started and its connection is open;
        // otherwise the state errors come first.
        default: return ZEL_MISC_INVALID_ID;
    }
}

/// Waiting work comes first. Only a handshake that waited for the transport is followed by the operation itself.
int continueOrRun(ZELSSLSocHandle& socket, int operation) {
    const ZELSSLSOCLocker guard(socket);
    const ZELSSLEnvHandle& environment = socket.d_env;
    if (awaitsValidation(socket.d_state)) return continueHandshake(socket);
    if (awaitsOperationIo(socket.d_state) && environment.d_useIoEvents) return traceNewError(continueOperation(socket));
    if (awaitsHandshakeIo(socket.d_state) && environment.d_useIoEventsHandshake) {
        // A handshake that has to wait again, or fails, ends the call here. One that finishes
        // leaves the state at `Started`, which lets the operation pass the next check.
        if (const int status = continueHandshake(socket)) return traceNewError(status);
    }
    // Also stops a wait whose kind of events is switched off, such as `OperationWantsRead` without
    // `d_useIoEvents`.
    if (socket.d_state != SocketState::Started) return traceNewError(ZEL_INVALID_STATE);

    // Taken only now, since the continuing functions above take this slot themselves and would
    // find it busy.
    const ZELSSLSOCWriteLocker writer(socket);
    const std::shared_ptr<SSLHandle> connection = socket.d_sslHandle.hold();
    if (!connection) return traceNewError(ZEL_INVALID_STATE);
    if (connection->closed) return traceNewError(ZEL_ERROR_SSL_CLOSED);
    return traceNewError(catchToStatus([&] { return runOnConnection(*connection, operation); }));
}

int validateOwnCertificate(ZELSSLSocHandle& socket) {
    // The label is copied under the guard, which ends with the lambda, so the lookup and the
    // validation do not hold up other calls on the socket.
    const std::string label = [&] {
        const ZELSSLSOCLocker guard(socket);
        return socket.d_settings.d_keyringLabel;
    }();
    const cms_cert_data_elem_t* elements = nullptr;
    int count = 0;
    const int status = zel_get_cert_by_label(&socket.d_env, label.c_str(), &elements, &count);
    // A certificate that failed validation in the lookup is still accepted, because the validation
    // below gives the verdict.
    if (status != ZEL_OK && status != ZEL_ERROR_CERT_VALIDATION) return status;
    for (const cms_cert_data_elem_t& element : std::span(elements, count)) {
        // The first DER element decides the result, and later ones are not looked at.
        if (element.id == ZEL_CERTDATA_DER)
            return zel_validate_certificate_chain(&socket, element.data, element.length);
    }
    return ZEL_KEY_LABEL_NOT_FOUND;
}

int runOperation(zel_handle handle, int operation) {
    traceHandle(handle);
    ZEL_TRACE_INFO(getAttributeName(operation));
    ZELSSLSocHandle* socket = asSocket(handle);
    if (!socket) return ZEL_INVALID_HANDLE;
    switch (operation) {
        case ZEL_MISC_TEST_FIRST_FAILURE: ZEL_TRACE_FIRST_FAILURE("Unexpected"); return ZEL_INTERNAL_ERROR;
        case ZEL_MISC_VALIDATE_OWN_CERT: return traceNewError(validateOwnCertificate(*socket));
        default: return continueOrRun(*socket, operation);
    }
}

}  // namespace
}  // namespace zel

int zel_secure_soc_misc(zel_handle soc, int operation) {
    return zel::exportedCall(__func__, [&] { return zel::runOperation(soc, operation); });
}
