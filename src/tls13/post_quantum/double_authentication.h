#pragma once

#include <optional>

#include "tls13/handshake/message_processor.h"

// In the post-quantum mode a side with exactly two key labels sends two ordinary bodies in its Certificate and in its
// CertificateVerify: first that of the second label, which is meant to be a Dilithium key, and then that of the first.
// Any other side falls back to the ordinary messages. Each direction has its own form.

namespace zel {

/// A Dilithium key signs and verifies under the names of three classical schemes, and verifies under every code point
/// that names no scheme. The key decides, so that one key never stands in for the other. Nothing where the classical
/// algorithm is to run.
std::optional<Bytes> signWithDilithium(const PrivateKey& key, uint16_t scheme, ByteView content);
struct tls13DilithiumCheck {
    bool verified;
    /// Shows as the connection's use of Dilithium.
    bool reported;
};
std::optional<tls13DilithiumCheck> verifyWithDilithium(const PublicKey& key, uint16_t scheme, ByteView signature,
                                                       ByteView content);

class tls13PQCCertificate : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    Bytes encode();
    /// The second chain becomes the peer's, and the first is saved. May return a validation event.
    Result decode(tls13Message message);
};

class tls13PQCCertificateVerify : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    Bytes encode();
    /// Both signatures must verify, and the two certificates must belong together.
    void decode(tls13Message message);

private:
    bool verifies(const zelsslTLS13::TLSV13CertificateVerify& half, const char* traceName);
    void bindToTranscript(ByteView firstHalf);
};

}  // namespace zel
