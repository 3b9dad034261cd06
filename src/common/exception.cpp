/*
 * Turns exceptions and bare failure codes into `Result` values and traces them on the way.
 * `currentExceptionToError` rethrows the exception being handled to sort it by type; a
 * `ZELException` is traced, and its code goes through `cms_exceptionToError` to
 * `exceptionCodeToError`. That function searches a table of code ranges from the top, so the order
 * of the rows is part of the mapping. A row either replaces the code or lets it through as it is,
 * and a code that no row holds becomes `Error::Unknown`.
 */
#include "common/exception.h"

#include <new>

#include "common/trace.h"
#include "zelssl.h"

namespace zel {
namespace {

// Both ends belong to the range, so a single code has `first` equal to `last`, and a row whose
// `first` is the greater matches nothing.
struct CodeRange {
    int first;
    int last;
    Result result;
};

// Marks a row that passes its code through. It is the default `Result`, which `catchToResult`
// returns for success, so no row can need it as a real translation.
constexpr Result kUnchanged;

constexpr CodeRange keep(int first, int last) {
    return {first, last, kUnchanged};
}
constexpr CodeRange keep(int status) {
    return keep(status, status);
}
// The ends are swapped because internal codes count downwards. If the first were -3 and the last
// -7, the row would run from -7 to -3; unswapped, it would match nothing.
constexpr CodeRange keep(Result first, Result last) {
    return keep(last.code(), first.code());
}
constexpr CodeRange keep(Result code) {
    return keep(code, code);
}
// Lets a row give a public status as its result, where other rows give an `Error`.
constexpr Result status(int code) {
    return Result::fromCode(code);
}

// The first row that holds a code decides. The bare numbers are the platform's ranges, area by area.
constexpr CodeRange kCodeRanges[] = {
    keep(ZEL_INVALID_HANDLE),
    keep(ZEL_INVALID_STATE),
    keep(ZEL_INVALID_PARAMETER, ZEL_ERROR_UNEXPECTED_INT_EXCEPTION),
    keep(ZEL_ERROR_FIPS_NOT_SUPPORTED),
    keep(ZEL_CLOSE_FAILED, ZEL_ERROR_TIMEOUT),
    keep(ZEL_ERROR_BAD_DATE, ZEL_ERROR_PKCS11_DEVICE_SEVERE),
    keep(ZEL_ERROR_CERTIFICATE_INVALIDSIGALG),
    keep(ZEL_ERROR_NO_EXTENDEDMASTERSECRET_EXTENSION, ZEL_ERROR_NO_ENCRYPTTHENMAC_EXTENSION),
    keep(ZEL_ERROR_UNUSABLE_CERTIFICATE, ZEL_ERROR_INVALID_KEYSIZE),
    keep(ZEL_ATTRIBUTE_INVALID_LENGTH),
    keep(ZEL_ATTRIBUTE_INSUFFICIENT_BUFFER_SIZE),
    keep(Error::CoreBadCertificate),
    keep(Error::CoreBadPeer),
    keep(Error::CoreBadDate),
    keep(Error::Crypto),
    keep(Error::InvalidKeySize),
    // Only a suite text of the old forms raises these: the caller named a cipher that is not valid.
    keep(Error::BadV2Cipher, Error::BadV3Cipher),
    keep(Error::NoCiphers, Error::UnsupportedCertificateType),
    keep(Error::Io, Error::SelfSigned),
    keep(Error::EngineOutOfMemory, Error::ByteCountExhausted),
    {ZEL_ERROR_CRYPTO, ZEL_ERROR_CRYPTO, Error::Crypto},
    // General
    {571001, 571001, Error::OutOfMemory},
    {571002, 571002, Error::InvalidParameter},
    {571004, 571004, Error::CoreUnsupported},
    {571005, 571010, Error::Internal},
    {571011, 571013, Error::LibraryNotLoaded},
    {571014, 571016, Error::Internal},
    // Cryptography
    {572001, 572019, Error::Crypto},
    // Key stores
    {574001, 574001, Error::KeyRingOpen},
    {574003, 574003, Error::KeyRingOpen},
    {574006, 574006, Error::KeyRingOpen},
    {574010, 574010, Error::KeyRingOpen},
    {574002, 574015, Error::KeyFileIo},
    {574016, 574016, Error::BadKeyFilePassword},
    {574017, 574017, Error::BadFormatOrPassword},
    {574019, 574019, Error::KeyFileInvalidFormat},
    {574021, 574021, Error::KeyFileDuplicateLabel},
    {574020, 574026, Error::KeyFileDuplicateKey},
    {574027, 574029, Error::KeyFileIo},
    {574030, 574030, Error::KeyRingOpen},
    {574031, 574031, Error::KeyRingBusy},
    // Certificate validation
    {ZELVAL_ERROR_ASN_ERROR, ZELVAL_ERROR_ASN_ERROR, Error::Asn},
    {ZELVAL_ERROR_KRY_ERROR, ZELVAL_ERROR_KRY_ERROR, Error::Crypto},
    {ZELVAL_ERROR_DB_ERROR, ZELVAL_ERROR_DB_ERROR, Error::KeyFileIo},
    {ZELVAL_ERROR_DIR_ERROR, ZELVAL_ERROR_DIR_ERROR, Error::Ldap},
    {ZELVAL_ERROR_BAD_VALIDITY_RANGE, ZELVAL_ERROR_CERT_EXPIRED, Error::CoreBadDate},
    {ZELVAL_ERROR_NO_AVAILABLE_CRL_DATASOURCE, ZELVAL_ERROR_NO_AVAILABLE_CRL_DATASOURCE, Error::LdapNotAvailable},
    {ZELVAL_ERROR_INVALID_IMPL_LIBRARY, ZELVAL_ERROR_NO_APPROPRIATE_VALIDATOR, Error::CertValidation},
    {ZELVAL_ERROR_NO_CHAIN_BUILT, ZELVAL_ERROR_BASIC_CONTRAINTS_NOT_CA, Error::CertValidation},
    {ZELVAL_ERROR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, ZELVAL_ERROR_NO_CRLS_FOR_CRL_DIST_PTS, Error::CertValidation},
    {ZELVAL_ERROR_DIST_PTS_DONT_MATCH, ZELVAL_ERROR_OCSP_OLDBUTREVOKED, Error::CertValidation},
    // Directories
    {576001, 576007, Error::Ldap},
    {576008, 576008, Error::LdapNoSuchObject},
    {576009, 576009, Error::LdapInvalidCredentials},
    // Tokens
    {577003, 577003, status(ZEL_ERROR_PKCS11_LIBRARY_NOTLOADED)},
    {577008, 577008, status(ZEL_ERROR_PKCS11_TOKEN_NOTPRESENT)},
    {577014, 577014, status(ZEL_ERROR_PKCS11_TOKEN_BADPASSWORD)},
    {577016, 577016, status(ZEL_ERROR_PKCS11_DEVICE_SEVERE)},
    {577002, 577015, status(ZEL_ERROR_PKCS11_DEVICE)},
    {577901, 577912, status(ZEL_ERROR_PKCS11_DEVICE)},
    // System certificate stores
    {578001, 578001, status(ZEL_CSP_OPEN_ERROR)},
    {578002, 578002, status(ZEL_KEYRING_OPEN_ERROR)},
    {578004, 578004, Error::UnsupportedPlatform},
    {578003, 578008, Error::KeyFileIo},
    {578011, 578014, Error::Crypto},
    {578016, 578016, Error::Crypto},
    // ASN.1
    {82313217, 82313246, Error::Asn},
    {82313250, 82313250, Error::BadKeyFilePassword},
};

}  // namespace

// Writes the class, code, place and message, in the form `ZELSSLException(5), in file.cpp[12]:
// text`. It only reports; the caller still has to turn the exception into a code.
void cms_traceException(const ZELException& exception) noexcept {
    ZEL_TRACE_ERROR(exception.getClassName(), '(', exception.getError(), "), in ", exception.where().file_name(), '[',
                    exception.where().line(), "]: ", exception.what());
}

// Uses the code alone. The class and message are lost unless the caller traces the exception
// first, as `currentExceptionToError` does.
Result cms_exceptionToError(const ZELException& exception) noexcept {
    return exceptionCodeToError(exception.getError());
}

Result exceptionCodeToError(int code) noexcept {
    // Bare codes are traced under this name too, not only those that come from an exception.
    ZEL_TRACE_FUNCTION("cms_exceptionToError");
    ZEL_TRACE_ERROR("CMS exception code: ", code, '.');
    // Narrow rows must stand before the wide ones that overlap them. Among the key store rows,
    // 574010 meets its own row first and gives `Error::KeyRingOpen`, while 574011 falls to the row
    // from 574002 to 574015 and gives `Error::KeyFileIo`.
    for (const CodeRange& range : kCodeRanges) {
        if (code < range.first || code > range.last) continue;
        return range.result == kUnchanged ? Result::fromCode(code) : range.result;
    }
    // Only the trace differs here: the validator's own unknown error is told apart from a code
    // that the table lacks, and both return `Error::Unknown`.
    if (code == ZELVAL_ERROR_UNKNOWN_ERROR) {
        ZEL_TRACE_ERROR("UNKNOWN_ERROR set: ZELVAL_ERR_UNKNOWN_ERROR from CMS.");
    } else {
        ZEL_TRACE_ERROR("UNKNOWN_ERROR set: unknown return value ", code, " from CMS.");
    }
    return Error::Unknown;
}

// Call it only while an exception is being handled. As it is `noexcept`, the bare `throw` with
// nothing to rethrow would end the process through `std::terminate`.
Result currentExceptionToError(CatchFrame frame) noexcept {
    try {
        throw;
    } catch (const ZELException& exception) {
        // Caught by reference to the base, so derived classes such as `ZELSSLException` arrive
        // here whole and are traced under their own class name.
        cms_traceException(exception);
        return cms_exceptionToError(exception);
    } catch (const std::bad_alloc&) {
        // The same result that the table has for the platform's code 571001.
        return Error::OutOfMemory;
    } catch (const int value) {
        ZEL_TRACE_FIRST_FAILURE("Unexpected Integer exception caught");
        // The number is only traced. It is not looked up as a code, so each thrown integer gives
        // the same result.
        ZEL_TRACE_ERROR("Unexpected Integer exception caught: ", value);
        return Error::UnexpectedIntException;
    } catch (...) {
        // The frame changes the tracing, not the result: an exported function also records the
        // first failure, an internal one leaves just an error trace.
        if (frame == CatchFrame::Exported) {
            ZEL_TRACE_FIRST_FAILURE("Unexpected Unknown exception caught");
            ZEL_TRACE_ERROR("Unexpected Unknown exception caught");
        } else {
            ZEL_TRACE_ERROR("UNKNOWN_ERROR set: unknown exception caught.");
        }
        return Error::Unknown;
    }
}

}  // namespace zel
