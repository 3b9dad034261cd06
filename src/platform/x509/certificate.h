#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/asn1/oid.h"
#include "platform/crypto/keys.h"
#include "platform/x509/extensions.h"
#include "platform/x509/name.h"

struct x509_st;

namespace zel {

class Certificate;
using CertificatePtr = std::shared_ptr<const Certificate>;
using CertificateChain = std::vector<CertificatePtr>;

struct AlgorithmIdentifier {
    std::string id;
    ByteView parameters;  ///< Encoded; empty when absent.

    /// Throws the ASN.1 error.
    static AlgorithmIdentifier decode(ByteView der);
};

/// RSASSA-PSS-params (RFC 8017), with the defaults filled in. A hash that is not a `HashAlgorithm` is absent.
struct PssParameters {
    std::optional<HashAlgorithm> hash = HashAlgorithm::Sha1;
    std::optional<HashAlgorithm> maskHash = HashAlgorithm::Sha1;
    int64_t saltLength = 20;

    /// Throws the ASN.1 error.
    static PssParameters decode(ByteView der);
};

/// The versions of X.509 certificates, as `Certificate::version` counts them.
namespace x509_version {
inline constexpr int kV1 = 1;
inline constexpr int kV2 = 2;
inline constexpr int kV3 = 3;
}  // namespace x509_version

namespace oid {
/// The usual name, such as "sha256WithRSAEncryption", or the dotted form itself when there is none.
std::string displayName(std::string_view dotted);
}  // namespace oid

/// An X.509 certificate: immutable, and shared between connections and threads. Views live as long as it does.
class Certificate {
public:
    /// Throws the ASN.1 error unless `der` is exactly one certificate. Recently seen certificates come from a small
    /// cache, so parsing the same bytes again is cheap.
    static CertificatePtr parse(const ZELKRYCompositeAlgorithmFactory& factory, ByteView der);

    /// Bypasses the cache; prefer `parse`.
    Certificate(const ZELKRYCompositeAlgorithmFactory& factory, ByteView der);
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;
    ~Certificate();

    ByteView der() const { return der_; }
    bool operator==(const Certificate& other) const { return der_ == other.der_; }

    /// Counted from 1, as in `x509_version`.
    int version() const { return version_; }
    /// The content octets of the INTEGER.
    ByteView serialNumber() const { return serialNumber_; }
    const DistinguishedName& subject() const { return subject_; }
    const DistinguishedName& issuer() const { return issuer_; }
    /// Seconds since 1970.
    int64_t notBefore() const { return notBefore_; }
    int64_t notAfter() const { return notAfter_; }
    std::optional<ByteView> issuerUniqueId() const { return issuerUniqueId_; }
    std::optional<ByteView> subjectUniqueId() const { return subjectUniqueId_; }

    /// The algorithm named inside the signed part.
    const AlgorithmIdentifier& signatureAlgorithm() const { return signatureAlgorithm_; }
    /// Whether the algorithm named beside the signature is the same, as it must be.
    bool signatureAlgorithmsAgree() const { return signatureAlgorithmsAgree_; }
    /// The kind and hash of `signatureAlgorithm`; nothing when it is not made of those.
    std::optional<SignatureMethod> signatureMethod() const;
    /// Checks the signature alone, not the names. False also when the issuer's key is unusable.
    bool isSignedBy(const Certificate& issuer) const;
    bool isSelfSigned() const { return isSignedBy(*this); }

    ByteView subjectPublicKeyInfo() const { return subjectPublicKeyInfo_; }
    const AlgorithmIdentifier& keyAlgorithm() const { return keyAlgorithm_; }
    /// The content of the subjectPublicKey BIT STRING.
    ByteView subjectPublicKey() const { return subjectPublicKey_; }
    KeyType keyType() const;
    /// The identifier of an EC key's curve; empty for other keys and for a curve that is not given by name.
    std::string namedCurve() const;
    /// Made on first use. Throws for a key that is malformed or of an unknown algorithm.
    const PublicKeyPtr& publicKey() const;
    unsigned keyBits() const { return publicKey()->bits(); }

    const std::vector<CertificateExtension>& extensions() const { return extensions_; }
    /// The first one of that identifier, or null. "platform/x509/extensions.h" has the decoders.
    const CertificateExtension* findExtension(std::string_view id) const;

    // Shorthands that decode an extension: nothing when it is absent, the ASN.1 error when it is malformed.
    std::optional<unsigned> keyUsage() const;
    std::optional<BasicConstraints> basicConstraints() const;
    std::optional<std::vector<std::string>> extendedKeyUsage() const;
    std::vector<GeneralName> subjectAltNames() const;

    /// Subject, issuer, serial number and validity, for the trace.
    std::string describe() const;

    /// For the platform layer only: libcrypto's form, made on first use; null when libcrypto refuses it.
    /// Ask for it only once the signature is known to be good: libcrypto 3.0 leaks on some odd extensions.
    /// It is for the path checks alone: it holds a placeholder in place of an ML-DSA key, and a stand-in of the same
    /// type in place of an RSA or EC key that decodes.
    x509_st* native() const;

private:
    void parseSignedPart(ByteView outerAlgorithm);
    x509_st* decodeNative() const;
    bool keyCanStandIn() const;
    /// What `decodeNative` gives, where it holds the real key in the certificate's own library, as signature checks
    /// need; else null.
    x509_st* verifiableNative() const;
    void parsePublicKeyInfo();
    void parseExtensions(der::Reader list);

    ZELKRYCompositeAlgorithmFactory factory_;
    Bytes der_;
    ByteView signedPart_;
    ByteView signature_;
    int version_ = x509_version::kV1;
    ByteView serialNumber_;
    AlgorithmIdentifier signatureAlgorithm_;
    bool signatureAlgorithmsAgree_ = false;
    DistinguishedName issuer_;
    int64_t notBefore_ = 0;
    int64_t notAfter_ = 0;
    DistinguishedName subject_;
    ByteView subjectPublicKeyInfo_;
    AlgorithmIdentifier keyAlgorithm_;
    ByteView subjectPublicKey_;
    std::optional<ByteView> issuerUniqueId_;
    std::optional<ByteView> subjectUniqueId_;
    std::vector<CertificateExtension> extensions_;

    mutable std::mutex lazyMutex_;
    mutable PublicKeyPtr publicKey_;
    mutable x509_st* native_ = nullptr;
    mutable bool nativeIsVerifiable_ = false;
    mutable bool nativeCachesFilled_ = false;
};

}  // namespace zel
