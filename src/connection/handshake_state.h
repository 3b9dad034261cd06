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
struct ClientHelloFields;
struct ServerHelloFields;
struct KeyBlock;
struct ZELRSATempKeyPair;

/// What a ClientHello asked of one of the two extensions that ask for a stapled certificate status.
struct StatusRequestState {
    /// Client: its hello carried the extension.
    bool offered = false;
    /// The OCSP request extensions of the client's hello; empty for none.
    Bytes extensions;
};

/// How one of the two extensions that ask for a stapled certificate status has fared.
struct StaplingChoice {
    /// Client: the server agreed, so a CertificateStatus may follow its Certificate.
    bool acknowledged = false;
    /// Server: it agreed, and owes a CertificateStatus.
    bool accepted = false;
};

/// A stretch of the transcript, by offset, for the transcript's storage moves as it grows.
struct TranscriptSpan {
    size_t offset = 0;
    size_t size = 0;
};

/// What the hellos settle for one handshake, most of it only up to TLS 1.2 and DTLS: filled while they are handled,
/// and read by the rest of the handshake.
struct HandshakeChoices {
    /// The hellos have agreed to resume the session (in every version).
    bool abbreviated = false;
    /// The chosen suite, in force from the ChangeCipherSpec on.
    SSLCipherSpec pendingCipherSpec;
    CompressionMethod pendingCompression = CompressionMethod::Null;
    bool encryptThenMacNegotiated = false;
    bool ltsNegotiated = false;
    /// Server: the session_ticket offer is to be acknowledged. The hello handler has opened the ticket already.
    bool acknowledgeTicket = false;
    /// Server: a NewSessionTicket is owed.
    bool newSessionTicketPending = false;
    /// Client: a NewSessionTicket will follow.
    bool ticketExtensionAccepted = false;
    StaplingChoice statusRequest;
    StaplingChoice statusRequestV2;

    /// Client: validation of the server's chain waits for CertificateStatus, or else for Finished.
    bool statusValidationDeferred() const { return statusRequest.acknowledged || statusRequestV2.acknowledged; }
};

/// The working state of one handshake up to TLS 1.2, what its hellos offered and what they agreed for it alone; what
/// they agreed that outlasts it is the connection's (`SSLHandle::agreed`). Each new handshake starts with a new one,
/// and an idle connection holds none.
struct HandshakeState {
    HandshakeChoices agreed;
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
    /// This handshake began as TLS 1.3.
    bool tls13Fallback = false;

    // Hellos
    HelloRandom clientRandom{};
    HelloRandom serverRandom{};
    Bytes clientExtendedRandom;
    Bytes serverExtendedRandom;
    /// Client: the length of the hello so far, as the padding extension counts it.
    size_t clientHelloLength = 0;
    Bytes client_server_hello_hash;

    /// Client: the ServerHello that is being handled, decoded once for all that read it; null while none is, or if it
    /// does not decode. It borrows from the body in the handshake input, which lives until the handler returns: so it
    /// is set just before that handler runs, the handler takes it, and the state machine clears it after.
    const ServerHelloFields* receivedServerHello = nullptr;

    // What the ClientHello offered
    /// Server: the ClientHello that is being handled, decoded once for all that read it; null while none is, or if it
    /// does not decode. It borrows from the body in the handshake input, or, for a DTLS hello with a cookie, from the
    /// whole message with its cookie, which DTLS decoded first; either lives until the handler returns: so it is set
    /// just before that handler runs, the handler takes it, and the state machine clears it after. Its views point
    /// into the body that the handler is given only on a stream.
    const ClientHelloFields* receivedClientHello = nullptr;
    /// Server: where the extension block of the ClientHello that was answered lies in the transcript. A client that
    /// starts over must send the same block.
    std::optional<TranscriptSpan> answeredHelloExtensions;
    ProtocolVersion clientHelloVersion;
    bool renegotiationScsvReceived = false;
    /// Client: what its hello carried, which outlasts a session that the server declines to resume.
    Bytes offeredServerName;
    Bytes offeredSignatureAlgorithms;
    bool ticketOffered = false;
    bool encryptThenMacRequested = false;
    bool extendedMasterSecretOffered = false;
    bool npnOffered = false;
    bool alpnOffered = false;
    bool ltsOffered = false;

    // Key exchange
    bool eccInUse = false;
    NamedGroup namedGroup = NamedGroup::None;
    /// The groups that both ends can use.
    NamedGroups keyExchangeParams;
    /// The allowed pairs among those of the peer's signature_algorithms or CertificateRequest.
    SignatureAlgorithmPairs peerSigAlgs;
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
    bool peerChainValidated = false;
};

}  // namespace zel
