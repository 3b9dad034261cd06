#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto/keys.h"
#include "platform/x509/certificate.h"

namespace zel {

/// A certificate without a private key.
struct ZELCertItem {
    std::string label;
    CertificatePtr certificate;
    bool trusted = true;
};

/// A private key with its certificate.
struct ZELKeyCertItem : ZELCertItem {
    PrivateKeyPtr privateKey;
    bool isDefault = false;
};

enum class SecretKind {
    DhParameters,   ///< For `DhParameters::decode`.
    DssParameters,  ///< For `DssParameters::decode`.
    PreSharedKey,   ///< The key itself.
};

struct SecretItem {
    std::string label;
    SecretKind kind = SecretKind::PreSharedKey;
    SecretBytes value;
};

/// The content of a PKCS #12 key store, in stored order. A label is the friendlyName, else the subject name.
struct ZELDataStore {
    /// Throws `PlatformError::StoreMalformed` for a malformed store and `Pkcs12BadPassword` for a wrong password.
    static ZELDataStore fromBytes(const ZELKRYCompositeAlgorithmFactory& factory, ByteView pkcs12, ByteView password);
    /// The same, and `PlatformError::StoreNotFound` for a file that cannot be read.
    static ZELDataStore fromFile(const ZELKRYCompositeAlgorithmFactory& factory, const std::string& path,
                                 ByteView password);

    /// Null when there is no such item.
    const SecretItem* findSecret(SecretKind kind, std::string_view label) const;
    /// Looks at certificates with and without a key. Null when there is none.
    CertificatePtr findCertificate(std::string_view label) const;

    std::vector<ZELCertItem> certificates;
    std::vector<ZELKeyCertItem> keys;
    std::vector<SecretItem> secrets;
    /// It has a MAC, and each of its keys is encrypted.
    bool isProtected = true;
};

}  // namespace zel
