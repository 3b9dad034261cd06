#pragma once

#include <optional>
#include <vector>

#include "platform/crypto/keys.h"
#include "tls13/crypto/key_exchange.h"
#include "tls13/crypto/key_schedule.h"
#include "tls13/record/transcript.h"
#include "wire/tls13/messages.h"

namespace zel {

class tls13PQCCryptoProcessor;

/// What the peer may send next.
enum class Expecting : uint8_t {
    ClientHello,
    ServerHello,
    EncryptedExtensions,
    CertificateOrRequest,
    Certificate,
    CertificateVerify,
    Finished,
    Nothing,
};

/// The ticket that a client offers.
struct tls13TicketOffer {
    Bytes identity;
    uint32_t obfuscatedAge = 0;
    /// That of the session which the ticket resumes. Its hash makes the binder.
    const tls13CipherSuite* suite = nullptr;
    /// The obfuscated age less the clock, so that a retried hello can state the age anew.
    uint32_t ageOffset = 0;

    size_t binderLength() const { return suite->hashLength(); }
};

/// All that one TLS 1.3 handshake, or one post-handshake authentication, learns and decides. An idle connection holds
/// none.
struct tls13HandshakeState {
    tls13HandshakeState(const ZELKRYCompositeAlgorithmFactory& factory, Expecting first)
        : expecting(first), transcript(factory), keyExchange(factory) {}

    Expecting expecting;
    tls13Transcript transcript;
    /// From the ServerHello on.
    std::optional<tls13CryptoKeySchedule> keySchedule;
    /// Own messages that are to share records, and are not yet protected.
    Bytes outgoing;

    // Hellos
    /// The latest one, as sent or received.
    zelsslTLS13::TLSV13ClientHello clientHello;
    /// Server: the one that a HelloRetryRequest answered.
    zelsslTLS13::TLSV13ClientHello firstClientHello;
    /// A HelloRetryRequest has passed, so the hellos that follow are the retried ones.
    bool helloRetryRequested = false;
    /// Server: the suite that its own order picks, whatever a ticket asks for.
    uint16_t preferredSuite = 0;
    /// Server: the client sent a name for which it has keys.
    bool serverNameMatched = false;
    /// A compatibility ChangeCipherSpec is due (RFC 8446 appendix D.4).
    bool sendCCS = false;

    // Key share
    /// Holds the own key pair and its group, and later the shared secret.
    tls13CryptoEphemeralKeyExchange keyExchange;
    /// The share of the ServerHello, to be sent or as received.
    zelsslTLS13::TLSV13Extension_KeyShare_Entry serverKeyShare;
    /// The group that the HelloRetryRequest asks for.
    NamedGroup requestedGroup = NamedGroup::None;
    /// Client: the cookie to echo.
    std::optional<Bytes> cookie;

    // Resumption
    std::optional<tls13TicketOffer> ticketOffer;
    /// Server: the pre_shared_key of the latest ClientHello, as its check decoded it, so that it is decoded once.
    std::optional<zelsslTLS13::TLSV13Extension_PreSharedKey_ClientHello> pskOffer;
    /// Set once the server has accepted a ticket.
    std::optional<uint16_t> selectedIdentity;
    /// The early secret of the ticket that is offered or accepted, which makes its binder and starts the key schedule.
    DigestValue earlySecret;

    // Authentication
    /// The peer's signature_algorithms, in its order.
    std::vector<uint16_t> peerSignatureSchemes;
    /// Its signature_algorithms_cert, or else the list above again.
    std::vector<uint16_t> peerCertSignatureSchemes;
    /// Client: the context of the CertificateRequest, if one came.
    std::optional<Bytes> certificateRequestContext;
    /// The OCSP request extensions of the peer's status_request, if that is to be answered.
    std::optional<Bytes> peerStatusRequest;
    /// The own Certificate was not empty, so a CertificateVerify follows it.
    bool localCertificateSent = false;
    /// The peer's certificates, each behind a 3-byte length. Unproved until Finished.
    Bytes peerCertificateChain;
    PublicKeyPtr peerPublicKey;

    /// Null outside the post-quantum mode.
    std::shared_ptr<tls13PQCCryptoProcessor> postQuantum;
};

}  // namespace zel
