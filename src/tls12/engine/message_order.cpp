#include "tls12/engine/message_order.h"

namespace zel {
namespace {

using enum HandshakeType;
using State = ConnectionState;

constexpr const char* kStateNames[] = {
    "state_Initial",
    "state_Negotiate",
    "state_ChangeCipherSpecPending",
    "state_FinishedPending",
    "state_Connect",
    "state_ConnectedNegotiate",
    "state_ConnectedChangeCipherSpecPending",
    "state_ConnectedFinishedPending",
};

bool first(const SSLHandle& handle) {
    return !handle.handshake->lastReceivedMessageType;
}

template <HandshakeType... Types>
bool after(const SSLHandle& handle) {
    return ((handle.handshake->lastReceivedMessageType == Types) || ...);
}

template <HandshakeType Type>
bool notAfter(const SSLHandle& handle) {
    return !after<Type>(handle);
}

const SSLCipherSpec& suite(const SSLHandle& handle) {
    return handle.agreed.pendingCipherSpec;
}

// What a client asks of the server's flight

bool certificateDue(const SSLHandle& handle) {
    return after<ServerHello>(handle) && !suite(handle).usesPreSharedKeyOnly();
}

/// The server has just shown the certificate that the suite needs, if it needs one.
bool serverIdentified(const SSLHandle& handle) {
    if (suite(handle).usesPreSharedKeyOnly()) return after<ServerHello>(handle);
    return after<Certificate, CertificateStatus>(handle) && handle.handshake->peerPublicKey;
}

bool serverKeysComplete(const SSLHandle& handle) {
    // Plain PSK has only an optional identity hint to send (RFC 4279).
    const bool required = suite(handle).needsServerKeyExchange() && suite(handle).keyExchange != KeyExchange::Psk;
    return after<ServerKeyExchange>(handle) || (!required && serverIdentified(handle));
}

bool certificateRequestAllowed(const SSLHandle& handle) {
    return serverKeysComplete(handle) && !suite(handle).usesPreSharedKeyOnly();
}

bool serverFlightComplete(const SSLHandle& handle) {
    return after<CertificateRequest>(handle) || serverKeysComplete(handle);
}

// What a server asks of the client's

/// On a stream the client may start over once, in answer to ServerHelloDone.
bool clientHelloAllowed(const SSLHandle& handle) {
    return first(handle) || (after<ClientHello>(handle) && !handle.handshake->restarted && !handle.version->datagram);
}

bool clientCertificateAllowed(const SSLHandle& handle) {
    return after<ClientHello>(handle) && (handle.clientAuthRequested || !handle.version->datagram);
}

bool clientKeyExchangeDue(const SSLHandle& handle) {
    return after<Certificate>(handle) || (after<ClientHello>(handle) && !handle.clientAuthRequested);
}

bool certificateVerifyDue(const SSLHandle& handle) {
    return after<ClientKeyExchange>(handle) && handle.handshake->clientCertificatePresent;
}

/// A ticket comes once, and only where the server answered the offer of one.
bool ticketDue(const SSLHandle& handle) {
    return handle.agreed.ticketExtensionAccepted && notAfter<NewSessionTicket>(handle);
}

bool nextProtocolAllowed(const SSLHandle& handle) {
    return handle.agreed.npnNegotiated && !handle.renegotiating && notAfter<NextProtocol>(handle);
}

bool always(const SSLHandle&) {
    return true;
}

struct Rule {
    State phase;
    HandshakeType type;
    bool (*admits)(const SSLHandle&);
    /// Null for the phase's general text.
    const char* refusal = nullptr;
};

constexpr Rule kClientRules[] = {
    {State::Negotiate, ServerHello, first, "Server hello expected, but version major does not match."},
    {State::Negotiate, Certificate, certificateDue, "Server certificate processing failed"},
    {State::Negotiate, CertificateStatus, after<Certificate>, "Server send unexpected SSL_V3_CERTIFICATESTATUS mesg"},
    {State::Negotiate, ServerKeyExchange, serverIdentified},
    {State::Negotiate, CertificateRequest, certificateRequestAllowed},
    {State::Negotiate, ServerHelloDone, serverFlightComplete, "Certificate processing failed"},
    {State::ChangeCipherSpecPending, NewSessionTicket, ticketDue},
    {State::FinishedPending, Finished, always},
};

constexpr Rule kServerRules[] = {
    {State::Initial, ClientHello, always},
    {State::Negotiate, ClientHello, clientHelloAllowed},
    {State::Negotiate, Certificate, clientCertificateAllowed,
     "V3 certificate being processed but an unexpected message appeared."},
    {State::Negotiate, ClientKeyExchange, clientKeyExchangeDue,
     "V3 client key exchange occurring but an unexpected message appeared."},
    {State::Negotiate, CertificateVerify, certificateVerifyDue, "Certificate Verification failed."},
    {State::FinishedPending, NextProtocol, nextProtocolAllowed},
    {State::FinishedPending, Finished, always},
};

const char* generalRefusal(const SSLHandle& handle) {
    switch (phaseOf(handle.ssl_State)) {
        case State::Initial: return handle.isServer ? "Data was not V3 client hello" : "Data was not V3 hello request";
        case State::Negotiate:
            return handle.isServer ? "Unable to recognize data sent to server."
                                   : "Unable to recognize data sent to client.";
        case State::ChangeCipherSpecPending:
            return "state_ChangeCipherSpecPending, do not recognize data sent to client.";
        case State::FinishedPending: return "Unable to process V3 finished.";
        default: return "Handshake restarted, but was not recognizable.";
    }
}

}  // namespace

const char* nameOf(ConnectionState state) {
    return kStateNames[toWire(state)];
}

ConnectionState phaseOf(ConnectionState state) {
    return state > State::Connect ? static_cast<State>(toWire(state) - toWire(State::Connect)) : state;
}

const char* whyUnexpected(const SSLHandle& handle, HandshakeType type) {
    const State phase = phaseOf(handle.ssl_State);
    for (const Rule& rule : handle.isServer ? std::span<const Rule>(kServerRules) : kClientRules) {
        if (rule.phase != phase || rule.type != type) continue;
        if (rule.admits(handle)) return nullptr;
        if (rule.refusal) return rule.refusal;
    }
    return generalRefusal(handle);
}

const char* whyUnexpected(const SSLHandle& handle, ContentType type) {
    switch (phaseOf(handle.ssl_State)) {
        case State::Initial: return "Initial header did not have handshake content";
        case State::Negotiate:
            return type == ContentType::ChangeCipherSpec
                       ? "Trying to resume when not possible - Server or SID cache problem"
                       : "Initial header was not handshake content";
        case State::Connect: return "Message was not handshake.";
        default: return generalRefusal(handle);
    }
}

}  // namespace zel
