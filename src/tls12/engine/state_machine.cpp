// What happens to one whole handshake message, whatever transport brought it.

#include "common/trace.h"
#include "tls12/engine/message_order.h"
#include "tls12/engine/protocol.h"
#include "tls12/hello/client_hello.h"
#include "tls12/hello/server_hello.h"
#include "wire/data.h"

namespace zel {
namespace {

/// Each phase leads to the next one only; `Negotiate` also follows itself and `Connect`.
bool leadsTo(ConnectionState state, ConnectionState request) {
    // Compares phases rather than raw states, since ChangeState adds the value of Connect to the
    // state while an established connection renegotiates.
    const ConnectionState phase = phaseOf(state);
    if (request == ConnectionState::Initial) return phase != ConnectionState::Initial;
    if (request == ConnectionState::Negotiate &&
        (phase == ConnectionState::Negotiate || phase == ConnectionState::Connect))
        return true;
    // The upper bound keeps a caller from requesting one of the combined values directly; those
    // are formed in ChangeState alone.
    return request <= ConnectionState::Connect && toWire(request) == toWire(phase) + 1;
}

// The server's text names the two codes that takeCertificate passes on unchanged, and gives other
// results by their number. The client has one text for every result.
std::string certificateFailureText(bool isServer, Result result) {
    if (!isServer) return "Expected certificate but rc was negative";
    constexpr const char* kText = "V3 certificate receive ended with negative return code:";
    if (result == Error::LdapNotAvailable) return concat(kText, "MORB_ERROR_BAD_CRL");
    if (result == Error::InvalidKeySize) return concat(kText, "MORB_ERROR_INVALID_KEYSIZE");
    return concat(kText, result.code());
}

// Tells a version that the table knows but the settings have switched off. A version missing from
// the table, or TLS 1.3 and later, gives false here and is left to setProtocol.
bool namesDisabledVersion(const SSLHandle& handle, ProtocolVersion named) {
    return std::ranges::any_of(kVersions, [&](const VersionTraits& version) {
        return version.wire == named && !version.atLeast(Protocol::Tls13) &&
               !handle.enabledProtocols.has(version.protocol);
    });
}

}  // namespace

void SSLV3Protocol::ChangeState(ConnectionState request) {
    ConnectionState& state = handle.ssl_State;
    // An illegal request is traced and dropped without an exception, so the state stays as it was
    // and the caller gets no sign of it.
    if (!leadsTo(state, request)) {
        ZEL_TRACE_ERROR(nameOf(state), ": illegal new state");
        return;
    }
    const bool staysUsable =
        state >= ConnectionState::Connect && request != ConnectionState::Initial && request != ConnectionState::Connect;
    // During a renegotiation the state becomes Connect plus the requested phase, which keeps it
    // above Connect and so still recognisable as established. Reaching Connect again stores the
    // plain value, and Initial drops the mark.
    state = staysUsable ? static_cast<ConnectionState>(toWire(request) + toWire(ConnectionState::Connect)) : request;
}

void SSLV3Protocol::SaveV3Msg(bool, HandshakeType type, ByteView body) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SaveV3Msg");
    // Rebuilds the header as the type byte followed by the body length in big-endian order. For a
    // body of 300 bytes the length bytes are 00 01 2C.
    std::array<uint8_t, kHandshakeHeaderLength> header{toWire(type)};
    writeBigEndian(MutableByteView(header).subspan(1), body.size());
    handshake().transcript.append(header, body);
}

Result SSLV3Protocol::SendHandshake(HandshakeType type, ByteView body) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SendHandshake");
    // The write comes first, so a message that could not be written does not enter the transcript.
    ZEL_TRY(WriteHskMsg(type, body));
    // In a full handshake the ticket message is kept apart, without its header, and stays out of
    // the transcript. In an abbreviated one it is recorded like other messages.
    if (type == HandshakeType::NewSessionTicket && !handle.handshake->agreed.abbreviated) {
        ZEL_TRACE_FUNCTION("SSLV3Protocol::SaveV3PostFinishedMsg");
        handshake().postFinishedMessages = toBytes(body);
    } else {
        SaveV3Msg(true, type, body);
    }
    return {};
}

Result SSLV3Protocol::handleMessage(HandshakeType type, ByteView body, const ClientHelloFields* decoded) {
    // While a certificate validation is suspended, the call is a repeat for the same Certificate.
    // It must skip the order check and the transcript, which already took the message the first
    // time.
    if (handle.handshake && handshake().suspended) return takeCertificate(body);

    // Runs before anything is decoded or recorded, because a message out of order throws here and
    // must leave the transcript untouched.
    const OrderStep& step = admitMessage(type);
    // Only a server is admitted a ClientHello, and only a client a ServerHello. Each is decoded here, once, for all
    // that read it, and borrows from `body`, unless it came decoded.
    const std::optional<ClientHelloFields> clientHello =
        type == HandshakeType::ClientHello && !decoded ? decodeClientHello(body) : std::nullopt;
    // Points either at the caller's fields or at the local optional above, and is null if the
    // hello did not decode. It is valid for this call only.
    const ClientHelloFields* const hello = decoded ? decoded : clientHello ? &*clientHello : nullptr;
    const std::optional<ServerHelloFields> serverHello =
        type == HandshakeType::ServerHello ? decodeServerHello(body) : std::nullopt;
    // A ClientHello that comes when no hello is expected restarts the handshake, provided
    // mayReplaceFirstHello agrees. The version is not settled again on this path.
    if (type == HandshakeType::ClientHello && handshake().expecting != HandshakeState::Expecting::Hello) {
        if (!mayReplaceFirstHello(handle, body, hello))
            fail(Alert::UnexpectedMessage, Error::BadMessage, "Handshake restarted with different protocol.");
        // Read before Reset and written back after it, so the fallback mark survives the restart.
        const bool tls13Fallback = handshake().tls13Fallback;
        handle.Reset();
        handshake().restarted = true;
        handshake().tls13Fallback = tls13Fallback;
    } else if (type == HandshakeType::ServerHello || handle.ssl_State == ConnectionState::Initial) {
        settleVersion(body, hello);
    }
    // Follows the restart, so the new transcript starts with this hello, and precedes the handler,
    // which therefore sees a transcript that already includes the current message.
    SaveV3Msg(false, type, body);
    // Set before the handler runs, so a handler that changes the expectation has the last word.
    handshake().expecting = step.next;
    handshake().receivedClientHello = hello;
    handshake().receivedServerHello = serverHello ? &*serverHello : nullptr;
    // settleVersion may have switched the protocol object, so the handler is called on the current
    // one and not on this one.
    SSLV3Protocol& handler = current();
    const char* failure = handler.traits().datagram ? step.datagramFailure : step.failure;
    const Result result = (handler.*step.take)(body);
    // Whatever the handler did with a hello, it is not to be seen again once its bytes are gone.
    if (handle.handshake) {
        handle.handshake->receivedClientHello = nullptr;
        handle.handshake->receivedServerHello = nullptr;
    }
    // A step without a failure text hands its failed result to the caller as it is; the others
    // turn it into an exception.
    if (result.failed() && failure) throw ZELSSLException(result, failure);
    return result;
}

const OrderStep& SSLV3Protocol::admitMessage(HandshakeType type) {
    // Tested ahead of the order table so that a missing mandatory certificate is reported as a
    // certificate error rather than as an unexpected message.
    if (type == HandshakeType::ClientKeyExchange && phaseOf(handle.ssl_State) == ConnectionState::Negotiate &&
        handle.clientAuthRequired && !handshake().clientCertificatePresent) {
        fail(Alert::HandshakeFailure, Error::BadCert, "No Client Certificate when Critical");
    }
    const OrderStep* step = stepFor(handle, type);
    if (!step) fail(Alert::UnexpectedMessage, Error::BadMessage, whyUnexpected(handle, type));
    return *step;
}

void SSLV3Protocol::settleVersion(ByteView helloBody, const ClientHelloFields* clientHello) {
    if (helloBody.size() < sizeof(ProtocolVersion))
        fail(Alert::UnexpectedMessage, Error::BadMessage, "Hello has no version.");
    // Read from the body, for a hello that does not decode still names the version whose object refuses it.
    auto version = zelsslData(helloBody).read<ProtocolVersion>();

    // The server starts from the version in the hello body and lets the supported versions
    // extension override it if the setting is on. Without a usable extension value_or keeps the
    // body's version.
    if (handle.isServer) {
        if (handle.settings().d_supportedVersionServerEnable)
            version = handle.protocolManager->getTLSSupportedVersionExtn(clientHello).value_or(version);
    } else if (version.major != traits().wire.major) {
        fail(Alert::UnexpectedMessage, Error::BadMessage, "Server hello expected, but version major does not match.");
    } else if (namesDisabledVersion(handle, version)) {
        fail(Alert::UnexpectedMessage, Error::BadMessage, "Server hello expected, but version minor does not match.");
    }
    handle.protocolManager->setProtocol(version);
    // Can only be judged after setProtocol has chosen the protocol for the named version.
    if (handle.speaks(Protocol::Ssl2)) throw ZELSSLException(Error::BadMessage, "V3 hello, has to have 3 as major.");
}

// The receivers trace the ChangeCipherSpec that they lead to as their own part.
Result SSLV3Protocol::takeClientKeyExchange(ByteView body) {
    ZEL_TRACE_FUNCTION(traits().atLeast(Protocol::Tls12) ? "TLSV12Protocol::RcvClientKeyExchange"
                                                         : "SSLV3Protocol::RcvClientKeyExchange");
    ZEL_TRY(RcvClientKeyExchange(body));
    // A client that sent a certificate still owes its CertificateVerify, so the key exchange is
    // ended by takeCertificateVerify then. Without a certificate it ends here.
    return handshake().clientCertificatePresent ? Result() : endKeyExchange();
}

Result SSLV3Protocol::takeCertificateVerify(ByteView body) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::RcvCertificateVerify");
    ZEL_TRY(RcvCertificateVerify(body));
    return endKeyExchange();
}

Result SSLV3Protocol::takeCertificate(ByteView body) {
    // Must be read before the flag is overwritten below, since it tells a resumed validation from
    // a first attempt.
    const bool resumed = handshake().suspended;
    const Result result = RcvCertificate(body);
    // An event result means that the verdict is still pending. The flag then makes handleMessage
    // route the next call straight back here, and any final result clears it.
    handshake().suspended = result.isEvent();
    // DTLS gives one status for every refusal, and sends no alert.
    if (traits().datagram && result.failed() && !result.isEvent())
        throw ZELSSLException(Error::BadCert, "RcvCertificate fail");
    // The verdict of a validation that the application waited for reaches it as it is, and the peer is not told.
    if (result.ok() || result.isEvent() || (resumed && handle.socket.d_state != SocketState::Started)) return result;

    // These two codes let the application tell an unavailable directory or a bad key size from a
    // bad certificate. Other failures are reported as BadCert.
    const bool keepsCode = result == Error::LdapNotAvailable || result == Error::InvalidKeySize;
    fail(Alert::BadCertificate, keepsCode ? result : Error::BadCert, certificateFailureText(handle.isServer, result));
}

Result SSLV3Protocol::endKeyExchange() {
    // The phase moves on before the ChangeCipherSpec is sent, so the sending code already runs in
    // the pending state.
    ChangeState(ConnectionState::ChangeCipherSpecPending);
    return SendChangeCipherSpec();
}

}  // namespace zel
