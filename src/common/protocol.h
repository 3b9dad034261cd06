#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// The numbers that every protocol version shares. A peer may send any value, so an enumeration's variable can hold
// one that has no name.

namespace zel {

/// The number behind an enumerator.
template <class Enum>
constexpr std::underlying_type_t<Enum> toWire(Enum value) {
    return static_cast<std::underlying_type_t<Enum>>(value);
}

constexpr size_t kRecordHeaderLength = 5;
constexpr size_t kHandshakeHeaderLength = 4;
constexpr size_t kMaxPlaintextLength = 16384;
/// Up to TLS 1.2, the most that protection may add to a record's plaintext (RFC 5246, section 6.2.3).
constexpr size_t kMaxCiphertextExpansion = 2048;
constexpr size_t kMaxSessionIdLength = 32;

using HelloRandom = std::array<uint8_t, 32>;
/// What a server that could have spoken TLS 1.3 puts before the last byte of a lower version's random. That byte is
/// 1 for TLS 1.2 and 0 for an earlier version (RFC 8446, section 4.1.3).
inline constexpr std::string_view kDowngradeSentinel = "DOWNGRD";

enum class ContentType : uint8_t {
    ChangeCipherSpec = 20,
    Alert = 21,
    Handshake = 22,
    ApplicationData = 23,
    Heartbeat = 24,
};

enum class HandshakeType : uint8_t {
    HelloRequest = 0,
    ClientHello = 1,
    ServerHello = 2,
    HelloVerifyRequest = 3,
    NewSessionTicket = 4,
    EndOfEarlyData = 5,
    EncryptedExtensions = 8,
    Certificate = 11,
    ServerKeyExchange = 12,
    CertificateRequest = 13,
    ServerHelloDone = 14,
    CertificateVerify = 15,
    ClientKeyExchange = 16,
    Finished = 20,
    CertificateStatus = 22,
    KeyUpdate = 24,
    NextProtocol = 67,
    MessageHash = 254,
};

enum class AlertLevel : uint8_t { Warning = 1, Fatal = 2 };

enum class Alert : uint8_t {
    CloseNotify = 0,
    UnexpectedMessage = 10,
    BadRecordMac = 20,
    DecryptionFailed = 21,
    RecordOverflow = 22,
    DecompressionFailure = 30,
    HandshakeFailure = 40,
    NoCertificate = 41,
    BadCertificate = 42,
    UnsupportedCertificate = 43,
    CertificateRevoked = 44,
    CertificateExpired = 45,
    CertificateUnknown = 46,
    IllegalParameter = 47,
    UnknownCa = 48,
    AccessDenied = 49,
    DecodeError = 50,
    DecryptError = 51,
    ExportRestriction = 60,
    ProtocolVersion = 70,
    InsufficientSecurity = 71,
    InternalError = 80,
    InappropriateFallback = 86,
    UserCanceled = 90,
    NoRenegotiation = 100,
    MissingExtension = 109,
    UnsupportedExtension = 110,
    CertificateUnobtainable = 111,
    UnrecognizedName = 112,
    BadCertificateStatusResponse = 113,
    BadCertificateHashValue = 114,
    UnknownPskIdentity = 115,
    CertificateRequired = 116,
    NoApplicationProtocol = 120,
};

enum class ExtensionType : uint16_t {
    ServerName = 0,
    MaxFragmentLength = 1,
    ClientCertificateUrl = 2,
    TrustedCaKeys = 3,
    TruncatedHmac = 4,
    StatusRequest = 5,
    SupportedGroups = 10,
    EcPointFormats = 11,
    SignatureAlgorithms = 13,
    Heartbeat = 15,
    Alpn = 16,
    StatusRequestV2 = 17,
    SignedCertificateTimestamp = 18,
    Padding = 21,
    EncryptThenMac = 22,
    ExtendedMasterSecret = 23,
    LongTermSupport = 26,
    SessionTicket = 35,
    PreSharedKey = 41,
    EarlyData = 42,
    SupportedVersions = 43,
    Cookie = 44,
    PskKeyExchangeModes = 45,
    CertificateAuthorities = 47,
    OidFilters = 48,
    PostHandshakeAuth = 49,
    SignatureAlgorithmsCert = 50,
    KeyShare = 51,
    ExtendedRandom = 100,
    NextProtocolNegotiation = 13172,
    PostQuantumKeyShare = 0x9A9A,
    RenegotiationInfo = 0xFF01,
};

enum class NamedGroup : uint16_t {
    None = 0,
    Secp256r1 = 23,
    Secp384r1 = 24,
    Secp521r1 = 25,
    X25519 = 29,
    X448 = 30,
    Ffdhe2048 = 256,
    Ffdhe3072 = 257,
    Ffdhe4096 = 258,
    Ffdhe6144 = 259,
    Ffdhe8192 = 260,
};

enum class CompressionMethod : uint8_t { Null = 0, Deflate = 1 };

/// The two version bytes of a record or hello.
struct ProtocolVersion {
    uint8_t major = 0;
    uint8_t minor = 0;

    static constexpr ProtocolVersion fromWire(uint16_t value) {
        return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    }
    constexpr uint16_t toWire() const { return static_cast<uint16_t>(major << 8 | minor); }
    friend constexpr bool operator==(ProtocolVersion, ProtocolVersion) = default;
};

/// A protocol version; the value is its bit in a `ProtocolMask`.
enum class Protocol : uint8_t { Ssl2, Ssl3, Tls10, Tls11, Tls12, Tls13, Dtls12 = 30, Dtls10 = 31 };

/// What the code asks of a version, in place of testing its numbers.
struct VersionTraits {
    Protocol protocol;
    ProtocolVersion wire;
    /// The stream version whose rules apply: DTLS 1.0 is TLS 1.1 over datagrams.
    Protocol level;
    bool datagram;

    constexpr bool atLeast(Protocol streamVersion) const { return level >= streamVersion; }
};

/// Every version, the preferred one first.
inline constexpr VersionTraits kVersions[] = {
    {Protocol::Dtls12, {0xFE, 0xFD}, Protocol::Tls12, true}, {Protocol::Dtls10, {0xFE, 0xFF}, Protocol::Tls11, true},
    {Protocol::Tls13, {3, 4}, Protocol::Tls13, false},       {Protocol::Tls12, {3, 3}, Protocol::Tls12, false},
    {Protocol::Tls11, {3, 2}, Protocol::Tls11, false},       {Protocol::Tls10, {3, 1}, Protocol::Tls10, false},
    {Protocol::Ssl3, {3, 0}, Protocol::Ssl3, false},         {Protocol::Ssl2, {0, 2}, Protocol::Ssl2, false},
};

constexpr const VersionTraits& traitsOf(Protocol protocol) {
    const VersionTraits* traits = kVersions;
    while (traits->protocol != protocol) ++traits;
    return *traits;
}

/// A set of protocol versions.
class ProtocolMask {
public:
    constexpr ProtocolMask() = default;
    template <class... Protocols>
    static constexpr ProtocolMask of(Protocols... protocols) {
        ProtocolMask mask;
        (mask.set(protocols), ...);
        return mask;
    }

    constexpr bool has(Protocol protocol) const { return (bits_ & bit(protocol)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool hasDatagram() const { return has(Protocol::Dtls10) || has(Protocol::Dtls12); }
    constexpr uint32_t bits() const { return bits_; }

    constexpr void set(Protocol protocol, bool on = true) {
        bits_ = on ? bits_ | bit(protocol) : bits_ & ~bit(protocol);
    }
    template <class... Protocols>
    constexpr void clear(Protocols... protocols) {
        (set(protocols, false), ...);
    }
    constexpr void keepOnly(ProtocolMask kept) { bits_ &= kept.bits_; }

    friend constexpr bool operator==(ProtocolMask, ProtocolMask) = default;

private:
    static constexpr uint32_t bit(Protocol protocol) { return uint32_t{1} << toWire(protocol); }

    uint32_t bits_ = 0;
};

}  // namespace zel
