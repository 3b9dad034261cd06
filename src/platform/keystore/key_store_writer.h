#pragma once

#include <string_view>
#include <vector>

#include "platform/keystore/key_store.h"

namespace zel {

/// Makes a PKCS #12 key store, protected with PBES2 (AES-256) and HMAC-SHA-256. An empty label is left out.
class KeyStoreWriter {
public:
    static constexpr int kDefaultIterations = 100'000;

    explicit KeyStoreWriter(ByteView password, int iterations = kDefaultIterations);

    void addCertificate(std::string_view label, ByteView certificate);
    /// `privateKeyInfo` is unencrypted PKCS #8.
    void addKey(std::string_view label, ByteView privateKeyInfo, ByteView certificate, bool isDefault = false);
    void addSecret(std::string_view label, SecretKind kind, ByteView value);

    Bytes encode() const;

private:
    SecretBytes password_;
    int iterations_;
    uint32_t keyCount_ = 0;
    der::Writer keyBags_;
    der::Writer otherBags_;
};

}  // namespace zel
