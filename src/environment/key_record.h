#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "environment/cert_info.h"
#include "platform/base/password.h"
#include "platform/keystore/key_store.h"

namespace zel {

class ZELVALManager;

/// One own key, with everything that handshakes need of it worked out beforehand. It does not change once it is
/// loaded, so all connections share it.
class ZELKeyRecord {
public:
    ZELKeyRecord(const ZELKeyCertItem& item, std::string label, ZELPasswordEncryptor password = {});

    /// Builds the chain and checks the key pair. A failure is kept as `loadStatus`.
    void init_dataStore(const ZELVALManager& chainBuilder, const ZELKRYCompositeAlgorithmFactory& factory);
    /// A record that failed to load is refused to a server; a client may hold one, whose chain may then be empty.
    Result loadStatus() const { return loadStatus_; }

    const std::string& label() const { return label_; }
    const CertificatePtr& certificate() const { return certificate_; }
    const PrivateKey& GetPrivateKey() const { return *privateKey_; }
    const PublicKey& GetPublicKey() const { return *certificate_->publicKey(); }
    unsigned keySize() const { return keySize_; }
    /// RFC 2253 text.
    const std::string& subjectDN() const { return subjectDN_; }
    /// The SHA-256 digest of the certificate.
    ByteView certificateDigest() const { return certificateDigest_; }
    const CertificateInfo& certificateInfo() const { return certificateInfo_; }

    /// The certificate and its issuers, up to and including the root.
    const CertificateChain& chain() const { return chain_; }
    /// The same as certificate entries: each DER behind a 3-byte length.
    ByteView chainEntries() const { return chainEntries_; }
    /// The subjects of the chain, as RFC 2253 text.
    const std::vector<std::string>& chainNames() const { return chainNames_; }

    /// Whether the certificate and all its issuers are within their validity now.
    bool getIsMyCertValid() const;
    /// The load status, or else `Error::CoreBadDate` unless `getIsMyCertValid`.
    Result usability() const;
    bool getIsPasswordValid(std::string_view password) const;

private:
    void buildCertChain(const ZELVALManager& chainBuilder, const ZELKRYCompositeAlgorithmFactory& factory);
    void checkKeyPair() const;

    std::string label_;
    CertificatePtr certificate_;
    PrivateKeyPtr privateKey_;
    ZELPasswordEncryptor password_;

    Result loadStatus_;
    unsigned keySize_ = 0;
    std::string subjectDN_;
    Bytes certificateDigest_;
    CertificateInfo certificateInfo_;
    CertificateChain chain_;
    Bytes chainEntries_;
    std::vector<std::string> chainNames_;
};

/// The short-lived key of an export-grade RSA key exchange.
struct ZELRSATempKeyPair {
    ZELRSATempKeyPair(const ZELKRYCompositeAlgorithmFactory& factory, unsigned bits);

    /// ServerRSAParams, as ServerKeyExchange carries them.
    Bytes publicParameters;
    PrivateKeyPtr privateKey;
};

}  // namespace zel
