#pragma once

#include "connection/ssl_handle.h"

namespace zel {

struct ClientHelloFields;
struct OrderStep;
namespace zelsslProtocolDissector {
struct SSLV3HeartBeat;
}

/// The engine of SSL 3.0 to TLS 1.2, and the base of DTLS. All state is the connection's, so an object can be
/// replaced in mid-handshake; what differs between the versions is asked of `traits()`.
///
/// Message handlers never touch the transport. `Rcv...` is given the body of one whole message, which the order table
/// has admitted and which is already the transcript's last. `Send...` emits through `SendHandshake`, which only queues.
class SSLV3Protocol : public SSLProtocol {
public:
    explicit SSLV3Protocol(SSLHandle& connection);

    const VersionTraits& traits() const override { return traitsOf(Protocol::Ssl3); }

    Result Handshake(HandshakeKind how) override;
    Result Handshake() override;
    Result ReHandshake() override;
    Result Close() override;
    Transfer Receive(MutableByteView buffer) override;
    Transfer Peek(MutableByteView buffer) override;
    size_t pendingBytes() const override;
    Transfer Send(ByteView data) override;
    size_t recordPayloadLimit() const override;
    /// A fatal alert also fails the connection.
    Result SendAlert(AlertLevel level, Alert description) override;

protected:
    StreamState& stream() const { return *handle.stream; }
    HandshakeState& handshake() const { return *handle.handshake; }
    /// The object that serves the connection now; a hello may have replaced this one.
    SSLV3Protocol& current() const { return static_cast<SSLV3Protocol&>(handle.protocol()); }

    // What a datagram protocol replaces, beside the operations above.

    /// Runs the handshake as far as the peer's messages allow.
    virtual Result ReceiveHandshake();
    /// Adds a message to the transcript.
    virtual void SaveV3Msg(bool sentByUs, HandshakeType type, ByteView body);
    /// Adds a message to the outgoing flight.
    virtual Result WriteHskMsg(HandshakeType type, ByteView body);
    /// Adds ChangeCipherSpec to the outgoing flight, and takes the new keys into use for what follows it.
    virtual Result WriteChangeCipherSpec();
    /// Has the protocol manager switch to the version of the peer's hello, which is then handed to `current()`. A
    /// server's ClientHello comes decoded as well, null if it does not decode.
    virtual void settleVersion(ByteView helloBody, const ClientHelloFields* clientHello);

    // Renegotiation (renegotiation.cpp)

    /// Keeps the proven session, and starts the state of a new handshake.
    virtual void beginRenegotiation();
    /// Client: answers a HelloRequest as the settings say, which may be by ignoring it.
    Result RcvHelloRequest();
    /// Server: takes a ClientHello on an established connection, or refuses it.
    void acceptRenegotiation(ByteView helloBody);

    // The state machine

    /// Requests are in the terms of a first handshake; in a renegotiation they lead to the `Connected...` states.
    void ChangeState(ConnectionState request);
    /// Takes one whole message of a running handshake: consults the order table, hashes the message, calls its handler
    /// and sends what is due after it. A handler's failure is thrown here with its step's text, unless the step has
    /// none. Whatever it throws or returns, success and the events apart, ends the connection. After a validation
    /// event, call again with the same message. A ClientHello may come decoded already, with views that outlive the
    /// call.
    Result handleMessage(HandshakeType type, ByteView body, const ClientHelloFields* decoded = nullptr);
    /// Queues and hashes one message.
    Result SendHandshake(HandshakeType type, ByteView body);

    // Hellos (tls12/hello)

    Result SendClientHello(bool checkCache);

    // Certificates and key exchange (tls12/key_exchange). The two ClientKeyExchange handlers make the master secret.

    /// Sets `clientCertificatePresent` on a client that sends a certificate.
    Result SendCertificate();
    /// Sets `peerPublicKey` and, on a server, `clientCertificatePresent`, unless the list is empty. May return
    /// `WantValidate` or `WantHandshake`, and is then called again with the same body.
    Result RcvCertificate(ByteView body);
    /// Does nothing unless a status is owed.
    Result SendCertificateStatus(size_t certificatesSent);
    /// Also validates the chain, which has waited for it.
    Result RcvCertificateStatus(ByteView body);
    Result SendServerKeyExchange();
    Result RcvServerKeyExchange(ByteView body);
    Result SendCertificateRequest();
    /// Sets `clientAuthRequested`.
    Result RcvCertificateRequest(ByteView body);
    Result SendClientKeyExchange();
    Result RcvClientKeyExchange(ByteView body);
    Result SendCertificateVerify();
    Result RcvCertificateVerify(ByteView body);
    /// Does nothing unless a ticket is owed.
    Result SendNewSessionTicket();
    Result RcvNewSessionTicket(ByteView body);

private:
    // Writing (operations.cpp)
    Transfer sendWithEvents(ByteView data);
    Transfer sendHeldData();
    Result SendHelloRequest();

    // The receive loop (receive.cpp)
    enum class Goal { Connected, Data };
    Result receiveLoop(Goal goal, MutableByteView destination);
    Result receiveStep(Goal goal, MutableByteView destination);
    Result refuseRecord();
    Result ReadMsg(MutableByteView destination = {});
    Result SSL_Read(MutableByteView destination);
    Result ReadHskMsg();
    Result StateMachine();
    Result RcvChangeCipherSpec();

    // Alerts (alerts.cpp)
    Result sendCloseNotify();
    Result ProcessAlertMsg();

    // One message (state_machine.cpp). The order table names the handlers.
    friend std::span<const OrderStep> orderSteps(bool server);
    const OrderStep& admitMessage(HandshakeType type);
    /// Also settles a failed certificate, by rules of its own.
    Result takeCertificate(ByteView body);
    /// The server's key exchange ends after ClientKeyExchange, or after CertificateVerify when that comes.
    Result takeClientKeyExchange(ByteView body);
    Result takeCertificateVerify(ByteView body);
    Result endKeyExchange();

    // Renegotiation (renegotiation.cpp)
    [[noreturn]] void refuseRenegotiation(const char* reason);

    // Hellos (tls12/hello)
    Result SendV2ClientHello();
    Result ReceiveV2();
    Result refuseV2Message();
    Result RcvClientHello(ByteView body);
    Result answerClientHello(const ClientHelloFields& hello);
    Result SendServerHello(ByteView sessionId, ByteView extensions);
    Result sendServerKeys();
    Result RcvServerHello(ByteView body);
    Result RcvServerDone(ByteView body);

    // The end of a handshake (finished.cpp)
    Result SendChangeCipherSpec();
    Result SendFinished();
    Result settleDeferredValidation();
    Result RcvFinished(ByteView body);
    Result SendNextProtocol();
    Result RcvNextProtocol(ByteView body);
};

class TLSV10Protocol : public SSLV3Protocol {
public:
    using SSLV3Protocol::SSLV3Protocol;
    const VersionTraits& traits() const override { return traitsOf(Protocol::Tls10); }

    /// Sends a heartbeat message (RFC 6520); a response is given fresh padding. The engine itself sends none.
    Result SendHeartBeat(zelsslProtocolDissector::SSLV3HeartBeat message);
    Result SendHeartBeatRequest();
};

class TLSV11Protocol : public TLSV10Protocol {
public:
    using TLSV10Protocol::TLSV10Protocol;
    const VersionTraits& traits() const override { return traitsOf(Protocol::Tls11); }
};

class TLSV12Protocol : public TLSV11Protocol {
public:
    using TLSV11Protocol::TLSV11Protocol;
    const VersionTraits& traits() const override { return traitsOf(Protocol::Tls12); }
};

}  // namespace zel
