#pragma once

#include "platform/validation/validator.h"

// The messages of the Online Certificate Status Protocol (RFC 6960).
namespace zel {

inline constexpr std::string_view kOcspNonceId = "1.3.6.1.5.5.7.48.1.2";

/// The OCSPResponse that says "unauthorized".
inline constexpr uint8_t kOcspUnauthorized[] = {0x30, 0x03, 0x0A, 0x01, 0x06};

/// The DER of an Extensions list that holds a fresh nonce. A size of 0 means the default, 8 bytes.
Bytes generateRequestExtensions(const ZELKRYCompositeAlgorithmFactory& factory, size_t nonceSize);
/// Whether `der` is exactly one Extensions list.
bool isExtensionList(ByteView der);

/// The DER of the CertID that names `certificate`, with SHA-1 hashes of its issuer.
Bytes encodeCertId(const ZELKRYCompositeAlgorithmFactory& factory, const Certificate& certificate,
                   const Certificate& issuer);

/// Who signs OCSP requests, and with which hash.
struct OcspRequestSigner {
    const PrivateKey* key;
    CertificatePtr certificate;
    HashAlgorithm hash = HashAlgorithm::Sha1;
};

/// The DER of an OCSPRequest about one certificate. `extensions` is an Extensions list, or empty for none.
Bytes encodeOcspRequest(ByteView certId, ByteView extensions, const std::optional<OcspRequestSigner>& signer);

/// What a response is held against.
struct OcspQuestion {
    const Certificate& certificate;
    /// The caller must know that its key signed `certificate`.
    const Certificate& issuer;
    /// The Extensions list of the request, or empty. A response with another nonce than the one in here is refused.
    ByteView requestExtensions = {};
    /// Also refuse a response without a nonce. Not for staples, which servers keep for a while.
    bool nonceRequired = false;
    /// When given, an anchor of this store that is marked for OCSP signing may answer for any issuer.
    const TrustStore* trustedResponders = nullptr;
};

struct OcspVerdict {
    /// `Ok` for good, `RevokedCert`, `RevocationStatusUndetermined` when the responder declined or does not know the
    /// certificate; anything else is why the response is not to be believed.
    ValidationStatus status;
    /// The nextUpdate of a response that was believed, as seconds since 1970; else 0.
    int64_t nextUpdate = 0;
};

/// An OCSPResponse. It borrows its bytes.
class ZELASNOcspResponse {
public:
    /// Looks at the envelope only; nothing if that does not decode.
    static std::optional<ZELASNOcspResponse> read(ByteView der);

    /// Checks status, type, responder, signature, CertID, nonce and freshness. Bad input never makes it throw.
    OcspVerdict validateNotRevoked(const ZELKRYCompositeAlgorithmFactory& factory, const OcspQuestion& question) const;

private:
    int64_t status_ = 0;
    std::string type_;
    ByteView response_;
};

}  // namespace zel
