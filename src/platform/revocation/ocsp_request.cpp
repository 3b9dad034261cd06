/*
 * Builds the DER of an OCSP request from finished pieces. The CertID and the extension list are
 * encoded on their own, and encodeOcspRequest wraps them in a request body that it can also sign.
 * The functions share no state; what links them is that each takes or returns complete encodings,
 * tag and length included, so a piece can be nested without being parsed again.
 */
#include "platform/base/exception.h"
#include "platform/crypto/digest.h"
#include "platform/revocation/ocsp.h"
#include "platform/revocation/signed_object.h"
#include "platform/x509/fields.h"

namespace zel {
namespace {

using der::explicitTag;
using der::kSequence;

// The context tags of OCSPRequest, TBSRequest and Signature (RFC 6960), and of a GeneralName's directoryName.
constexpr der::Tag kSignatureTag = explicitTag(0);
constexpr der::Tag kRequestorNameTag = explicitTag(1);
constexpr der::Tag kRequestExtensionsTag = explicitTag(2);
constexpr der::Tag kCertificatesTag = explicitTag(0);
constexpr der::Tag kDirectoryName = explicitTag(4);

/// Only RSA has a signature algorithm with MD5.
SignatureMethod methodOf(const OcspRequestSigner& signer) {
    // With Md5 configured, an EC or DSA key therefore signs with SHA-1, while an RSA key keeps
    // MD5.
    const HashAlgorithm withoutMd5 = signer.hash == HashAlgorithm::Md5 ? HashAlgorithm::Sha1 : signer.hash;
    switch (signer.key->type()) {
        case KeyType::Ec: return {SignatureKind::Ecdsa, withoutMd5};
        case KeyType::Dsa: return {SignatureKind::Dsa, withoutMd5};
        default: return {SignatureKind::RsaPkcs1, signer.hash};
    }
}

Bytes encodeSignature(const OcspRequestSigner& signer, ByteView signedPart) {
    const SignatureMethod method = methodOf(signer);
    Bytes bits = {0};  // No unused bits.
    append(bits, signer.key->sign(method, signedPart));

    der::Writer out;
    out.nest(kSequence, [&] {
        out.nest(kSequence, [&] {
            out.writeObjectId(signatureAlgorithmId(method));
            // RSA signature algorithms carry an explicit NULL as parameters; those of ECDSA and
            // DSA leave the parameters out.
            if (method.kind == SignatureKind::RsaPkcs1) out.write(der::kNull, {});
        });
        out.write(der::kBitString, bits);
        out.nest(kCertificatesTag, [&] { out.write(kSequence, signer.certificate->der()); });
    });
    return out.bytes();
}

}  // namespace

Bytes generateRequestExtensions(const ZELKRYCompositeAlgorithmFactory& factory, size_t nonceSize) {
    constexpr size_t kDefaultNonceSize = 8;
    der::Writer nonce;
    // The nonce is an OCTET STRING of its own inside the one that holds any extension's value,
    // hence two writers. With a nonceSize of 0, 8 random bytes become an inner element of 10
    // bytes.
    nonce.writeOctets(factory.randomBytes(nonceSize == 0 ? kDefaultNonceSize : nonceSize));
    der::Writer out;
    out.nest(kSequence,
             [&] { out.nest(kSequence, [&] { out.writeObjectId(kOcspNonceId).writeOctets(nonce.view()); }); });
    return out.bytes();
}

// An encoding that is well formed but lists no extension also gives false.
bool isExtensionList(ByteView der) {
    try {
        return !decodeExtensions(der).empty();
    } catch (const ZELException&) {
        return false;
    }
}

Bytes encodeCertId(const ZELKRYCompositeAlgorithmFactory& factory, const Certificate& certificate,
                   const Certificate& issuer) {
    der::Writer out;
    out.nest(kSequence, [&] {
        out.nest(kSequence, [&] { out.writeObjectId(oid::kSha1).write(der::kNull, {}); });
        // The name comes from the certificate and the key from the issuer, the same pairing that
        // namesCertificate checks in the response.
        out.writeOctets(digestData(factory, HashAlgorithm::Sha1, certificate.issuer().der()));
        out.writeOctets(digestData(factory, HashAlgorithm::Sha1, issuer.subjectPublicKey()));
        out.write(der::kInteger, certificate.serialNumber());
    });
    return out.bytes();
}

Bytes encodeOcspRequest(ByteView certId, ByteView extensions, const std::optional<OcspRequestSigner>& signer) {
    der::Writer body;
    body.nest(kSequence, [&] {
        if (signer)
            body.nest(kRequestorNameTag, [&] { body.write(kDirectoryName, signer->certificate->subject().der()); });
        body.nest(kSequence, [&] { body.write(kSequence, certId); });
        if (!extensions.empty()) body.write(kRequestExtensionsTag, extensions);
    });

    der::Writer out;
    out.nest(kSequence, [&] {
        // The body goes in byte for byte, because the signature below is made over exactly these
        // bytes.
        out.writeEncoded(body.view());
        if (signer) out.write(kSignatureTag, encodeSignature(*signer, body.view()));
    });
    return out.bytes();
}

}  // namespace zel
