/*
 * Holds the name and the message of each public status and finds them by number. The texts stand
 * once, in kStatusTexts, and two indexes are computed from that table at compile time:
 * kDirectRows, which a small status indexes directly, and kByStatus, a sorted list of rows for a
 * binary search. textOf chooses between the two and falls back on kUnknownStatus, and the exported
 * lookups each return one field of the row it finds. All the data is constant, so lookups need no
 * lock and no initialisation call, and work even while other static objects are still being
 * constructed.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "common/status.h"
#include "zelssl.h"

namespace zel {
namespace {

// One row of the table. Both texts are string literals, so the pointers stay valid for the life of
// the program and are not to be freed.
struct StatusText {
    int status;
    // The constant as it is spelled in the table, which makes it part of the trace output:
    // renaming a constant changes what the trace shows.
    const char* name;
    // Need not be unique: ZEL_INTERNAL_ERROR and ZEL_ERROR_SSL_CLOSED both say "Internal error".
    // Only the name tells such statuses apart.
    const char* message;
};

// Writes a row from one mention of the constant, so that number and name cannot drift apart.
// `#status` takes the argument as it is spelled, before any macro expansion, so the row for ZEL_OK
// gets the text "ZEL_OK" even if the constant is itself a macro, while the plain `status` yields
// its value. A message may run over several adjacent literals, as the one for
// ZEL_PENDING_CLOSE_ERROR does: without a comma between them they remain one macro argument.
#define ZEL_STATUS(status, message) \
    { status, #status, message }

// The order of the rows is free, since both indexes are built from it, and a new status needs only
// a new row here. If two constants had the same number, both indexes would lead to the earlier row
// and the later one would never be shown. A status that is left out still works, but its name and
// message are "Error value unknown". The first row matters in one respect: it has index 0, the
// value that a zeroed index entry would hold.
constexpr StatusText kStatusTexts[] = {
    ZEL_STATUS(ZEL_OK, "Function completed with no error"),
    ZEL_STATUS(ZEL_INVALID_HANDLE, "Invalid handle passed to function"),
    ZEL_STATUS(ZEL_API_NOT_AVAILABLE, "ZEL DLL's not loaded"),
    ZEL_STATUS(ZEL_INTERNAL_ERROR, "Internal error"),
    ZEL_STATUS(ZEL_INSUFFICIENT_STORAGE, "Main memory is insufficient to perform the operation"),
    ZEL_STATUS(ZEL_INVALID_STATE, "handle is in an invalid state for operation"),
    ZEL_STATUS(ZEL_KEY_LABEL_NOT_FOUND, "The key store has no such label"),
    ZEL_STATUS(ZEL_CERTIFICATE_NOT_AVAILABLE, "The peer sent no certificate"),
    ZEL_STATUS(ZEL_ERROR_CERT_VALIDATION, "Certificate validation failed"),
    ZEL_STATUS(ZEL_ERROR_CRYPTO, "Error processing cryptography"),
    ZEL_STATUS(ZEL_ERROR_ASN, "Malformed ASN.1"),
    ZEL_STATUS(ZEL_ERROR_LDAP, "A directory operation failed"),
    ZEL_STATUS(ZEL_ERROR_UNKNOWN_ERROR, "Internal unknown error"),
    ZEL_STATUS(ZEL_INVALID_PARAMETER, "invalid parameter"),
    ZEL_STATUS(ZEL_ERROR_UNEXPECTED_INT_EXCEPTION, "an unexpected internal error has occurred"),
    ZEL_STATUS(ZEL_ERROR_NO_RESULT, "no result"),
    ZEL_STATUS(ZEL_OPEN_CIPHER_ERROR, "A cipher could not be set up"),
    ZEL_STATUS(ZEL_KEYFILE_IO_ERROR, "The key store could not be read"),
    ZEL_STATUS(ZEL_KEYFILE_INVALID_FORMAT, "The key store is malformed"),
    ZEL_STATUS(ZEL_KEYFILE_DUPLICATE_KEY, "The key store holds a key twice"),
    ZEL_STATUS(ZEL_KEYFILE_DUPLICATE_LABEL, "The key store holds a label twice"),
    ZEL_STATUS(ZEL_BAD_FORMAT_OR_INVALID_PASSWORD, "The key store is malformed or the password is wrong"),
    ZEL_STATUS(ZEL_KEYFILE_CERT_EXPIRED, "certificate expired"),
    ZEL_STATUS(ZEL_ERROR_LOAD_ZELLIB, "A library could not be loaded"),
    ZEL_STATUS(
        ZEL_PENDING_CLOSE_ERROR,
        "Indicates that a connection is trying to be made in a zel environment after the ZEL_ENVIRONMENT_CLOSE_OPTIONS "
        "has been set to ZEL_DELAYED_ENVIRONMENT_CLOSE and zel_environment_close() function has been called"),
    ZEL_STATUS(ZEL_NO_KEYFILE_PASSWORD, "No key store password was given"),
    ZEL_STATUS(ZEL_KEYRING_OPEN_ERROR, "Keyring file did not open"),
    ZEL_STATUS(ZEL_RSA_TEMP_KEY_PAIR, "A temporary RSA key could not be made"),
    ZEL_STATUS(ZEL_ERROR_LDAP_NO_SUCH_OBJECT, "The directory has no such entry"),
    ZEL_STATUS(ZEL_ERROR_LDAP_INVALID_CREDENTIALS, "The directory refused the user or password"),
    ZEL_STATUS(ZEL_ERROR_BAD_INDEX, "An index is out of range"),
    ZEL_STATUS(ZEL_ERROR_FIPS_NOT_SUPPORTED, "FIPS mode is not available"),
    ZEL_STATUS(ZEL_ERROR_TRACE_CALLBACK_SET,
               "zel_environment_init is not allowed on an enviromnent with a trace callback function set"),
    ZEL_STATUS(ZEL_CLOSE_FAILED, "Error during close processing"),
    ZEL_STATUS(ZEL_ERROR_TIMEOUT, "Timeout while waiting for a close lock, and the operation should be retried"),
    ZEL_STATUS(ZEL_ERROR_BAD_DATE, "A certificate is outside its validity period"),
    ZEL_STATUS(ZEL_ERROR_NO_CIPHERS,
               "No matching or supported SSL/TLS protocol was found between the client and server"),
    ZEL_STATUS(ZEL_ERROR_NO_CERTIFICATE, "A certificate is needed and there is none"),
    ZEL_STATUS(ZEL_ERROR_BAD_CERTIFICATE, "The peer's certificate is not acceptable"),
    ZEL_STATUS(ZEL_ERROR_UNSUPPORTED_CERTIFICATE_TYPE, "The certificate type is not supported"),
    ZEL_STATUS(ZEL_ERROR_IO, "The transport failed"),
    ZEL_STATUS(ZEL_ERROR_BAD_KEYFILE_LABEL, "No key has this label"),
    ZEL_STATUS(ZEL_ERROR_BAD_KEYFILE_PASSWORD,
               "The specified key file password is incorrect. The key file could not be used. The key file may also be "
               "corrupt"),
    ZEL_STATUS(ZEL_ERROR_BAD_KEY_LEN_FOR_EXPORT, "The key is too long for an export suite"),
    ZEL_STATUS(ZEL_ERROR_BAD_MESSAGE, "The peer sent a malformed or unexpected message"),
    ZEL_STATUS(ZEL_ERROR_BAD_MAC, "A record failed authentication"),
    ZEL_STATUS(ZEL_ERROR_UNSUPPORTED, "The peer asked for something unsupported"),
    ZEL_STATUS(ZEL_ERROR_BAD_CERT_SIG, "A certificate's signature is wrong"),
    ZEL_STATUS(ZEL_ERROR_BAD_CERT, "A certificate is malformed or was refused"),
    ZEL_STATUS(ZEL_ERROR_BAD_PEER, "The peer broke the protocol or gave up the handshake"),
    ZEL_STATUS(ZEL_ERROR_PERMISSION_DENIED, "Permission denied"),
    ZEL_STATUS(ZEL_ERROR_SELF_SIGNED, "A self-signed certificate is not trusted"),
    ZEL_STATUS(ZEL_ERROR_NO_READ_FUNCTION, "There is no read callback"),
    ZEL_STATUS(ZEL_ERROR_NO_WRITE_FUNCTION, "There is no write callback"),
    ZEL_STATUS(ZEL_ERROR_SOCKET_CLOSED, "The peer closed the connection or sent a fatal alert"),
    ZEL_STATUS(ZEL_ERROR_BAD_V2_CIPHER, "cipher is not valid"),
    ZEL_STATUS(ZEL_ERROR_BAD_V3_CIPHER, "cipher is not valid"),
    ZEL_STATUS(ZEL_ERROR_BAD_SEC_TYPE, "Unknown security type"),
    ZEL_STATUS(ZEL_ERROR_BAD_SEC_TYPE_COMBINATION, "The security types cannot be combined"),
    ZEL_STATUS(ZEL_ERROR_HANDLE_CREATION_FAILED, "A handle could not be made"),
    ZEL_STATUS(ZEL_ERROR_INITIALIZATION_FAILED, "Initialisation failed"),
    ZEL_STATUS(ZEL_ERROR_LDAP_NOT_AVAILABLE, "No directory server can be reached"),
    ZEL_STATUS(ZEL_ERROR_NO_PRIVATE_KEY, "The certificate has no private key"),
    ZEL_STATUS(ZEL_ERROR_PKCS11_LIBRARY_NOTLOADED, "The PKCS#11 driver could not be loaded"),
    ZEL_STATUS(ZEL_ERROR_PKCS11_TOKEN_LABELMISMATH, "No token has this label"),
    ZEL_STATUS(ZEL_ERROR_PKCS11_TOKEN_NOTPRESENT, "The token is absent"),
    ZEL_STATUS(ZEL_ERROR_PKCS11_TOKEN_BADPASSWORD, "The token password is wrong"),
    ZEL_STATUS(ZEL_ERROR_INVALID_V2_HEADER, "Malformed SSL 2.0 record header"),
    ZEL_STATUS(ZEL_CSP_OPEN_ERROR, "A cryptographic service provider could not be opened"),
    ZEL_STATUS(ZEL_CONFLICTING_ATTRIBUTE_SETTING, "The setting contradicts an earlier one"),
    ZEL_STATUS(ZEL_UNSUPPORTED_PLATFORM, "Not available on this platform"),
    ZEL_STATUS(ZEL_PEERID_NOT_SET_ERROR, "There is no peer id"),
    ZEL_STATUS(ZEL_ERROR_INCORRECT_SESSION_TYPE, "The session type does not allow this"),
    ZEL_STATUS(ZEL_ERROR_BAD_TLSV11_CIPHER, "Unknown TLS 1.1 cipher"),
    ZEL_STATUS(ZEL_ERROR_PKCS11_DEVICE, "The token reported an error"),
    ZEL_STATUS(ZEL_ERROR_PKCS11_DEVICE_SEVERE, "The token reported a severe error"),
    ZEL_STATUS(ZEL_ERROR_EMPTY_DATA_SEGMENT, "The peer sent an empty record where none is allowed"),
    ZEL_STATUS(ZEL_ERROR_NO_RI_INDICATION, "The peer does not support secure renegotiation (RFC 5746)"),
    ZEL_STATUS(ZEL_ERROR_SEQNUM_EXHAUSTED, "The record limit of the keys is reached"),
    ZEL_STATUS(ZEL_ERROR_BYTECOUNT_EXHAUSTED, "The byte limit of the keys is reached"),
    ZEL_STATUS(ZEL_ERROR_OTHER_FATAL_ALERT, "The peer sent a fatal alert that has no status of its own"),
    ZEL_STATUS(ZEL_ERROR_CERTIFICATE_INVALIDSIGALG, "A certificate's signature algorithm is not allowed"),
    ZEL_STATUS(ZEL_ERROR_NO_APPLICATION_PROTOCOL, "No application protocol in common"),
    ZEL_STATUS(ZEL_ERROR_NO_EXTENDEDMASTERSECRET_EXTENSION,
               "The extended master secret is required but was not negotiated"),
    ZEL_STATUS(ZEL_ERROR_NO_ENCRYPTTHENMAC_EXTENSION, "Encrypt-then-MAC is required but was not negotiated"),
    ZEL_STATUS(ZEL_ERROR_NO_LONG_TERM_SUPPORT_EXTENSION,
               "The long-term-support profile is required but was not negotiated"),
    ZEL_STATUS(ZEL_ERROR_MISSING_EXTENSION, "A required extension is missing"),
    ZEL_STATUS(ZEL_ERROR_UNSUPPORTED_EXTENSION, "The peer sent an extension that was not offered"),
    ZEL_STATUS(ZEL_ERROR_ILLEGAL_PARAMETER, "A field has an illegal value"),
    ZEL_STATUS(ZEL_ERROR_DECODE_ERROR, "A message could not be decoded"),
    ZEL_STATUS(ZEL_ERROR_DECRYPT_ERROR, "A signature or Finished message is wrong"),
    ZEL_STATUS(ZEL_ERROR_UNUSABLE_CERTIFICATE, "The certificate cannot be used on this connection"),
    ZEL_STATUS(ZEL_ERROR_INVALID_KEYSIZE, "A key is too small"),
    ZEL_STATUS(ZEL_INVALID_BUFFER_SIZE, "The buffer size is negative or zero"),
    ZEL_STATUS(ZEL_WOULD_BLOCK, "Used with non-blocking I/O"),
    ZEL_STATUS(ZEL_ERROR_SSL_CLOSED, "Internal error"),
    ZEL_STATUS(ZEL_ERROR_PROTOCOL_MISMATCH, "Wrong protocol"),
    ZEL_STATUS(ZEL_EVENT_IO_WANT_READ, "read is blocked - retry"),
    ZEL_STATUS(ZEL_EVENT_IO_WANT_WRITE, "write is blocked - retry"),
    ZEL_STATUS(ZEL_EVENT_WANT_VALIDATE, "Want Certificate Validation Event - retry"),
    ZEL_STATUS(ZEL_EVENT_WANT_HANDSHAKE, "Want Handshake event - retry"),
    ZEL_STATUS(ZEL_EVENT_WANT_HANDLE_BUSY, "Internal error"),
    ZEL_STATUS(ZEL_ERROR_NOT_SSLV3, "The operation needs SSL 3.0 or later"),
    ZEL_STATUS(ZEL_MISC_INVALID_ID, "An invalid ID was specified for the zel_secure_soc_misc function call"),
    ZEL_STATUS(ZEL_ERROR_TOO_MANY_CERT_REQUESTS, "Too many post-handshake certificate requests"),
    ZEL_STATUS(ZEL_INVALID_SESSION, "The cache does not hold the session"),
    ZEL_STATUS(ZEL_MISC_EX_INVALID_ID, "An invalid ID was specified for the zel_envionment_misc_ex call"),
    ZEL_STATUS(ZEL_ATTRIBUTE_INVALID_ID, "Invalid attribute identifier"),
    ZEL_STATUS(ZEL_ATTRIBUTE_INVALID_LENGTH, "Length negative or too long"),
    ZEL_STATUS(ZEL_ATTRIBUTE_INVALID_ENUMERATION, "The attribute does not take this value"),
    ZEL_STATUS(ZEL_ATTRIBUTE_INVALID_SID_CACHE, "A session cache function is missing"),
    ZEL_STATUS(ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE, "The number is out of range"),
    ZEL_STATUS(ZEL_CONFLICTING_VALIDATION_SETTING,
               "A validation callback and pass-through authentication exclude each other"),
    ZEL_STATUS(ZEL_AES_UNSUPPORTED, "AES is not available"),
    ZEL_STATUS(ZEL_PEERID_LENGTH_ERROR, "A peer id has at most 16 bytes"),
    ZEL_STATUS(ZEL_FIPS_CIPHER_INVALID_WHEN_FIPS_MODE_OFF, "The suite needs FIPS mode"),
    ZEL_STATUS(ZEL_CIPHER_INVALID_WHEN_FIPS_MODE_ON, "No FIPS approved cipher have been selected in FIPS mode"),
    ZEL_STATUS(ZEL_CIPHER_INVALID_WHEN_SUITEB_MODE_ON, "Suite B mode does not allow the suite"),
    ZEL_STATUS(ZEL_ATTRIBUTE_INSUFFICIENT_BUFFER_SIZE, "The buffer size is insufficient to store the retrieved value"),
    ZEL_STATUS(ZEL_TRACE_ALREADY_STARTED, "The trace is already running"),
    ZEL_STATUS(ZEL_TRACE_OPEN_FAILED, "The trace file could not be opened"),
    ZEL_STATUS(ZELVAL_ERROR_UNKNOWN_ERROR, "Unknown failure"),
    ZEL_STATUS(ZELVAL_ERROR_ASN_ERROR, "Malformed ASN.1"),
    ZEL_STATUS(ZELVAL_ERROR_KRY_ERROR, "A cryptographic operation failed"),
    ZEL_STATUS(ZELVAL_ERROR_DB_ERROR, "The key store failed"),
    ZEL_STATUS(ZELVAL_ERROR_DIR_ERROR, "The directory failed"),
    ZEL_STATUS(ZELVAL_ERROR_INVALID_IMPL_LIBRARY, "Unusable validation library"),
    ZEL_STATUS(ZELVAL_ERROR_FAILED, "Validation failed"),
    ZEL_STATUS(ZELVAL_ERROR_NO_APPROPRIATE_VALIDATOR, "No validator applies"),
    ZEL_STATUS(ZELVAL_ERROR_ROOT_NOT_TRUSTED, "The root CA certificate is not trusted"),
    ZEL_STATUS(ZELVAL_ERROR_NO_CHAIN_BUILT, "No chain leads to a trusted certificate"),
    ZEL_STATUS(ZELVAL_ERROR_SIGALG_MISMATCH, "The two signature algorithm fields differ"),
    ZEL_STATUS(ZELVAL_ERROR_SIGNATURE_MISMATCH, "A signature is wrong"),
    ZEL_STATUS(ZELVAL_ERROR_VER_EXCLUDES_UNIQUE_IDS, "Unique identifiers in a version 1 certificate"),
    ZEL_STATUS(ZELVAL_ERROR_VER_EXCLUDES_EXTNS, "Extensions in a version 1 or 2 certificate"),
    ZEL_STATUS(ZELVAL_ERROR_UNKNOWN_VERSION, "Unknown certificate version"),
    ZEL_STATUS(ZELVAL_ERROR_BAD_VALIDITY_RANGE, "The validity ends before it starts"),
    ZEL_STATUS(ZELVAL_ERROR_CERT_NOT_YET_VALID, "Not yet valid"),
    ZEL_STATUS(ZELVAL_ERROR_CERT_EXPIRED, "Expired"),
    ZEL_STATUS(ZELVAL_ERROR_UNKNOWN_CRIT_XTNS, "Unknown critical extension"),
    ZEL_STATUS(ZELVAL_ERROR_DUP_XTNS, "An extension occurs twice"),
    ZEL_STATUS(ZELVAL_ERROR_DIRNAMES_DONT_MATCH, "The authority key identifier names another issuer"),
    ZEL_STATUS(ZELVAL_ERROR_SERIAL_NUMBERS_DONT_MATCH, "The authority key identifier has another serial number"),
    ZEL_STATUS(ZELVAL_ERROR_KEY_IDS_DONT_MATCH, "The key identifiers differ"),
    ZEL_STATUS(ZELVAL_ERROR_UNRECOGNIZED_ISSUERALTNAME, "Unknown form of issuer alternative name"),
    ZEL_STATUS(ZELVAL_ERROR_BASIC_CONTRAINTS_NOT_CA, "An issuer is not a CA"),
    ZEL_STATUS(ZELVAL_ERROR_PATHLENGTH_WITH_NONCA, "A path length on a certificate that is no CA"),
    ZEL_STATUS(ZELVAL_ERROR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED, "The chain is too long for a path length"),
    ZEL_STATUS(ZELVAL_ERROR_NO_SIGN_AUTH, "An issuer's key may not sign certificates"),
    ZEL_STATUS(ZELVAL_ERROR_NONCA_SIGNED, "Signed by a certificate that is no CA"),
    ZEL_STATUS(ZELVAL_ERROR_UNRECOGNIZED_SUBJECTALTNAME, "Unknown form of subject alternative name"),
    ZEL_STATUS(ZELVAL_ERROR_INVALID_CHAIN, "The chain is not valid"),
    ZEL_STATUS(ZELVAL_ERROR_REVOKED_CERT, "Revoked"),
    ZEL_STATUS(ZELVAL_ERROR_UNRECOGNIZED_DISTRIBUTION_POINT, "Unknown form of distribution point"),
    ZEL_STATUS(ZELVAL_ERROR_NAME_CHAINING_FAILED, "An issuer name does not match"),
    ZEL_STATUS(ZELVAL_ERROR_CERT_NOT_IN_CHAIN, "The certificate is not in the chain"),
    ZEL_STATUS(ZELVAL_ERROR_CRL_NOT_YET_VALID, "A CRL is not yet valid"),
    ZEL_STATUS(ZELVAL_ERROR_CRL_EXPIRED, "A CRL has expired"),
    ZEL_STATUS(ZELVAL_ERROR_VER_EXCLUDES_CRIT_EXTNS, "Critical extensions in a version 1 CRL"),
    ZEL_STATUS(ZELVAL_ERROR_UNKNOWN_CRL_DIST_PTS, "Unknown CRL distribution points"),
    ZEL_STATUS(ZELVAL_ERROR_NO_CRLS_FOR_CRL_DIST_PTS, "No CRL was found at the distribution points"),
    ZEL_STATUS(ZELVAL_ERROR_INDIRECT_CRL_NOT_SUPPORTED, "Indirect CRLs are not supported"),
    ZEL_STATUS(ZELVAL_ERROR_MISSING_ISSUING_DIST_POINT_NAME, "A CRL does not name its distribution point"),
    ZEL_STATUS(ZELVAL_ERROR_DIST_PTS_DONT_MATCH, "A CRL belongs to another distribution point"),
    ZEL_STATUS(ZELVAL_ERROR_NO_AVAILABLE_CRL_DATASOURCE, "No source of CRLs"),
    ZEL_STATUS(ZELVAL_ERROR_NULL_CA_SUBJECT, "A CA has an empty subject"),
    ZEL_STATUS(ZELVAL_ERROR_NAMES_DONT_CHAIN, "The names do not chain"),
    ZEL_STATUS(ZELVAL_ERROR_MISSING_SUBJECTALTNAME, "An empty subject without an alternative name"),
    ZEL_STATUS(ZELVAL_ERROR_UNIQUEID_MISMATCH, "The unique identifiers differ"),
    ZEL_STATUS(ZELVAL_ERROR_NAME_NOT_PERMITTED, "A name is outside the permitted subtrees"),
    ZEL_STATUS(ZELVAL_ERROR_NAME_EXCLUDED, "A name is in an excluded subtree"),
    ZEL_STATUS(ZELVAL_ERROR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT, "A CA lacks critical basic constraints"),
    ZEL_STATUS(ZELVAL_ERROR_NAME_CONSTRAINTS_NOT_CRITICAL, "Name constraints are not critical"),
    ZEL_STATUS(ZELVAL_ERROR_NAME_CONSTRAINTS_MIN_NOT_ZERO, "A name constraint has a minimum"),
    ZEL_STATUS(ZELVAL_ERROR_NAME_CONSTRAINTS_MAX_PRESENT, "A name constraint has a maximum"),
    ZEL_STATUS(ZELVAL_ERROR_UNSUPPORTED_NAME_CONSTRAINT, "Unsupported name constraint"),
    ZEL_STATUS(ZELVAL_ERROR_EMPTY_POLICY_CONSTRAINTS, "Empty policy constraints"),
    ZEL_STATUS(ZELVAL_ERROR_BAD_CERT_POLICIES, "Malformed certificate policies"),
    ZEL_STATUS(ZELVAL_ERROR_CERT_POLICIES_NOT_ACCEPTABLE, "No acceptable policy"),
    ZEL_STATUS(ZELVAL_ERROR_BAD_ACCEPTABLE_POLICIES, "Malformed set of acceptable policies"),
    ZEL_STATUS(ZELVAL_ERROR_POLICY_MAPPINGS_CRITICAL, "Policy mappings are critical"),
    ZEL_STATUS(ZELVAL_ERROR_REVOCATIONSTATUS_UNDETERMINED, "The revocation status could not be determined"),
    ZEL_STATUS(ZELVAL_ERROR_EXTKEYUSG_BADAUTH, "The extended key usage does not allow this role"),
    ZEL_STATUS(ZELVAL_ERROR_OCSP_UNKNOWNVERSION, "Unknown OCSP version"),
    ZEL_STATUS(ZELVAL_ERROR_OCSP_UNKNOWNRESPONSE, "Unknown OCSP response"),
    ZEL_STATUS(ZELVAL_ERROR_OCSP_BAD_KEYUSAGE_XTN, "The responder's key may not sign OCSP responses"),
    ZEL_STATUS(ZELVAL_ERROR_OCSP_BAD_NONCE, "The OCSP nonce is wrong"),
    ZEL_STATUS(ZELVAL_ERROR_OCSP_MISSING_NONCE, "The OCSP nonce is missing"),
    ZEL_STATUS(ZELVAL_ERROR_OCSP_NO_CLIENT, "There is no OCSP client"),
    ZEL_STATUS(ZELVAL_ERROR_INHIBITANYPOLICY_NOT_CRITICAL, "inhibitAnyPolicy is not critical"),
    ZEL_STATUS(ZELVAL_ERROR_OCSP_OLDBUTGOOD, "A stale OCSP response says good"),
    ZEL_STATUS(ZELVAL_ERROR_OCSP_OLDBUTREVOKED, "A stale OCSP response says revoked"),
    ZEL_STATUS(ZELVAL_ERROR_INCORRECT_CURVE, "The curve is not allowed"),
    ZEL_STATUS(ZELVAL_ERROR_INCORRECT_KEYSIZE, "The key size is not allowed"),
    ZEL_STATUS(ZELVAL_ERROR_INCORRECT_SIGALG, "The signature algorithm is not allowed"),
};

// Stands in for a row when a status has none, so that lookups give a text and not a null pointer.
// Its 0 is only a filler: textOf returns this object without comparing the number, and its callers
// read just the texts.
constexpr StatusText kUnknownStatus = {0, "Error value unknown", "Error value unknown"};

/// The rows in the order of their statuses, for the trace looks one up for each failure that it reports. Should a
/// status have two rows, the first is found.
constexpr auto kByStatus = [] {
    // Holds row numbers and not copies of the rows, so the texts stay in one place and the table
    // can keep its readable order.
    std::array<size_t, std::size(kStatusTexts)> rows{};
    // Starts with each row at its own position; the sort then only has to rearrange the numbers.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    // The sort is not stable, so the row number is the second part of the key and decides between
    // equal statuses. With the statuses 30, 10, 10 in rows 0, 1, 2 the keys are (30,0), (10,1),
    // (10,2) and the result is 1, 2, 0: a search for 10 meets row 1 first. Without the second
    // part, rows 1 and 2 could come out in either order and the two indexes might disagree.
    std::ranges::sort(rows, {}, [](size_t row) { return std::pair(kStatusTexts[row].status, row); });
    return rows;
}();

/// Most statuses are small numbers, which index their row here; the rest are looked up in kByStatus.
constexpr int kDirectStatuses = 2048;
// Marks a number without a status. It must not be a real row number, so kStatusTexts has to stay
// below 65536 rows; a row 65535 would be taken for a missing one, and higher numbers would be cut
// off by the cast to 16 bits.
constexpr uint16_t kNoRow = UINT16_MAX;
// With two bytes for each entry the 2048 entries take 4096 bytes; as size_t they would take four
// times that on a 64-bit platform.
constexpr auto kDirectRows = [] {
    std::array<uint16_t, kDirectStatuses> rows{};
    // Needed although the array is already zeroed: 0 is a valid row, so each unused number would
    // otherwise be reported as the first row, ZEL_OK.
    rows.fill(kNoRow);
    // Runs from the last row to the first, so that of two rows with one status the earlier is
    // written last and stays, which agrees with kByStatus. The test comes before the decrement
    // because the counter is unsigned: with three rows the body sees 2, 1, 0 and the loop ends,
    // whereas a condition `row >= 0` would always hold.
    for (size_t row = std::size(kStatusTexts); row-- > 0;) {
        const int status = kStatusTexts[row].status;
        // Statuses outside the direct range are skipped here and remain reachable through
        // kByStatus, which has all rows.
        if (status >= 0 && status < kDirectStatuses) rows[static_cast<size_t>(status)] = static_cast<uint16_t>(row);
    }
    return rows;
}();

// Accepts any int, including negative ones, and returns a reference to constant static data that
// the caller may keep. The direct index is only a shortcut: kByStatus covers the small statuses as
// well and would give the same row. The limit can therefore be changed without changing an answer,
// as long as this function and kDirectRows use the same constant.
const StatusText& textOf(int status) {
    // The lower bound keeps a negative status from becoming a huge index in the cast below. 2047
    // is the last number looked up directly; 2048 and -1 both go to the binary search.
    if (status >= 0 && status < kDirectStatuses) {
        const uint16_t row = kDirectRows[static_cast<size_t>(status)];
        // The marker has to be tested first, since it is far beyond the end of kStatusTexts.
        return row == kNoRow ? kUnknownStatus : kStatusTexts[row];
    }
    // Finds the first entry whose status is not less than the one wanted, in a number of steps
    // that grows with the logarithm of the table size. The projection turns a row number into its
    // status; it must follow the order in which kByStatus was sorted, or the search would miss
    // rows that exist.
    const auto* row =
        std::ranges::lower_bound(kByStatus, status, {}, [](size_t row) { return kStatusTexts[row].status; });
    // The entry found may be a neighbour, so its status is compared. With the statuses 3000, 4000
    // and 5000, a search for 4000 stops at its own entry, one for 4500 stops at 5000 and is
    // unknown, and one for 6000 ends past the last entry. The test for the end comes first because
    // that position must not be dereferenced.
    return row != kByStatus.end() && kStatusTexts[*row].status == status ? kStatusTexts[*row] : kUnknownStatus;
}

}  // namespace

// Never returns null, so the trace can print the result as it is. An unknown status gives the same
// text here as in statusMessage, and its number is not in the text: a caller that wants it must
// print it separately, as the trace calls in old2newerr and traceNewError do.
const char* statusName(int status) noexcept {
    return textOf(status).name;
}

// Takes a public status, not an internal code; a Result has to go through old2newerr first. The
// text is constant and has no details of the particular failure.
const char* statusMessage(int status) noexcept {
    return textOf(status).message;
}

}  // namespace zel
