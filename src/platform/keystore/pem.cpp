/*
 * Turns PEM text into DER, reading it through a libcrypto BIO over the caller's memory. A private
 * key is sought twice: first among the decoded blocks, as plain PKCS #8, and only then by letting
 * libcrypto parse the text afresh and converting its key to PKCS #8.
 */
#include "platform/keystore/pem.h"

#include <openssl/pem.h>

#include "platform/crypto/crypto_library.h"
#include "platform/keystore/pkcs12.h"

namespace zel {
namespace {

Owned<BIO, BIO_free> open(ByteView text) {
    // The BIO reads the text in place, without a copy, so the text must outlast it.
    return Owned<BIO, BIO_free>(require(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), "reading PEM"));
}

// Fails the read of an encrypted key, where libcrypto's default callback would prompt at the
// terminal.
int refusePassword(char*, int, int, void*) {
    return -1;
}

}  // namespace

std::vector<PemBlock> decodePem(ByteView text) {
    const ErrorQueueScope errors;
    const auto input = open(text);
    std::vector<PemBlock> blocks;
    char* label = nullptr;
    char* headers = nullptr;
    unsigned char* data = nullptr;
    long size = 0;
    while (PEM_read_bio(input.get(), &label, &headers, &data, &size)) {
        blocks.push_back({label, SecretBytes(data, data + size)});
        OPENSSL_free(label);
        OPENSSL_free(headers);
        // A block may be a private key, so its buffer is wiped as it is freed.
        OPENSSL_clear_free(data, static_cast<size_t>(size));
    }
    return blocks;
}

SecretBytes decodePemPrivateKey(ByteView text) {
    // PKCS #8 is taken as it is, for libcrypto may not know its algorithm.
    for (auto& [label, der] : decodePem(text)) {
        if (label == "PRIVATE KEY") return std::move(der);
    }
    const ErrorQueueScope errors;
    const OwnedKey key(PEM_read_bio_PrivateKey_ex(open(text).get(), nullptr, refusePassword, nullptr,
                                                  CryptoLibrary::software().context(), nullptr));
    const pkcs12::OwnedKeyInfo info(
        require(key ? EVP_PKEY2PKCS8(key.get()) : nullptr, "reading an unencrypted PEM key"));
    return pkcs12::encode(info.get(), i2d_PKCS8_PRIV_KEY_INFO);
}

}  // namespace zel
