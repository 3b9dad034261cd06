#pragma once

#include <openssl/pkcs12.h>

#include <string_view>
#include <utility>

#include "platform/asn1/der.h"
#include "platform/crypto/libcrypto.h"
#include "platform/keystore/key_store.h"

// What the reader and the writer of key stores share (RFC 7292).
namespace zel::pkcs12 {

inline constexpr std::string_view kKeyBag = "1.2.840.113549.1.12.10.1.1";
inline constexpr std::string_view kShroudedKeyBag = "1.2.840.113549.1.12.10.1.2";
inline constexpr std::string_view kCertificateBag = "1.2.840.113549.1.12.10.1.3";
inline constexpr std::string_view kSecretBag = "1.2.840.113549.1.12.10.1.5";
inline constexpr std::string_view kNestedBags = "1.2.840.113549.1.12.10.1.6";
inline constexpr std::string_view kX509Certificate = "1.2.840.113549.1.9.22.1";
inline constexpr std::string_view kFriendlyName = "1.2.840.113549.1.9.20";
inline constexpr std::string_view kLocalKeyId = "1.2.840.113549.1.9.21";

/// The [0] EXPLICIT value of a SafeBag, a CertBag and a SecretBag.
inline constexpr der::Tag kBagValue = der::explicitTag(0);

// Our own identifiers, under an arc made from a UUID (ITU-T X.667). A secret's value is an OCTET STRING.
inline constexpr std::string_view kDefaultKeyMark = "2.25.299506468670469656759688483598873261816.1";
inline constexpr std::pair<SecretKind, std::string_view> kSecretTypes[] = {
    {SecretKind::DhParameters, "2.25.299506468670469656759688483598873261816.2"},
    {SecretKind::DssParameters, "2.25.299506468670469656759688483598873261816.3"},
    {SecretKind::PreSharedKey, "2.25.299506468670469656759688483598873261816.4"},
};

inline void freeSafes(STACK_OF(PKCS7) * safes) {
    sk_PKCS7_pop_free(safes, PKCS7_free);
}

inline void freeBags(STACK_OF(PKCS12_SAFEBAG) * bags) {
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
}

using OwnedStore = Owned<PKCS12, PKCS12_free>;
using OwnedSafes = Owned<STACK_OF(PKCS7), freeSafes>;
using OwnedBags = Owned<STACK_OF(PKCS12_SAFEBAG), freeBags>;
using OwnedKeyInfo = Owned<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;

/// The DER of a libcrypto object, given its `i2d` function.
template <typename T>
SecretBytes encode(const T* object, int (*write)(const T*, unsigned char**)) {
    const int size = write(object, nullptr);
    require(size, "encoding");
    SecretBytes der(static_cast<size_t>(size));
    uint8_t* next = der.data();
    require(write(object, &next), "encoding");
    return der;
}

}  // namespace zel::pkcs12
