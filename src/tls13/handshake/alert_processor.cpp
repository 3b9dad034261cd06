/*
 * Sends and receives the alerts of a TLS 1.3 connection, and turns a received one into the result
 * that the connection ends with. Two atomic flags record that an alert was queued or has come in,
 * and after either no further one is queued. Both directions leave level and description on the
 * socket, which therefore shows the latest alert.
 */
#include "tls13/handshake/alert_processor.h"

#include <cstdio>

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "tls13/record/record_processor.h"
#include "wire/tls12/names.h"

namespace zel {
namespace {

using zelsslProtocolDissector::SSLV3Alert;

struct AlertMeaning {
    Alert description;
    const char* traceText;
    Error error;
};

constexpr AlertMeaning kAlertMeanings[] = {
    {Alert::BadCertificate, "Alert : SSL_Bad_Certificate", Error::BadCert},
    {Alert::BadRecordMac, "Alert : SSL_Bad_Record_Mac", Error::BadMac},
    {Alert::UnexpectedMessage, "Alert : SSL_Unexpected_Message", Error::BadMessage},
    {Alert::HandshakeFailure, "Alert : SSL_Handshake_Failure", Error::BadPeer},
    {Alert::NoApplicationProtocol, "Alert : SSL_No_Application_Protocol", Error::NoApplicationProtocol},
    {Alert::MissingExtension, "Alert : SSL_Missing_Extension", Error::MissingExtension},
    {Alert::UnsupportedExtension, "Alert : SSL_Unsupported_Extension", Error::UnsupportedExtension},
    {Alert::IllegalParameter, "Alert : SSL_Illegal_Parameter", Error::IllegalParameter},
    {Alert::DecodeError, "Alert : SSL_Decode_Error", Error::DecodeError},
    {Alert::DecryptError, "Alert : SSL_Decrypt_Error", Error::DecryptError},
};
// Used for descriptions that the table lacks; its own description is never compared.
constexpr AlertMeaning kOtherAlert = {{}, "Other Fatal Alert", Error::OtherFatalAlert};

std::string hexCodes(AlertLevel level, Alert description) {
    // Room for two digits, a colon, two digits and the terminator. Level 2 with description 40
    // gives " 2:28", since %2x pads with a space.
    char text[sizeof "ff:ff"];
    std::snprintf(text, sizeof text, "%2x:%x", toWire(level), toWire(description));
    return text;
}

}  // namespace

void tls13AlertProcessor::encode(Alert description, Result code) {
    ZEL_TRACE_FUNCTION("tls13AlertProcessor::encode");
    // Thrown before error_ is set, so the code of the earlier alert is kept.
    if (alertSent_ || alertReceived_) throw ZELSSLException(Error::InvalidState, "alert not allowed");
    error_ = code;
    queue(AlertLevel::Fatal, description);
    throw ZELSSLException(Error::Tls13Alert, "alert");
}

void tls13AlertProcessor::queue(AlertLevel level, Alert description) {
    // The exchange sets the flag and returns its old value in one step, so of two threads only one
    // queues an alert. Once an alert was received, the flag is left as it is.
    if (alertReceived_ || alertSent_.exchange(true)) return;
    handle_.socket.d_alertSent = true;
    note(level, description);
    const uint8_t alert[] = {toWire(level), toWire(description)};
    records_.queuedWrite(ContentType::Alert, alert);
}

Result tls13AlertProcessor::decode(ByteView fragment) {
    ZEL_TRACE_FUNCTION("tls13AlertProcessor::decode");
    const auto alert = decodeWire<SSLV3Alert>(fragment);
    handle_.socket.d_alertReceived = true;
    note(alert.level, alert.description);
    if (alert.description == Alert::CloseNotify) {
        error_ = Error::SocketClosed;
        // Has to come before alertReceived_ is set, or queue would return without answering. If
        // this side has already sent an alert, queue does nothing.
        queue(alert.level, Alert::CloseNotify);
    } else {
        // The socket has noted the peer's alert by this point, even when this throws.
        if (alertSent_) throw ZELSSLException(Error::InvalidState, "alert not allowed");
        error_ = descriptionToError(alert.description);
    }
    alertReceived_ = true;
    // The peer has closed, whether or not it is still there to take the answer.
    if (alert.description == Alert::CloseNotify) static_cast<void>(records_.flushFromReader());
    return error_;
}

void tls13AlertProcessor::note(AlertLevel level, Alert description) {
    handle_.socket.d_alertLevel = level;
    handle_.socket.d_alertDescription = description;
    ZEL_TRACE_INFO("Alert Level:Description (hex) ", hexCodes(level, description), " : ",
                   zelsslProtocolDissector::alertDescriptionName(description));
}

Result tls13AlertProcessor::descriptionToError(Alert description) const {
    const AlertMeaning* found = std::ranges::find(kAlertMeanings, description, &AlertMeaning::description);
    const AlertMeaning& meaning = found == std::end(kAlertMeanings) ? kOtherAlert : *found;
    ZEL_TRACE_ERROR(meaning.traceText);
    // The specific error is given only if the environment asks for it: bad_certificate is then
    // BadCert, and otherwise SocketClosed.
    return handle_.environment().d_alertSpecificError ? meaning.error : Error::SocketClosed;
}

}  // namespace zel
