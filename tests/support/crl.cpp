/*
 * Builds a signed CRL with libcrypto from a description: header fields first, then the revoked
 * entries and the extensions, and the signature last, since it covers all of them. The issuer's
 * certificate supplies the name, while the signing key may come from another identity.
 */
#include "support/crl.h"

#include <openssl/x509v3.h>

#include "support/native_pki.h"

namespace zel::test {

Bytes makeCrl(const Identity& issuer, const CrlSpec& spec) {
    const Owned<X509_CRL, X509_CRL_free> crl(X509_CRL_new());
    const auto issuerCertificate = decodeCertificate(issuer.certificate);
    // Version 2 is the one that allows extensions.
    X509_CRL_set_version(crl.get(), X509_CRL_VERSION_2);
    X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuerCertificate.get()));
    X509_CRL_set1_lastUpdate(crl.get(), timeFromNow(spec.thisUpdate).get());
    X509_CRL_set1_nextUpdate(crl.get(), timeFromNow(spec.nextUpdate).get());
    for (const Identity& identity : spec.revoked) {
        X509_REVOKED* entry = X509_REVOKED_new();
        X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(decodeCertificate(identity.certificate).get()));
        X509_REVOKED_set_revocationDate(entry, timeFromNow(spec.thisUpdate).get());
        // The CRL takes ownership of the entry here, which is why it is a bare pointer. The serial
        // number and date were copied into it, so their temporaries may go.
        X509_CRL_add0_revoked(crl.get(), entry);
    }
    // The authority key identifier is taken from the issuer's certificate.
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuerCertificate.get(), nullptr, nullptr, crl.get(), 0);
    for (const auto& [name, value] : spec.extensions) {
        const Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
            X509V3_EXT_nconf(nullptr, &context, name.c_str(), value.c_str()));
        // Adds a copy at the end, so `extension` still frees its own.
        require(extension && X509_CRL_add_ext(crl.get(), extension.get(), -1), "adding the extension " + name);
    }
    // A different signer changes only the key: the issuer name still points to `issuer`, whose key
    // then does not verify the signature.
    const OwnedKey key = decodeKey(spec.signer.value_or(issuer).privateKey);
    require(X509_CRL_sign(crl.get(), key.get(), digestFor(key.get())), "signing a CRL");
    return toBytes(pkcs12::encode(crl.get(), i2d_X509_CRL));
}

}  // namespace zel::test
