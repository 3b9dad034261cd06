/*
 * Converts an internal result into the status that the C interface reports, and writes trace lines
 * on the way. old2newerr first lets through the numbers that are public already; the others go to
 * publicStatusOf, which searches the mapping table and falls back on the size of the number when
 * there is no row. traceNewError converts nothing: it takes a status that is already public and
 * gives it back unchanged. Both get the symbolic name for the trace from statusName, and the
 * mapping table they rest on is constant.
 */
#include "common/status.h"

#include "common/trace.h"
#include "zelssl.h"

namespace zel {
namespace {

struct StatusMapping {
    // A Result rather than an Error, so that the success row can be written as Result() and the
    // search can compare by code.
    Result internal;
    int status;
};

// Several internal codes share a status, so the conversion cannot be undone: KeyRingOpen (-202)
// and KeyRingBusy (-208) both become ZEL_KEYRING_OPEN_ERROR, and UntrustedRoot ends as
// ZEL_ERROR_SELF_SIGNED just as SelfSigned does. An engine code and its `Core...` twin each need a
// row, for nothing derives one from the other. Tls13Fallback, Tls13Alert and ProtocolChange have
// no row and are left to the fallback in publicStatusOf.
constexpr StatusMapping kStatusMappings[] = {
    {Result(), ZEL_OK},
    {Error::CoreNoCiphers, ZEL_ERROR_NO_CIPHERS},
    {Error::CoreNoCertificate, ZEL_ERROR_NO_CERTIFICATE},
    {Error::CoreBadCertificate, ZEL_ERROR_BAD_CERTIFICATE},
    {Error::CoreInvalidV2Header, ZEL_ERROR_INVALID_V2_HEADER},
    {Error::CoreUnsupportedCertificateType, ZEL_ERROR_UNSUPPORTED_CERTIFICATE_TYPE},
    {Error::CoreIo, ZEL_ERROR_IO},
    {Error::CoreBadMessage, ZEL_ERROR_BAD_MESSAGE},
    {Error::CoreBadMac, ZEL_ERROR_BAD_MAC},
    {Error::CoreUnsupported, ZEL_ERROR_UNSUPPORTED},
    {Error::CoreBadCertSignature, ZEL_ERROR_BAD_CERT_SIG},
    {Error::CoreBadCert, ZEL_ERROR_BAD_CERT},
    {Error::CoreBadPeer, ZEL_ERROR_BAD_PEER},
    {Error::CorePermissionDenied, ZEL_ERROR_PERMISSION_DENIED},
    {Error::CoreSelfSigned, ZEL_ERROR_SELF_SIGNED},
    {Error::OutOfMemory, ZEL_INSUFFICIENT_STORAGE},
    {Error::InvalidState, ZEL_INVALID_STATE},
    {Error::CoreSocketClosed, ZEL_ERROR_SOCKET_CLOSED},
    {Error::InitializationFailed, ZEL_ERROR_INITIALIZATION_FAILED},
    {Error::HandleCreationFailed, ZEL_ERROR_HANDLE_CREATION_FAILED},
    {Error::CoreBadDate, ZEL_ERROR_BAD_DATE},
    {Error::CoreBadKeyLengthForExport, ZEL_ERROR_BAD_KEY_LEN_FOR_EXPORT},
    {Error::NoPrivateKey, ZEL_ERROR_NO_PRIVATE_KEY},
    {Error::InvalidParameter, ZEL_INVALID_PARAMETER},
    {Error::Internal, ZEL_INTERNAL_ERROR},
    {Error::WouldBlock, ZEL_WOULD_BLOCK},
    {Error::LibraryNotLoaded, ZEL_ERROR_LOAD_ZELLIB},
    {Error::LdapNotAvailable, ZEL_ERROR_LDAP_NOT_AVAILABLE},
    {Error::CertValidation, ZEL_ERROR_CERT_VALIDATION},
    {Error::Crypto, ZEL_ERROR_CRYPTO},
    {Error::Asn, ZEL_ERROR_ASN},
    {Error::Ldap, ZEL_ERROR_LDAP},
    {Error::BadV2Cipher, ZEL_ERROR_BAD_V2_CIPHER},
    {Error::BadV3Cipher, ZEL_ERROR_BAD_V3_CIPHER},
    {Error::BadSecType, ZEL_ERROR_BAD_SEC_TYPE},
    {Error::NoReadFunction, ZEL_ERROR_NO_READ_FUNCTION},
    {Error::NoWriteFunction, ZEL_ERROR_NO_WRITE_FUNCTION},
    {Error::BadSecTypeCombination, ZEL_ERROR_BAD_SEC_TYPE_COMBINATION},
    {Error::ConflictingValidationSetting, ZEL_CONFLICTING_VALIDATION_SETTING},
    {Error::CspOpen, ZEL_CSP_OPEN_ERROR},
    {Error::UnsupportedPlatform, ZEL_UNSUPPORTED_PLATFORM},
    {Error::IncorrectSessionType, ZEL_ERROR_INCORRECT_SESSION_TYPE},
    {Error::InvalidKeySize, ZEL_ERROR_INVALID_KEYSIZE},
    {Error::Unknown, ZEL_ERROR_UNKNOWN_ERROR},
    {Error::InvalidBufferSize, ZEL_INVALID_BUFFER_SIZE},
    {Error::Timeout, ZEL_ERROR_TIMEOUT},
    {Error::WantRead, ZEL_EVENT_IO_WANT_READ},
    {Error::WantWrite, ZEL_EVENT_IO_WANT_WRITE},
    {Error::UnexpectedIntException, ZEL_ERROR_UNEXPECTED_INT_EXCEPTION},
    {Error::WantValidate, ZEL_EVENT_WANT_VALIDATE},
    {Error::WantHandshake, ZEL_EVENT_WANT_HANDSHAKE},
    {Error::KeyFileIo, ZEL_KEYFILE_IO_ERROR},
    {Error::KeyRingOpen, ZEL_KEYRING_OPEN_ERROR},
    {Error::KeyFileInvalidFormat, ZEL_KEYFILE_INVALID_FORMAT},
    {Error::BadKeyFilePassword, ZEL_ERROR_BAD_KEYFILE_PASSWORD},
    {Error::KeyRingBusy, ZEL_KEYRING_OPEN_ERROR},
    {Error::BadKeyFileLabel, ZEL_ERROR_BAD_KEYFILE_LABEL},
    {Error::KeyFileDuplicateKey, ZEL_KEYFILE_DUPLICATE_KEY},
    {Error::KeyFileDuplicateLabel, ZEL_KEYFILE_DUPLICATE_LABEL},
    {Error::BadFormatOrPassword, ZEL_BAD_FORMAT_OR_INVALID_PASSWORD},
    {Error::KeyFileCertExpired, ZEL_KEYFILE_CERT_EXPIRED},
    {Error::LdapNoSuchObject, ZEL_ERROR_LDAP_NO_SUCH_OBJECT},
    {Error::LdapInvalidCredentials, ZEL_ERROR_LDAP_INVALID_CREDENTIALS},
    {Error::NoCiphers, ZEL_ERROR_NO_CIPHERS},
    {Error::NoCertificate, ZEL_ERROR_NO_CERTIFICATE},
    {Error::UnusableCertificate, ZEL_ERROR_UNUSABLE_CERTIFICATE},
    {Error::BadCertificate, ZEL_ERROR_BAD_CERTIFICATE},
    {Error::InvalidV2Header, ZEL_ERROR_INVALID_V2_HEADER},
    {Error::UnsupportedCertificateType, ZEL_ERROR_UNSUPPORTED_CERTIFICATE_TYPE},
    {Error::Io, ZEL_ERROR_IO},
    {Error::BadMessage, ZEL_ERROR_BAD_MESSAGE},
    {Error::BadMac, ZEL_ERROR_BAD_MAC},
    {Error::Unsupported, ZEL_ERROR_UNSUPPORTED},
    {Error::BadCertSignature, ZEL_ERROR_BAD_CERT_SIG},
    {Error::BadCert, ZEL_ERROR_BAD_CERT},
    {Error::BadPeer, ZEL_ERROR_BAD_PEER},
    {Error::PermissionDenied, ZEL_ERROR_PERMISSION_DENIED},
    {Error::SelfSigned, ZEL_ERROR_SELF_SIGNED},
    {Error::EngineOutOfMemory, ZEL_INSUFFICIENT_STORAGE},
    {Error::EngineInvalidState, ZEL_INVALID_STATE},
    {Error::SocketClosed, ZEL_ERROR_SOCKET_CLOSED},
    {Error::UntrustedRoot, ZEL_ERROR_SELF_SIGNED},
    {Error::CertificateExpired, ZEL_ERROR_BAD_DATE},
    {Error::BadDate, ZEL_ERROR_BAD_DATE},
    {Error::BadKeyLengthForExport, ZEL_ERROR_BAD_KEY_LEN_FOR_EXPORT},
    {Error::EmptyDataSegment, ZEL_ERROR_EMPTY_DATA_SEGMENT},
    {Error::NoRenegotiationIndication, ZEL_ERROR_NO_RI_INDICATION},
    {Error::SequenceNumberExhausted, ZEL_ERROR_SEQNUM_EXHAUSTED},
    {Error::ByteCountExhausted, ZEL_ERROR_BYTECOUNT_EXHAUSTED},
    {Error::ProtocolMismatch, ZEL_ERROR_PROTOCOL_MISMATCH},
    {Error::OtherFatalAlert, ZEL_ERROR_OTHER_FATAL_ALERT},
    {Error::NoApplicationProtocol, ZEL_ERROR_NO_APPLICATION_PROTOCOL},
    {Error::MissingExtension, ZEL_ERROR_MISSING_EXTENSION},
    {Error::UnsupportedExtension, ZEL_ERROR_UNSUPPORTED_EXTENSION},
    {Error::IllegalParameter, ZEL_ERROR_ILLEGAL_PARAMETER},
    {Error::DecodeError, ZEL_ERROR_DECODE_ERROR},
    {Error::DecryptError, ZEL_ERROR_DECRYPT_ERROR},
};

/// The public statuses that the inner layers themselves raise.
bool isRaisedAsPublic(int code) {
    // A number accepted here must not equal an internal code, or that code would bypass its row in
    // kStatusMappings.
    switch (code) {
        case ZEL_INVALID_HANDLE:
        case ZEL_INVALID_STATE:
        case ZEL_INVALID_PARAMETER:
        case ZEL_ERROR_UNEXPECTED_INT_EXCEPTION:
        case ZEL_CLOSE_FAILED:
        case ZEL_ERROR_TIMEOUT:
        case ZEL_ERROR_NO_EXTENDEDMASTERSECRET_EXTENSION:
        case ZEL_ERROR_NO_ENCRYPTTHENMAC_EXTENSION:
        case ZEL_ERROR_UNUSABLE_CERTIFICATE:
        case ZEL_ERROR_INVALID_KEYSIZE:
        case ZEL_ATTRIBUTE_INVALID_LENGTH:
        case ZEL_ATTRIBUTE_INSUFFICIENT_BUFFER_SIZE: return true;
        // Both ends belong to the range, and a number in between is accepted even if no constant
        // has it.
        default: return code >= ZEL_ERROR_BAD_DATE && code <= ZEL_ERROR_PKCS11_DEVICE_SEVERE;
    }
}

int publicStatusOf(Result result) {
    const auto* row = std::ranges::find(kStatusMappings, result, &StatusMapping::internal);
    // Without a match the search stops at the end of the array, which must not be read. Were a
    // code listed twice, the first row would win.
    if (row != std::end(kStatusMappings)) return row->status;
    // A number without a row is taken for a public status if it is at least
    // ZEL_KEYRING_OPEN_ERROR; anything lower becomes ZEL_INTERNAL_ERROR. The compiler does not
    // report an internal code that lacks a row, so a new one should get its row together with its
    // enumerator.
    return result.code() >= ZEL_KEYRING_OPEN_ERROR ? result.code() : ZEL_INTERNAL_ERROR;
}

}  // namespace

// Success takes the same path as a failure: code 0 matches the first row and comes back as ZEL_OK.
// Error::Io (-10010) finds its row further down and comes back as ZEL_ERROR_IO.
int old2newerr(Result result) noexcept {
    ZEL_TRACE_FUNCTION("old2newerr");
    // Has to come before the lookup: a public status without a row would turn into
    // ZEL_INTERNAL_ERROR if it lay below ZEL_KEYRING_OPEN_ERROR. Nothing is converted on this
    // path, so no conversion is traced.
    if (isRaisedAsPublic(result.code())) return result.code();
    const int status = publicStatusOf(result);
    ZEL_TRACE_INFO("Old error: ", result.code(), " converted to new error : ", status, " - ", statusName(status));
    return status;
}

int traceNewError(int status, const char* prefix) noexcept {
    if (status != ZEL_OK) {
        // Without a prefix both leading pieces are empty strings, so a null pointer never reaches
        // the trace and the line starts at "New error[ ".
        ZEL_TRACE_INFO(prefix ? prefix : "", prefix ? " - " : "", "New error[ ", status, " ] trace entry - ",
                       statusName(status));
    }
    return status;
}

}  // namespace zel
