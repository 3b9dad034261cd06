#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/keystore/key_store_writer.h"

/// Certificates and key stores made at test time.
///
///     const Identity root = makeRoot();
///     const Identity server = root.issue({.key = KeyKind::P256});
///     const std::string serverStore = TestStore().addKey("server", server).file();
///     const std::string clientStore = TestStore().trust(root).file();
///
/// Keys are generated once and kept beside the test programs, so all of this takes milliseconds.
namespace zel::test {

enum class KeyKind {
    Rsa512,
    Rsa1024,
    Rsa2048,
    Rsa3072,
    Rsa4096,
    RsaPss2048,
    Dsa1024,
    Dsa2048,
    P256,
    P384,
    P521,
    Ed25519,
    MlDsa87
};

inline constexpr char kStorePassword[] = "Test-store-passw0rd!";

struct CertificateSpec {
    /// RFC 2253 text. Empty for "CN=localhost", or for a CA a name that no other has.
    std::string subject = {};
    KeyKind key = KeyKind::Rsa2048;
    /// How the issuer signs this certificate.
    std::string hash = "SHA256";
    bool signWithPss = false;
    /// Relative to now.
    std::chrono::seconds notBefore = -std::chrono::hours(1);
    std::chrono::seconds notAfter = std::chrono::days(365);
    /// In the notation of openssl's x509v3_config: {"keyUsage", "critical,digitalSignature"} or
    /// {"1.2.3.4", "critical,DER:05:00"}. They replace the defaults, and an empty value removes one. The defaults are
    /// the key identifiers; for a CA critical basicConstraints and keyUsage; for others a subjectAltName of
    /// localhost and 127.0.0.1.
    std::map<std::string, std::string> extensions = {};
    /// Version 1, without any extension.
    bool version1 = false;
    bool corruptSignature = false;
    /// The PKCS #8 key to certify, in place of a new one.
    Bytes privateKey = {};
    /// A positive number, in place of the next in line.
    Bytes serialNumber = {};
};

/// A certificate with its key.
struct Identity {
    Bytes certificate;           ///< DER.
    Bytes privateKey;            ///< PKCS #8.
    std::vector<Bytes> issuers;  ///< From its issuer up to the root.

    Identity issue(const CertificateSpec& spec = {}) const;
    Identity issueCa(const CertificateSpec& spec = {}) const;
    /// Two that belong together in the post-quantum mode: the second has the digest of the first as its serial number.
    std::pair<Identity, Identity> issuePair(const CertificateSpec& first = {},
                                            CertificateSpec second = {.key = KeyKind::MlDsa87}) const;

    CertificatePtr parsed() const;
    PrivateKeyPtr key() const;
    /// The certificate and its issuers, each behind a 3-byte length, as in a TLS 1.2 Certificate message.
    Bytes chainEntries() const;

    // PEM files for other programs.
    std::string certificateFile() const;
    /// The certificate and its issuers.
    std::string chainFile() const;
    std::string keyFile() const;
};

Identity makeRoot(const CertificateSpec& spec = {});
/// A self-signed certificate that is no CA.
Identity makeSelfSigned(const CertificateSpec& spec = {});

/// An RSA root, and one "CN=localhost" identity under it for each kind of key; the same throughout the process.
const Identity& sharedRoot();
const Identity& sharedIdentity(KeyKind key = KeyKind::Rsa2048);

/// The PKCS #8 form of an ML-DSA-87 key, around one of the encodings of RFC 9881.
Bytes mlDsaKeyInfo(ByteView encodedKey);

/// The DER of a well-known group of 768, 1024, 1536, 2048 or 3072 bits.
Bytes dhParameters(unsigned bits = 2048);

class TestStore {
public:
    explicit TestStore(std::string_view password = kStorePassword);

    /// Adds the key with its certificate and all its issuers, which makes its root trusted.
    TestStore& addKey(std::string_view label, const Identity& identity, bool isDefault = true);
    /// Adds the key with its certificate only.
    TestStore& addKeyAlone(std::string_view label, const Identity& identity, bool isDefault = true);
    /// Adds the certificate only.
    TestStore& trust(const Identity& identity, std::string_view label = {});
    TestStore& addDhParameters(unsigned bits = 2048, std::string_view label = "defaultDhParams");
    TestStore& addPreSharedKey(ByteView key, std::string_view label = "defaultPsk");
    TestStore& addSecret(std::string_view label, SecretKind kind, ByteView value);

    Bytes bytes() const { return writer_.encode(); }
    /// Writes a new temporary file, and gives its path.
    std::string file() const;

private:
    KeyStoreWriter writer_;
};

/// A new path in a directory that is removed when the process ends.
std::string temporaryPath(std::string_view suffix = {});
/// Writes a file, open to its owner alone, at a `temporaryPath`.
std::string writeTemporaryFile(ByteView content, std::string_view suffix = {});

}  // namespace zel::test
