/*
 * Sends, receives and interprets alerts. `ProcessAlertMsg` reads one, notes it on the socket and
 * either answers a close_notify or leaves the rest to `takeAlert`, which turns it into the result
 * for the caller. Outgoing alerts pass through `SendAlert` and are noted in the same fields, so
 * the socket's level and description are those of the latest alert in either direction.
 */
#include "tls12/engine/alerts.h"

#include <cstdio>

#include "common/trace.h"
#include "environment/context.h"
#include "tls12/engine/message_order.h"
#include "tls12/engine/protocol.h"
#include "tls12/engine/short_record.h"
#include "tls12/engine/stream_state.h"
#include "wire/tls12/names.h"

namespace zel {
namespace {

using namespace zelsslProtocolDissector;

struct FatalAlert {
    Alert description;
    Error code;
    const char* trace;
};

constexpr FatalAlert kFatalAlerts[] = {
    {Alert::BadCertificate, Error::BadCert, "Alert : SSL_Bad_Certificate"},
    {Alert::BadRecordMac, Error::BadMac, "Alert : SSL_Bad_Record_Mac"},
    {Alert::UnexpectedMessage, Error::BadMessage, "Alert : SSL_Unexpected_Message"},
    {Alert::HandshakeFailure, Error::BadPeer, "Alert : SSL_Handshake_Failure"},
    {Alert::NoApplicationProtocol, Error::NoApplicationProtocol, "Alert : SSL_No_Application_Protocol"},
};
// Stands outside the table, so its empty description is never compared with a received one.
constexpr FatalAlert kOtherFatalAlert = {{}, Error::OtherFatalAlert, "Other Fatal Alert"};

std::string describeAlert(AlertLevel level, Alert description) {
    // Room for two hex digits, a colon, two more digits and the terminator. A fatal
    // handshake_failure, level 2 and description 40, gives " 2:28".
    char numbers[sizeof "ff:ff"];
    std::snprintf(numbers, sizeof numbers, "%2x:%x", toWire(level), toWire(description));
    return concat("Alert Level:Description (hex) ", numbers, " : ", alertDescriptionName(description));
}

void noteAlert(ZELSSLSocHandle& socket, AlertLevel level, Alert description) {
    traceAlert(level, description);
    socket.d_alertLevel = level;
    socket.d_alertDescription = description;
}

/// In SSL 3.0 and DTLS a warning stands for the empty Certificate message, and counts only where that message is due.
bool takesWarningForCertificate(const SSLHandle& handle) {
    const bool hasThatWarning = handle.speaks(Protocol::Ssl3) || handle.enabledProtocols.hasDatagram();
    return handle.isServer && hasThatWarning && handle.clientAuthRequested &&
           !whyUnexpected(handle, HandshakeType::Certificate);
}

}  // namespace

void traceAlert(AlertLevel level, Alert description) {
    ZEL_TRACE_INFO(describeAlert(level, description));
}

Result takeAlert(SSLHandle& handle, AlertLevel level, Alert description) {
    if (level == AlertLevel::Warning) {
        ZEL_TRACE_ERROR("Alert_Warning message received");
        // The step cannot be null here: `takesWarningForCertificate` has just found that a
        // Certificate is due. The server goes on to expect the key exchange, as after a real
        // Certificate message.
        if (description == Alert::NoCertificate && takesWarningForCertificate(handle))
            handle.handshake->expecting = stepFor(handle, HandshakeType::Certificate)->next;
        return {};
    }
    ZEL_TRACE_ERROR("Received Alertlevel_Fatal.");
    // A session that ended in a fatal alert must not be resumed, so the server forgets it before
    // working out the code.
    if (handle.isServer) handle.context.sidCache().Delete(*handle.session);

    const FatalAlert* known = std::ranges::find(kFatalAlerts, description, &FatalAlert::description);
    const bool datagram = handle.enabledProtocols.hasDatagram();
    // `known` may be the end of the table, and is dereferenced only when this holds. On datagrams
    // no_application_protocol counts as one of the other alerts.
    const bool hasOwnCode =
        known != std::end(kFatalAlerts) && (!datagram || description != Alert::NoApplicationProtocol);
    const FatalAlert& alert = hasOwnCode ? *known : kOtherFatalAlert;
    if (!datagram) ZEL_TRACE_ERROR(alert.trace);
    // Without the setting every fatal alert looks like a closed socket: bad_record_mac gives
    // `SocketClosed` instead of `BadMac`.
    return handle.environment().d_alertSpecificError ? alert.code : Error::SocketClosed;
}

Result SSLV3Protocol::SendAlert(AlertLevel level, Alert description) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SendAlert");
    // The alert is noted and a fatal one marks the connection failed before anything is written,
    // so both hold even if the write is interrupted.
    noteAlert(handle.socket, level, description);
    handle.socket.d_alertSent = true;
    if (level == AlertLevel::Fatal) handle.markFailed();

    const uint8_t alert[] = {toWire(level), toWire(description)};
    ZEL_TRY(stream().flight.addRecord(ContentType::Alert, alert));
    // The SSL 3.0 warning that stands for a Certificate message leaves with the rest of its flight.
    return description == Alert::NoCertificate ? Result() : handle.transport.flush();
}

/// However often it is asked for, the peer gets one.
Result SSLV3Protocol::sendCloseNotify() {
    // The flag is set before the first attempt. If that is interrupted, a repeated call only
    // flushes what is queued.
    if (std::exchange(stream().closeNotifySent, true)) return handle.transport.flush();
    return SendAlert(AlertLevel::Warning, Alert::CloseNotify);
}

Result SSLV3Protocol::ProcessAlertMsg() {
    ZEL_TRACE_FUNCTION("ProcessAlertMsg");
    ZEL_TRACE_INFO("Received alert.");
    // A retry is passed on as it is, so that the caller can come back for the same alert; other
    // failures become `Io`.
    if (const Result read = ReadMsg(); read.failed()) return read.isRetry() ? read : Error::Io;
    const auto alert = takeRecordAs<SSLV3Alert>(*this, stream().reader);
    noteAlert(handle.socket, alert.level, alert.description);
    handle.socket.d_alertReceived = true;

    if (alert.description != Alert::CloseNotify) return takeAlert(handle, alert.level, alert.description);
    // The connection is over whether or not the answer gets out, so its result is dropped.
    static_cast<void>(sendCloseNotify());
    return Error::SocketClosed;
}

}  // namespace zel
