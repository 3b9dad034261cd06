#pragma once

#include <memory>
#include <optional>

#include "common/protocol.h"
#include "connection/transcript.h"
#include "negotiation/group_lists.h"
#include "negotiation/signature_lists.h"
#include "platform/base/bytes.h"
#include "platform/crypto/key_agreement.h"
#include "record/cipher_spec.h"

namespace zel {

class PublicKey;
struct KeyBlock;
struct ZELRSATempKeyPair;

/// How one of the two extensions that ask for a stapled certificate status has fared.
struct StatusRequestState {
    /// Client: its hello carried the extension.
    bool offered = false;
    /// Client: the server agreed, so a CertificateStatus may follow its Certificate.
    bool acknowledged = false;
    /// Server: it agreed, and owes a CertificateStatus.
    bool accepted = false;
    /// The OCSP request extensions of the client's hello; empty for none.
    Bytes extensions;
};

/// All that one handshake up to TLS 1.2 learns and decides. Each new handshake starts with a new one, and an idle
/// connection holds none.
struct HandshakeState {
    Transcript transcript;
    /// A server's NewSessionTicket leaves before the client's Finished arrives, but is hashed after it.
    Bytes postFinishedMessages;
    /// The peer's next turn in the handshake: each message that the order table admits moves it on.
    enum class Expecting : uint8_t {
        Hello,
        Certificate,
        CertificateStatus,
        KeyExchange,
        CertificateRequest,
        HelloDone,
        CertificateVerify,
        Ticket,
        NextProtocol,
        Finished,
        Nothing,
    };
    Expecting expecting = Expecting::Hello;
    /// The peer's Certificate waits for its validation, and is to be handled again.
    bool suspended = false;
    /// Server: the client has used its one chance to start over with another ClientHello.
    bool restarted = false;
    /// The hellos have agreed to resume the session.
    bool abbreviated = false;
    /// This handshake began as TLS 1.3.
    bool tls13Fallback = false;

    // Hellos
    ProtocolVersion clientHelloVersion;
    HelloRandom clientRandom{};
    HelloRandom serverRandom{};
    Bytes clientExtendedRandom;
    Bytes serverExtendedRandom;
    SSLCipherSpec pendingCipherSpec;
    CompressionMethod pendingCompression = CompressionMethod::Null;
    bool renegotiationScsvReceived = false;

    // Extensions
    /// Client: the length of the hello so far, as the padding extension counts it.
    size_t clientHelloLength = 0;
    /// Client: what its hello carried, which outlasts a session that the server declines to resume.
    Bytes offeredServerName;
    Bytes offeredSigAlgs;
    bool ticketOffered = false;
    bool encryptThenMacRequested = false;
    bool encryptThenMacNegotiated = false;
    bool extendedMasterSecretOffered = false;
    bool npnOffered = false;
    bool alpnOffered = false;
    bool ltsOffered = false;
    bool ltsNegotiated = false;
    Bytes client_server_hello_hash;
    /// Server: the session_ticket offer is to be acknowledged. The hello handler has opened the ticket already.
    bool acknowledgeTicket = false;
    /// Server: a NewSessionTicket is owed.
    bool newSessionTicketPending = false;
    /// Client: a NewSessionTicket will follow.
    bool ticketExtensionAccepted = false;

    // Key exchange
    bool eccInUse = false;
    NamedGroup namedGroup = NamedGroup::None;
    /// The groups that both ends can use.
    NamedGroups keyExchangeParams;
    /// The allowed pairs among those of the peer's signature_algorithms or CertificateRequest.
    SigAlgPairs peerSigAlgs;
    /// Server: the key that its ServerKeyExchange announced, if any.
    std::unique_ptr<EphemeralKey> ephemeralKey;
    std::shared_ptr<const ZELRSATempKeyPair> tempRSAKeyPair;
    /// Client: what the ServerKeyExchange held.
    DhParameters serverDhGroup;
    Bytes serverPublicValue;
    /// Made when this side sends its ChangeCipherSpec, which is always before it takes the peer's.
    std::shared_ptr<KeyBlock> keyBlock;

    // Certificates
    /// Client: a CertificateVerify will follow. Server: one is due, for the client's Certificate was not empty.
    bool clientCertificatePresent = false;
    /// The key of the peer's certificate.
    std::shared_ptr<const PublicKey> peerPublicKey;
    /// The entries of the peer's Certificate message, without the list's length. Unproved until Finished.
    Bytes peerCertificateChain;

    // Stapling
    StatusRequestState statusRequest;
    StatusRequestState statusRequestV2;
    /// Client: validation of the server's chain waits for CertificateStatus, or else for Finished.
    bool statusValidationDeferred() const { return statusRequest.acknowledged || statusRequestV2.acknowledged; }
    bool peerChainValidated = false;
};

}  // namespace zel
