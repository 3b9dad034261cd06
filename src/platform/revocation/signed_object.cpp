/*
 * Reads and verifies the outer layer that signed ASN.1 objects share, and handles their extension
 * lists. isSignedBy uses the signer's public key directly when the algorithm maps to a
 * SignatureMethod, and otherwise leaves the work to libcrypto. The readers let decoding errors
 * through to the caller, whereas isSignedBy turns them into false.
 */
#include "platform/revocation/signed_object.h"

#include <openssl/x509.h>

#include "platform/base/exception.h"
#include "platform/crypto/crypto_library.h"
#include "platform/crypto/libcrypto.h"
#include "platform/x509/fields.h"

namespace zel {
namespace {

// Wraps a d2i function of libcrypto. The null first argument makes it allocate the object, which
// the result then owns; malformed input gives null. The function advances the pointer it gets,
// hence the local copy.
template <auto Decode, auto Free, typename... Extra>
auto decodeNative(ByteView der, Extra... extra) {
    const uint8_t* next = der.data();
    auto* object = Decode(nullptr, &next, static_cast<long>(der.size()), extra...);
    return Owned<std::remove_pointer_t<decltype(object)>, Free>(object);
}

/// For the algorithms that TLS itself has no use for here, such as EdDSA and SHA-3.
bool verifyInLibcrypto(const SignedObject& object, OSSL_LIB_CTX* library, const Certificate& signer) {
    const ErrorQueueScope errors;
    const auto key = decodeNative<d2i_PUBKEY_ex, EVP_PKEY_free>(signer.subjectPublicKeyInfo(), library, nullptr);
    const auto algorithm = decodeNative<d2i_X509_ALGOR, X509_ALGOR_free>(object.algorithm);
    // Decoded as ANY, a SEQUENCE keeps its original encoding, so the signature is verified over
    // the bytes received.
    const auto data = decodeNative<d2i_ASN1_TYPE, ASN1_TYPE_free>(object.signedPart);
    const Owned<ASN1_BIT_STRING, ASN1_BIT_STRING_free> signature(ASN1_BIT_STRING_new());
    // The chain stops before a null object is used. The comparison with 1 is needed because errors
    // can be negative, which would otherwise count as true.
    return key && algorithm && data && signature &&
           ASN1_STRING_set(signature.get(), object.signature.data(), static_cast<int>(object.signature.size())) &&
           ASN1_item_verify_ex(ASN1_ITEM_rptr(ASN1_ANY), algorithm.get(), signature.get(), data.get(), nullptr,
                               key.get(), library, nullptr) == 1;
}

}  // namespace

SignedObject SignedObject::read(der::Reader& fields) {
    // The first two fields keep tag and length: the signature covers the whole encoding, and the
    // algorithm is decoded from its own.
    return {fields.read(der::kSequence).encoding, fields.read(der::kSequence).encoding, fields.readBitString()};
}

// Proves only that this key made the signature. Whether the signer was entitled to, and its dates,
// are for the caller to check.
bool SignedObject::isSignedBy(const ZELKRYCompositeAlgorithmFactory& factory, const Certificate& signer) const {
    try {
        const auto method = signatureMethodOf(AlgorithmIdentifier::decode(algorithm));
        return method ? signer.publicKey()->verify(*method, signedPart, signature)
                      : verifyInLibcrypto(*this, factory.library().context(), signer);
    } catch (const ZELException&) {
        return false;
    }
}

// The values are views, so the DER must outlive the list.
Extensions decodeExtensions(ByteView der) {
    Extensions extensions;
    for (der::Reader list = der::Reader::open(der); !list.atEnd();) extensions.push_back(readExtension(list));
    return extensions;
}

Extensions readExtensions(der::Reader& fields, der::Tag tag) {
    const auto field = fields.readOptional(tag);
    return field ? decodeExtensions(field->content) : Extensions();
}

std::optional<ByteView> findExtension(const Extensions& extensions, std::string_view id) {
    const auto found = std::ranges::find(extensions, id, &CertificateExtension::id);
    return found == extensions.end() ? std::nullopt : std::optional(found->value);
}

// With the nonce as the only known identifier, a critical nonce passes; with an empty list, any
// critical extension gives true. Those not marked critical are ignored.
bool hasUnknownCritical(const Extensions& extensions, std::initializer_list<std::string_view> known) {
    return std::ranges::any_of(extensions, [&](const CertificateExtension& extension) {
        return extension.critical && std::ranges::find(known, extension.id) == known.end();
    });
}

}  // namespace zel
