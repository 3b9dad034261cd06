#include "tls12/engine/message_order.h"

#include <algorithm>
#include <set>

#include "platform/base/text.h"
#include "tls12/engine/protocol.h"
#include "wire/tls12/names.h"

namespace zel {
namespace {

using enum HandshakeType;
using Expecting = HandshakeState::Expecting;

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

constexpr const char* kExpectingNames[] = {
    "Hello",
    "Certificate",
    "CertificateStatus",
    "KeyExchange",
    "CertificateRequest",
    "HelloDone",
    "CertificateVerify",
    "Ticket",
    "NextProtocol",
    "Finished",
    "Nothing",
};
static_assert(std::size(kExpectingNames) == static_cast<size_t>(Expecting::Nothing) + 1);

/// What the server's flight holds for each key exchange. Every kind may send a ServerKeyExchange: RSA for a
/// temporary key, plain PSK for an identity hint (RFC 4279).
enum class ServerKeys : uint8_t { Optional, Needed };

struct ServerFlight {
    KeyExchange kind;
    bool certificate;
    ServerKeys keyExchange;
    bool certificateRequest;
};

// clang-format off
constexpr ServerFlight kServerFlights[] = {
    // kind                 Certificate  ServerKeyExchange     CertificateRequest
    {KeyExchange::Rsa,        true,      ServerKeys::Optional, true},
    {KeyExchange::DheRsa,     true,      ServerKeys::Needed,   true},
    {KeyExchange::DheDss,     true,      ServerKeys::Needed,   true},
    {KeyExchange::EcdheRsa,   true,      ServerKeys::Needed,   true},
    {KeyExchange::EcdheEcdsa, true,      ServerKeys::Needed,   true},
    {KeyExchange::Psk,        false,     ServerKeys::Optional, false},
    {KeyExchange::RsaPsk,     true,      ServerKeys::Optional, true},
    {KeyExchange::DhePsk,     false,     ServerKeys::Needed,   false},
    {KeyExchange::EcdhePsk,   false,     ServerKeys::Needed,   false},
    {KeyExchange::None,       true,      ServerKeys::Needed,   true},
};
// clang-format on

// A row for each kind, in the order of the enumeration, and each as the suite's own description has it, which the
// sending side reads.
static_assert([] {
    for (size_t kind = 0; kind < std::size(kServerFlights); ++kind) {
        const ServerFlight& row = kServerFlights[kind];
        const SSLCipherSpec suite{.keyExchange = row.kind};
        const bool needsKeys = suite.needsServerKeyExchange() && row.kind != KeyExchange::Psk;
        if (toWire(row.kind) != kind || row.certificate == suite.usesPreSharedKeyOnly() ||
            row.certificateRequest == suite.usesPreSharedKeyOnly() ||
            (row.keyExchange == ServerKeys::Needed) != needsKeys) {
            return false;
        }
    }
    return std::size(kServerFlights) == toWire(KeyExchange::None) + 1;
}());

const ServerFlight& serverFlight(const SSLHandle& handle) {
    return kServerFlights[toWire(handle.handshake->agreed.pendingCipherSpec.keyExchange)];
}

// When a message is welcome at its turn

bool sendsCertificate(const SSLHandle& handle) {
    return serverFlight(handle).certificate;
}

/// The server has shown the key of the certificate that its key exchange needs, if it needs one.
bool serverIdentified(const SSLHandle& handle) {
    return !sendsCertificate(handle) || handle.handshake->peerPublicKey;
}

bool mayAskForCertificate(const SSLHandle& handle) {
    return serverFlight(handle).certificateRequest;
}

bool ticketAgreed(const SSLHandle& handle) {
    return handle.handshake->agreed.ticketExtensionAccepted;
}

/// On a stream the client may start over once, in answer to ServerHelloDone.
bool mayStartOver(const SSLHandle& handle) {
    return !handle.handshake->restarted && !handle.agreed.version->datagram;
}

/// A stream also takes a certificate that was not asked for.
bool clientCertificateWelcome(const SSLHandle& handle) {
    return handle.clientAuthRequested || !handle.agreed.version->datagram;
}

bool clientCertificatePresent(const SSLHandle& handle) {
    return handle.handshake->clientCertificatePresent;
}

bool nextProtocolAgreed(const SSLHandle& handle) {
    return handle.agreed.npnNegotiated && !handle.renegotiating;
}

// When a turn may go by without its message

bool never(const SSLHandle&) {
    return false;
}

bool always(const SSLHandle&) {
    return true;
}

bool noServerCertificate(const SSLHandle& handle) {
    return !sendsCertificate(handle);
}

bool serverKeysOptional(const SSLHandle& handle) {
    return serverIdentified(handle) && serverFlight(handle).keyExchange == ServerKeys::Optional;
}

bool clientCertificateOptional(const SSLHandle& handle) {
    return !handle.clientAuthRequested;
}

/// The turns in the order they come, each in the phases of the connection state that it belongs to. A turn whose
/// phase is over has gone by: the peer's ChangeCipherSpec is no message, but it moves the state on, and an abbreviated
/// handshake leaves the hello phase after the hellos.
struct Turn {
    Expecting at;
    ConnectionState from;
    ConnectionState until;
    bool (*mayPass)(const SSLHandle&);
};

// A server that shows no key in its Certificate leaves nothing to come but the certificate's status.
constexpr Turn kClientTurns[] = {
    {Expecting::Hello, ConnectionState::Negotiate, ConnectionState::Negotiate, never},
    {Expecting::Certificate, ConnectionState::Negotiate, ConnectionState::Negotiate, noServerCertificate},
    {Expecting::CertificateStatus, ConnectionState::Negotiate, ConnectionState::Negotiate, serverIdentified},
    {Expecting::KeyExchange, ConnectionState::Negotiate, ConnectionState::Negotiate, serverKeysOptional},
    {Expecting::CertificateRequest, ConnectionState::Negotiate, ConnectionState::Negotiate, always},
    {Expecting::HelloDone, ConnectionState::Negotiate, ConnectionState::Negotiate, never},
    {Expecting::Ticket, ConnectionState::ChangeCipherSpecPending, ConnectionState::ChangeCipherSpecPending, always},
    {Expecting::Finished, ConnectionState::FinishedPending, ConnectionState::FinishedPending, never},
};

constexpr Turn kServerTurns[] = {
    {Expecting::Hello, ConnectionState::Initial, ConnectionState::Negotiate, never},
    {Expecting::Certificate, ConnectionState::Negotiate, ConnectionState::Negotiate, clientCertificateOptional},
    {Expecting::KeyExchange, ConnectionState::Negotiate, ConnectionState::Negotiate, never},
    {Expecting::CertificateVerify, ConnectionState::Negotiate, ConnectionState::Negotiate, never},
    {Expecting::NextProtocol, ConnectionState::FinishedPending, ConnectionState::FinishedPending, always},
    {Expecting::Finished, ConnectionState::FinishedPending, ConnectionState::FinishedPending, never},
};

/// What a message out of turn is told while the hellos, certificates and keys are exchanged; elsewhere, and for the
/// other messages, the text of the phase.
struct OutOfTurn {
    bool server;
    HandshakeType type;
    const char* refusal;
};

constexpr OutOfTurn kOutOfTurn[] = {
    {false, ServerHello, "Server hello expected, but version major does not match."},
    {false, Certificate, "Server certificate processing failed"},
    {false, CertificateStatus, "Server send unexpected SSL_V3_CERTIFICATESTATUS mesg"},
    {false, ServerHelloDone, "Certificate processing failed"},
    {true, Certificate, "V3 certificate being processed but an unexpected message appeared."},
    {true, ClientKeyExchange, "V3 client key exchange occurring but an unexpected message appeared."},
    {true, CertificateVerify, "Certificate Verification failed."},
};

const char* generalRefusal(const SSLHandle& handle) {
    switch (phaseOf(handle.ssl_State)) {
        case ConnectionState::Initial:
            return handle.isServer ? "Data was not V3 client hello" : "Data was not V3 hello request";
        case ConnectionState::Negotiate:
            return handle.isServer ? "Unable to recognize data sent to server."
                                   : "Unable to recognize data sent to client.";
        case ConnectionState::ChangeCipherSpecPending:
            return "state_ChangeCipherSpecPending, do not recognize data sent to client.";
        case ConnectionState::FinishedPending: return "Unable to process V3 finished.";
        default: return "Handshake restarted, but was not recognizable.";
    }
}

std::span<const Turn> turnsOf(bool server) {
    return server ? std::span<const Turn>(kServerTurns) : kClientTurns;
}

}  // namespace

std::span<const OrderStep> orderSteps(bool server) {
    using P = SSLV3Protocol;
    static constexpr OrderStep kClientSteps[] = {
        {Expecting::Hello, ServerHello, nullptr, &P::RcvServerHello, Expecting::Certificate, "Error in RcvServerHello",
         "Error in RcvServerHello"},
        {Expecting::Certificate, Certificate, sendsCertificate, &P::takeCertificate, Expecting::CertificateStatus,
         nullptr, nullptr},
        {Expecting::CertificateStatus, CertificateStatus, sendsCertificate, &P::RcvCertificateStatus,
         Expecting::KeyExchange, nullptr, nullptr},
        {Expecting::KeyExchange, ServerKeyExchange, serverIdentified, &P::RcvServerKeyExchange,
         Expecting::CertificateRequest, "RcvServerKeyExchange bad return.", "RcvServerKeyExchange bad return."},
        {Expecting::CertificateRequest, CertificateRequest, mayAskForCertificate, &P::RcvCertificateRequest,
         Expecting::HelloDone, "RcvCertificateRequest bad return.", "RcvCertificateRequest bad return."},
        {Expecting::HelloDone, ServerHelloDone, nullptr, &P::RcvServerDone, Expecting::Ticket,
         "Server hello done expected, but negative rc", "Server hello done expected, but negative rc"},
        {Expecting::Ticket, NewSessionTicket, ticketAgreed, &P::RcvNewSessionTicket, Expecting::Finished, nullptr,
         nullptr},
        {Expecting::Finished, Finished, nullptr, &P::RcvFinished, Expecting::Nothing, nullptr, nullptr},
    };
    static constexpr OrderStep kServerSteps[] = {
        {Expecting::Hello, ClientHello, nullptr, &P::RcvClientHello, Expecting::Certificate, "Error in RcvClientHello",
         "RcvClientHello bad return."},
        {Expecting::Certificate, ClientHello, mayStartOver, &P::RcvClientHello, Expecting::Certificate,
         "RcvClientHello bad return.", "RcvClientHello bad return."},
        {Expecting::Certificate, Certificate, clientCertificateWelcome, &P::takeCertificate, Expecting::KeyExchange,
         nullptr, nullptr},
        {Expecting::KeyExchange, ClientKeyExchange, nullptr, &P::takeClientKeyExchange, Expecting::CertificateVerify,
         "RcvClientKeyExchange bad return.", "RcvClientKeyExchange bad return."},
        {Expecting::CertificateVerify, CertificateVerify, clientCertificatePresent, &P::takeCertificateVerify,
         Expecting::NextProtocol, "RcvCertificateVerify bad return.", "RcvCertificateVerify bad return."},
        {Expecting::NextProtocol, NextProtocol, nextProtocolAgreed, &P::RcvNextProtocol, Expecting::Finished, nullptr,
         nullptr},
        {Expecting::Finished, Finished, nullptr, &P::RcvFinished, Expecting::Nothing, nullptr, nullptr},
    };
    return server ? std::span<const OrderStep>(kServerSteps) : kClientSteps;
}

const char* nameOf(ConnectionState state) {
    return kStateNames[toWire(state)];
}

ConnectionState phaseOf(ConnectionState state) {
    return state > ConnectionState::Connect
               ? static_cast<ConnectionState>(toWire(state) - toWire(ConnectionState::Connect))
               : state;
}

/// From the turn that is expected, the later ones of the current phase are reached as far as each may go by; those
/// of a phase that is over have gone by.
const OrderStep* stepFor(const SSLHandle& handle, HandshakeType type) {
    if (!handle.handshake) return nullptr;
    const ConnectionState phase = phaseOf(handle.ssl_State);
    const std::span<const Turn> turns = turnsOf(handle.isServer);
    for (auto turn = std::ranges::find(turns, handle.handshake->expecting, &Turn::at); turn != turns.end(); ++turn) {
        if (phase > turn->until) continue;
        if (phase < turn->from) break;
        for (const OrderStep& step : orderSteps(handle.isServer)) {
            if (step.when == turn->at && step.type == type && (!step.due || step.due(handle))) return &step;
        }
        if (!turn->mayPass(handle)) break;
    }
    return nullptr;
}

const char* whyUnexpected(const SSLHandle& handle, HandshakeType type) {
    if (stepFor(handle, type)) return nullptr;
    if (phaseOf(handle.ssl_State) == ConnectionState::Negotiate) {
        for (const OutOfTurn& row : kOutOfTurn) {
            if (row.server == handle.isServer && row.type == type) return row.refusal;
        }
    }
    return generalRefusal(handle);
}

const char* whyUnexpected(const SSLHandle& handle, ContentType type) {
    switch (phaseOf(handle.ssl_State)) {
        case ConnectionState::Initial: return "Initial header did not have handshake content";
        case ConnectionState::Negotiate:
            return type == ContentType::ChangeCipherSpec
                       ? "Trying to resume when not possible - Server or SID cache problem"
                       : "Initial header was not handshake content";
        case ConnectionState::Connect: return "Message was not handshake.";
        default: return generalRefusal(handle);
    }
}

namespace {

/// Whether a message of `later` can be taken while `expected` is the turn: there is a phase of the connection state
/// in which every turn between the two has either gone by with its phase or may go by without its message. Nothing
/// moves the phase on before the first turn, the hello, has been taken.
bool reaches(std::span<const Turn> turns, size_t expected, size_t later) {
    if (expected == 0 && later > 0) return false;
    for (auto phase = toWire(turns[later].from); phase <= toWire(turns[later].until); ++phase) {
        const auto passes = [phase](const Turn& turn) {
            return toWire(turn.until) < phase || (toWire(turn.from) <= phase && turn.mayPass != never);
        };
        if (std::all_of(turns.begin() + expected, turns.begin() + later, passes)) return true;
    }
    return false;
}

}  // namespace

/// The table cannot tell which turns a connection passes, nor when its phase moves on (a resumed hello, a
/// ChangeCipherSpec), so the picture draws every arrow that some handshake may take.
std::string messageOrderPicture(bool server) {
    const std::span<const Turn> turns = turnsOf(server);
    const auto name = [](Expecting expecting) {
        return expecting == Expecting::Nothing ? std::string("[*]") : kExpectingNames[static_cast<size_t>(expecting)];
    };
    std::string picture;
    std::set<std::string> drawn;
    for (size_t expected = 0; expected < turns.size(); ++expected) {
        for (size_t later = expected; later < turns.size(); ++later) {
            if (!reaches(turns, expected, later)) continue;
            for (const OrderStep& step : orderSteps(server)) {
                if (step.when != turns[later].at) continue;
                std::string line = concat(name(turns[expected].at), " --> ", name(step.next), ": ",
                                          zelsslProtocolDissector::handshakeTypeName(step.type), '\n');
                if (drawn.insert(line).second) picture += line;
            }
        }
    }
    return picture;
}

}  // namespace zel
