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
    /// Starts from a ticket's early secret, of `tls13TicketEarlySecret`; empty stands for that of a handshake without
    /// a ticket.
    tls13CryptoKeySchedule(const ZELKRYCompositeAlgorithmFactory& factory, const tls13CipherSuite& suite,
                           ByteView earlySecret);

    /// The transcript ends with the ServerHello.
    void makeHandshakeSecrets(ByteView sharedSecret, ByteView transcriptHash);
    /// The transcript ends with the server's Finished.
    void makeMasterSecrets(ByteView transcriptHash);
    /// The transcript ends with the client's Finished.
    DigestValue makeResumptionMasterSecret(ByteView transcriptHash);

    const TrafficSecrets& handshakeTraffic() const { return handshakeTraffic_; }
    const TrafficSecrets& applicationTraffic() const { return applicationTraffic_; }
    /// An instance under the suite's hash for any secret that the handshake derives from, so that record keys and
    /// Finished values need no HMAC of their own. Whoever uses it gives it its secret first.
    tls13CryptoHKDFInstance& expander() { return expander_; }

private:
    tls13CryptoHKDFInstance stage_;
    tls13CryptoHKDFInstance expander_;
    TrafficSecrets handshakeTraffic_;
    TrafficSecrets applicationTraffic_;
};

/// The early secret of the pre-shared key that a ticket stands for (RFC 8446 sections 4.6.1 and 7.1). A ticket's
/// binder and the key schedule both start from it.
DigestValue tls13TicketEarlySecret(const ZELKRYCompositeAlgorithmFactory& factory, const tls13CipherSuite& suite,
                                   ByteView resumptionMasterSecret, ByteView ticketNonce);

/// The binder of a ticket (RFC 8446 section 4.2.11.2). `truncatedTranscriptHash` is the hash of the transcript up to
/// the ClientHello's list of binders.
DigestValue makeBinder(const ZELKRYCompositeAlgorithmFactory& factory, const tls13CipherSuite& suite,
                       ByteView earlySecret, ByteView truncatedTranscriptHash);

}  // namespace zel
