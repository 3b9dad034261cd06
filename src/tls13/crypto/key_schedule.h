#pragma once

#include "tls13/crypto/cipher_suite.h"
#include "tls13/crypto/hkdf.h"

namespace zel {

/// The secrets that the two sides send under, at one stage of the schedule.
struct TrafficSecrets {
    DigestValue client;
    DigestValue server;

    const DigestValue& of(bool isServer) const { return isServer ? server : client; }
};

/// The key schedule of one handshake (RFC 8446 section 7.1). Its stages are made in the order of the declarations.
class tls13CryptoKeySchedule {
public:
    /// Makes the early secret. `psk` is empty in a full handshake.
    tls13CryptoKeySchedule(const ZELKRYCompositeAlgorithmFactory& factory, const tls13CipherSuite& suite, ByteView psk);

    /// The transcript ends with the ServerHello.
    void makeHandshakeSecrets(ByteView sharedSecret, ByteView transcriptHash);
    /// The transcript ends with the server's Finished.
    void makeMasterSecrets(ByteView transcriptHash);
    /// The transcript ends with the client's Finished.
    DigestValue makeResumptionMasterSecret(ByteView transcriptHash);

    const TrafficSecrets& handshakeTraffic() const { return handshakeTraffic_; }
    const TrafficSecrets& applicationTraffic() const { return applicationTraffic_; }

private:
    tls13CryptoHKDFInstance stage_;
    TrafficSecrets handshakeTraffic_;
    TrafficSecrets applicationTraffic_;
};

/// The pre-shared key that a ticket stands for (RFC 8446 section 4.6.1).
DigestValue makeTicketPSK(const ZELKRYCompositeAlgorithmFactory& factory, const tls13CipherSuite& suite,
                          ByteView resumptionMasterSecret, ByteView ticketNonce);

/// The binder of a ticket (RFC 8446 section 4.2.11.2). `earlierMessages` is the transcript before the ClientHello, and
/// `truncatedHello` that message without its list of binders.
DigestValue makeBinder(const ZELKRYCompositeAlgorithmFactory& factory, const tls13CipherSuite& suite, ByteView psk,
                       ByteView earlierMessages, ByteView truncatedHello);

}  // namespace zel
