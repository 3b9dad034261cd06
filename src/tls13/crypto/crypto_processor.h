#pragma once

#include "tls13/crypto/aead_state.h"
#include "tls13/crypto/key_schedule.h"

namespace zel {

/// The cryptographic state that lasts as long as a TLS 1.3 connection: its suite, the protection of both directions
/// and the secret that tickets are made from.
class tls13CryptoProcessor {
public:
    tls13CryptoProcessor(const ZELKRYCompositeAlgorithmFactory& factory, bool isServer)
        : factory_(factory),
          read_(factory, CipherDirection::Decrypt),
          write_(factory, CipherDirection::Encrypt),
          isServer_(isServer) {}

    const ZELKRYCompositeAlgorithmFactory& factory() const { return factory_; }

    /// The suite may change until a direction has keys.
    void setCipherSuite(const tls13CipherSuite& suite) { suite_ = &suite; }
    const tls13CipherSuite& cipherSuite() const;

    /// `expander` is any instance under the suite's hash, which is given each secret in turn.
    void advanceReadKeys(KeyPhase phase, const TrafficSecrets& secrets, tls13CryptoHKDFInstance& expander);
    void advanceWriteKeys(KeyPhase phase, const TrafficSecrets& secrets, tls13CryptoHKDFInstance& expander);
    tls13KRY& readState() { return read_; }
    tls13KRY& writeState() { return write_; }

    /// The verify_data of this side's Finished, which is keyed by the secret that it travels under. An `expander`, if
    /// there is one, is used as in `advanceReadKeys`.
    DigestValue finishedVerify(ByteView transcriptHash, tls13CryptoHKDFInstance* expander) const {
        return verifyData(write_, transcriptHash, expander);
    }
    /// The same for the peer's Finished.
    DigestValue finishedVerifyDecode(ByteView transcriptHash, tls13CryptoHKDFInstance* expander) const {
        return verifyData(read_, transcriptHash, expander);
    }

    /// Empty unless tickets are enabled.
    DigestValue resumptionMasterSecret;

private:
    DigestValue verifyData(const tls13KRY& direction, ByteView transcriptHash, tls13CryptoHKDFInstance* expander) const;

    const ZELKRYCompositeAlgorithmFactory& factory_;
    const tls13CipherSuite* suite_ = nullptr;
    tls13KRY read_;
    tls13KRY write_;
    const bool isServer_;
};

}  // namespace zel
