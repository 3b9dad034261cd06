#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/protocol.h"

namespace zel {

/// A two-byte cipher suite, or a three-byte SSL 2.0 cipher kind.
using SuiteId = uint32_t;

/// What every selection returns when nothing matches.
inline constexpr SuiteId kNoSuite = 0xFFFFFFFF;
inline constexpr SuiteId kRenegotiationInfoScsv = 0x00FF;  // RFC 5746
inline constexpr SuiteId kFallbackScsv = 0x5600;           // RFC 7507

/// The width of a suite in a hello, and of a cipher spec in a hello of SSL 2.0 form.
inline constexpr size_t kSuiteIdLength = 2;
inline constexpr size_t kV2CipherSpecLength = 3;

/// `None` is for TLS 1.3 suites, which do not name one.
enum class KeyExchange : uint8_t { Rsa, DheRsa, DheDss, EcdheRsa, EcdheEcdsa, Psk, RsaPsk, DhePsk, EcdhePsk, None };

enum class CipherKind : uint8_t { Null, Rc4, Rc2, Des, TripleDes, AesCbc, AesGcm, AesCcm, ChaCha20Poly1305 };
enum class CipherType : uint8_t { Stream, Block, Aead };
enum class MacAlgorithm : uint8_t { None, Md5, Sha1, Sha256, Sha384 };
enum class PrfHash : uint8_t { None, Sha256, Sha384 };
enum class ExportKind : uint8_t { Ordinary, NullCipher, Export40, Export56 };

/// A bulk cipher with its sizes in bytes.
struct BulkCipher {
    CipherKind algorithm;
    CipherType type;
    uint8_t keySize;  ///< For export ciphers, the secret part.
    uint8_t ivSize;   ///< For AEAD ciphers, the implicit part of the nonce.
    uint8_t blockSize;
    uint8_t tagLength;
    ExportKind exportKind = ExportKind::Ordinary;
};

/// One row of the suite table.
struct SuiteInfo {
    SuiteId id;
    std::string_view name;
    KeyExchange keyExchange;
    BulkCipher cipher;
    MacAlgorithm mac;
    PrfHash hash;          ///< `None` for the suites that are older than TLS 1.2.
    ProtocolMask allowed;  ///< The versions for which it may be configured.

    constexpr bool isV2CipherKind() const { return id > 0xFFFF; }
    /// Whether a hello in SSL 2.0 format can name it.
    constexpr bool hasV2Form() const { return allowed.has(Protocol::Ssl2) || allowed.has(Protocol::Ssl3); }
};

/// Every suite and SSL 2.0 cipher kind that the library knows, by ascending id.
std::span<const SuiteInfo> suiteTable();

/// Null when there is no such row. Names must match exactly.
const SuiteInfo* findSuite(SuiteId id);
const SuiteInfo* findSuite(std::string_view name);

/// A set of rows of the suite table.
class SuiteSet {
public:
    static constexpr size_t kCapacity = 128;

    /// The rows for which `test` holds.
    template <class Test>
    static SuiteSet where(Test test) {
        SuiteSet set;
        for (const SuiteInfo& suite : suiteTable())
            if (test(suite)) set.insert(suite);
        return set;
    }

    bool contains(const SuiteInfo& suite) const { return rows_[rowOf(suite)]; }
    void insert(const SuiteInfo& suite) { rows_[rowOf(suite)] = true; }
    void insert(const SuiteSet& other) { rows_ |= other.rows_; }
    void insertAll() { rows_.set(); }

private:
    static size_t rowOf(const SuiteInfo& suite) { return static_cast<size_t>(&suite - suiteTable().data()); }

    std::bitset<kCapacity> rows_;
};

}  // namespace zel
