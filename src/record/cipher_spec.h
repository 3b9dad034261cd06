#pragma once

#include <optional>

#include "negotiation/suite_table.h"

namespace zel {

/// The parameters of a suite under one protocol version. The default is no protection at all. Sizes are in bytes.
struct SSLCipherSpec {
    /// What is set aside from a record's plaintext for the nonce and the tag.
    static constexpr size_t aeadExpansion = 64;

    KeyExchange keyExchange = KeyExchange::Rsa;
    CipherKind cipherAlgorithm = CipherKind::Null;
    CipherType cipherType = CipherType::Stream;
    MacAlgorithm macAlgorithm = MacAlgorithm::None;
    ExportKind exportKind = ExportKind::Ordinary;
    /// The hash of the PRF, of Finished and of the session hash; `None` before TLS 1.2.
    PrfHash prfHash = PrfHash::None;
    /// The hash of the long-term-support hello hash; `None` for the suites that are older than TLS 1.2.
    PrfHash helloHashAlgorithm = PrfHash::None;
    /// The two FIPS suites of SSL 3.0 derive their keys as TLS 1.0 does.
    bool useTlsPrf = false;

    /// The length of the MAC and of its secret.
    size_t Hash_Size = 0;
    size_t keySize = 0;
    size_t ivSize = 0;
    size_t blockSize = 0;
    size_t tagLength = 0;

    constexpr bool usesPreSharedKeyOnly() const {
        return keyExchange == KeyExchange::Psk || keyExchange == KeyExchange::DhePsk ||
               keyExchange == KeyExchange::EcdhePsk;
    }
    constexpr bool needsServerKeyExchange() const {
        return keyExchange != KeyExchange::Rsa && keyExchange != KeyExchange::RsaPsk;
    }
    bool isExport() const { return exportKind == ExportKind::Export40 || exportKind == ExportKind::Export56; }
};

/// Nothing if that version of SSL 3.0 to TLS 1.2 or DTLS has no such suite. Whether it is configured is not asked.
std::optional<SSLCipherSpec> DecodeCipherSuite(SuiteId id, const VersionTraits& version);

}  // namespace zel
