#pragma once

#include <cstddef>

namespace zel {

/// The library's internal codes. The C interface turns them into public statuses (common/status.h).
///
/// The record and handshake engines up to TLS 1.2 use the codes below -10000. The rest of the library, TLS 1.3
/// included, uses the small ones; where both families have a code of one meaning, the small one is called `Core...`.
/// The two differ when thrown: `cms_exceptionToError` passes most engine codes and turns most others into `Unknown`.
enum class Error : int {
    CoreNoCiphers = -1,
    CoreNoCertificate = -2,
    CoreBadCertificate = -4,
    CoreInvalidV2Header = -5,
    CoreUnsupportedCertificateType = -6,
    CoreIo = -10,
    CoreBadMessage = -11,
    CoreBadMac = -12,
    CoreUnsupported = -13,
    CoreBadCertSignature = -14,
    CoreBadCert = -15,
    CoreBadPeer = -16,
    CorePermissionDenied = -17,
    CoreSelfSigned = -18,
    OutOfMemory = -20,
    InvalidState = -21,
    CoreSocketClosed = -22,
    InitializationFailed = -23,
    HandleCreationFailed = -24,
    CoreBadDate = -25,
    CoreBadKeyLengthForExport = -26,
    NoPrivateKey = -27,
    InvalidParameter = -28,
    Internal = -29,
    WouldBlock = -30,
    LibraryNotLoaded = -31,
    LdapNotAvailable = -34,
    CertValidation = -35,
    Crypto = -36,
    Asn = -37,
    Ldap = -38,
    BadV2Cipher = -40,
    BadV3Cipher = -41,
    BadSecType = -42,
    NoReadFunction = -43,
    NoWriteFunction = -44,
    BadSecTypeCombination = -45,
    ConflictingValidationSetting = -46,
    CspOpen = -47,
    UnsupportedPlatform = -48,
    IncorrectSessionType = -49,
    InvalidKeySize = -50,
    Unknown = -99,
    InvalidBufferSize = -100,
    Timeout = -102,

    WantRead = -150,
    WantWrite = -151,
    UnexpectedIntException = -152,
    WantValidate = -153,
    WantHandshake = -154,

    KeyFileIo = -201,
    KeyRingOpen = -202,
    KeyFileInvalidFormat = -203,
    BadKeyFilePassword = -204,
    KeyRingBusy = -208,
    BadKeyFileLabel = -212,
    KeyFileDuplicateKey = -214,
    KeyFileDuplicateLabel = -215,
    BadFormatOrPassword = -216,
    KeyFileCertExpired = -225,
    LdapNoSuchObject = -227,
    LdapInvalidCredentials = -228,

    Tls13Fallback = -2000,
    /// An alert has been queued. Never leaves TLS 1.3, which reports the code that was given with the alert.
    Tls13Alert = -2001,

    NoCiphers = -10001,
    NoCertificate = -10002,
    UnusableCertificate = -10003,
    BadCertificate = -10004,
    InvalidV2Header = -10005,
    UnsupportedCertificateType = -10006,
    Io = -10010,
    BadMessage = -10011,
    BadMac = -10012,
    Unsupported = -10013,
    BadCertSignature = -10014,
    BadCert = -10015,
    BadPeer = -10016,
    PermissionDenied = -10017,
    SelfSigned = -10018,
    EngineOutOfMemory = -10020,
    EngineInvalidState = -10021,
    SocketClosed = -10022,
    UntrustedRoot = -10023,
    CertificateExpired = -10024,
    BadDate = -10025,
    BadKeyLengthForExport = -10026,
    EmptyDataSegment = -10027,
    NoRenegotiationIndication = -10028,
    SequenceNumberExhausted = -10029,
    ByteCountExhausted = -10030,
    ProtocolMismatch = -10031,
    OtherFatalAlert = -10032,
    NoApplicationProtocol = -10033,
    MissingExtension = -10034,
    UnsupportedExtension = -10035,
    IllegalParameter = -10036,
    DecodeError = -10037,
    DecryptError = -10038,
    ProtocolChange = -10200,
};

/// Success (the default), an internal code, or a public status on its way out. Never a byte count: whatever is not
/// zero has failed, or has to be tried again.
class [[nodiscard]] Result {
public:
    constexpr Result() = default;
    constexpr Result(Error error) : code_(static_cast<int>(error)) {}
    /// For a public status, or a code held as a number.
    static constexpr Result fromCode(int code) { return static_cast<Error>(code); }

    constexpr bool ok() const { return code_ == 0; }
    constexpr bool failed() const { return code_ != 0; }
    constexpr int code() const { return code_; }

    /// One of the four events that the application is to wait for.
    constexpr bool isEvent() const {
        return *this == Error::WantRead || *this == Error::WantWrite || *this == Error::WantValidate ||
               *this == Error::WantHandshake;
    }
    /// An event or a would-block: nothing is wrong, and the call can be made again.
    constexpr bool isRetry() const { return isEvent() || *this == Error::WouldBlock; }

    friend constexpr bool operator==(Result a, Result b) { return a.code_ == b.code_; }

private:
    int code_ = 0;
};

/// The outcome of moving bytes: how many moved, or why none did.
struct [[nodiscard]] Transfer {
    constexpr Transfer(size_t moved) : count(moved) {}
    constexpr Transfer(Result outcome) : result(outcome) {}
    constexpr Transfer(Error error) : result(error) {}

    Result result;
    size_t count = 0;
};

}  // namespace zel

/// Returns from the calling function unless the `Result` of the expression is success.
#define ZEL_TRY(...)                                                                             \
    do {                                                                                         \
        if (const ::zel::Result zelResult = (__VA_ARGS__); zelResult.failed()) return zelResult; \
    } while (false)
