/*
 * Turns DER into libcrypto objects that free themselves, and picks the digest and times that go
 * with them.
 */
#pragma once

#include <chrono>

#include "platform/keystore/pkcs12.h"

// libcrypto's forms of test keys, certificates and times, for the fixtures that sign with them.
namespace zel::test {

using OwnedCertificate = Owned<X509, X509_free>;

inline OwnedKey decodeKey(ByteView der) {
    // The d2i functions advance the pointer they are given, so they get a copy.
    const uint8_t* next = der.data();
    const pkcs12::OwnedKeyInfo info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &next, static_cast<long>(der.size())));
    return OwnedKey(require(info ? EVP_PKCS82PKEY(info.get()) : nullptr, "decoding a test key"));
}

inline OwnedCertificate decodeCertificate(ByteView der) {
    const uint8_t* next = der.data();
    return OwnedCertificate(require(d2i_X509(nullptr, &next, static_cast<long>(der.size())), "decoding a certificate"));
}

// Ed25519 hashes the message itself, and libcrypto wants a null digest for it.
inline const EVP_MD* digestFor(const EVP_PKEY* key) {
    return EVP_PKEY_is_a(key, "ED25519") ? nullptr : EVP_sha256();
}

inline Owned<ASN1_TIME, ASN1_TIME_free> timeFromNow(std::chrono::seconds offset) {
    return Owned<ASN1_TIME, ASN1_TIME_free>(X509_gmtime_adj(nullptr, offset.count()));
}

}  // namespace zel::test
