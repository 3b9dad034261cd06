#pragma once

#include "tls13/handshake/message_processor.h"

// The two messages that prove a side's keys over the transcript so far.

namespace zel {

/// CertificateVerify (RFC 8446 section 4.4.3).
class tls13CertificateVerify : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;
    virtual ~tls13CertificateVerify() = default;

    Bytes encode();
    void decode(tls13Message message);

private:
    // The steps that the post-quantum mode takes differently.
    virtual std::optional<uint16_t> chooseScheme(const PublicKey& key) const;
    virtual Bytes sign(const ZELKeyRecord& key, uint16_t scheme, ByteView content) const;
    virtual void verify(const PublicKey& key, uint16_t scheme, ByteView signature, ByteView content) const;

    [[noreturn]] void failForLackOfScheme() const;
};

/// Finished (RFC 8446 section 4.4.4).
class tls13Finished : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    Bytes encode();
    /// Once it has verified, the peer's chain is the connection's.
    void decode(tls13Message message);

private:
    void publishPeerChain();
    /// That of the key schedule, which a post-handshake authentication has none of.
    tls13CryptoHKDFInstance* expander() const;
};

}  // namespace zel
