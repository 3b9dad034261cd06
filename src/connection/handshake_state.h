#pragma once

#include <memory>
#include <vector>

#include "common/protocol.h"
#include "platform/base/bytes.h"

namespace zel {

/// All that one handshake up to TLS 1.2 learns and decides. Each new handshake starts with a new one, and an idle
/// connection holds none.
struct HandshakeState {
    /// Every message so far, in order: what Finished, the session hash and CertificateVerify cover.
    Bytes handshakeMessages;

    // Hellos
    ProtocolVersion clientHelloVersion;
    HelloRandom clientRandom{};
    HelloRandom serverRandom{};
    Bytes clientExtendedRandom;
    Bytes serverExtendedRandom;
    size_t clientHelloLength = 200;
    CompressionMethod pendingCompression = CompressionMethod::Null;
    bool renegotiationScsvReceived = false;
    bool fallbackScsvReceived = false;

    // Extensions
    bool encryptThenMacRequested = false;
    bool encryptThenMacNegotiated = false;
    bool extendedMasterSecretOffered = false;
    bool emsNegotiated = false;
    bool npnOffered = false;
    bool alpnOffered = false;
    bool ltsOffered = false;
    bool ltsNegotiated = false;
    Bytes client_server_hello_hash;
    /// Server: a NewSessionTicket is owed.
    bool newSessionTicketPending = false;
    /// Client: a NewSessionTicket will follow.
    bool ticketExtensionAccepted = false;

    // Key exchange
    bool eccInUse = false;
    NamedGroup namedGroup = NamedGroup::None;
    /// The groups that both ends can use.
    std::vector<NamedGroup> keyExchangeParams;

    // Certificates
    /// Client: a CertificateVerify will follow. Server: one is due.
    bool clientCertificatePresent = false;
    bool clientCertificateReceived = false;
    bool unsolicitedClientCertificate = false;
    /// The entries of the peer's Certificate message, without the list's length. Unproved until Finished.
    Bytes peerCertificateChain;
    /// Client: the server acknowledged status_request, so validation waits for CertificateStatus or Finished.
    bool statusValidationDeferred = false;
    bool peerChainValidated = false;
};

}  // namespace zel
