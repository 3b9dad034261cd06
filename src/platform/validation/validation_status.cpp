/*
 * Turns status codes into their textual names and back. One table serves both directions: a name's
 * position is the distance of its code from the first one, so codes and names must run in step
 * without gaps. Success lies outside the table and is handled apart.
 */
#include "platform/validation/validation_status.h"

#include <algorithm>

namespace zel {
namespace {

constexpr std::string_view kPrefix = "ZELVAL_ERR_";
// These two must stay the lowest and highest codes of the table. A status added after the last one
// needs a new name and a new `kLast`, or it would be reported as the unknown error.
constexpr int kFirst = static_cast<int>(ValidationStatus::UnknownError);
constexpr int kLast = static_cast<int>(ValidationStatus::IncorrectSigAlg);

// In the order of the codes.
constexpr std::string_view kNames[] = {
    "UNKNOWN_ERROR",
    "ASN_ERROR",
    "KRY_ERROR",
    "DB_ERROR",
    "DIR_ERROR",
    "INVALID_IMPL_LIBRARY",
    "FAILED",
    "NO_APPROPRIATE_VALIDATOR",
    "ROOT_NOT_TRUSTED",
    "NO_CHAIN_BUILT",
    "SIGALG_MISMATCH",
    "SIGNATURE_MISMATCH",
    "VER_EXCLUDES_UNIQUE_IDS",
    "VER_EXCLUDES_EXTNS",
    "UNKNOWN_VERSION",
    "BAD_VALIDITY_RANGE",
    "CERT_NOT_YET_VALID",
    "CERT_EXPIRED",
    "UNKNOWN_CRIT_XTNS",
    "DUP_XTNS",
    "DIRNAMES_DONT_MATCH",
    "SERIAL_NUMBERS_DONT_MATCH",
    "KEY_IDS_DONT_MATCH",
    "UNRECOGNIZED_ISSUERALTNAME",
    "BASIC_CONTRAINTS_NOT_CA",
    "PATHLENGTH_WITH_NONCA",
    "BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED",
    "NO_SIGN_AUTH",
    "NONCA_SIGNED",
    "UNRECOGNIZED_SUBJECTALTNAME",
    "INVALID_CHAIN",
    "REVOKED_CERT",
    "UNRECOGNIZED_DISTRIBUTION_POINT",
    "NAME_CHAINING_FAILED",
    "CERT_NOT_IN_CHAIN",
    "CRL_NOT_YET_VALID",
    "CRL_EXPIRED",
    "VER_EXCLUDES_CRIT_EXTNS",
    "UNKNOWN_CRL_DIST_PTS",
    "NO_CRLS_FOR_CRL_DIST_PTS",
    "INDIRECT_CRL_NOT_SUPPORTED",
    "MISSING_ISSUING_DIST_POINT_NAME",
    "DIST_PTS_DONT_MATCH",
    "NO_AVAILABLE_CRL_DATASOURCE",
    "NULL_CA_SUBJECT",
    "NAMES_DONT_CHAIN",
    "MISSING_SUBJECTALTNAME",
    "UNIQUEID_MISMATCH",
    "NAME_NOT_PERMITTED",
    "NAME_EXCLUDED",
    "CA_MISSING_CRITICAL_BASIC_CONSTRAINT",
    "NAME_CONSTRAINTS_NOT_CRITICAL",
    "NAME_CONSTRAINTS_MIN_NOT_ZERO",
    "NAME_CONSTRAINTS_MAX_PRESENT",
    "UNSUPPORTED_NAME_CONSTRAINT",
    "EMPTY_POLICY_CONSTRAINTS",
    "BAD_CERT_POLICIES",
    "CERT_POLICIES_NOT_ACCEPTABLE",
    "BAD_ACCEPTABLE_POLICIES",
    "POLICY_MAPPINGS_CRITICAL",
    "REVOCATIONSTATUS_UNDETERMINED",
    "EXTKEYUSG_BADAUTH",
    "OCSP_UNKNOWNVERSION",
    "OCSP_UNKNOWNRESPONSE",
    "OCSP_BAD_KEYUSAGE_XTN",
    "OCSP_BAD_NONCE",
    "OCSP_MISSING_NONCE",
    "OCSP_NO_CLIENT",
    "INHIBITANYPOLICY_NOT_CRITICAL",
    "OCSP_OLDBUTGOOD",
    "OCSP_OLDBUTREVOKED",
    "INCORRECT_CURVE",
    "INCORRECT_KEYSIZE",
    "INCORRECT_SIGALG",
};
// Catches a missing or surplus name, but not two that are swapped, which would silently mislabel
// both codes.
static_assert(std::size(kNames) == kLast - kFirst + 1);

}  // namespace

std::string validationStatusName(ValidationStatus status) {
    // This does not convert back: "0" lacks the prefix, so `validationStatusFromName` gives
    // nothing for it.
    if (status == ValidationStatus::Ok) return "0";
    const int code = static_cast<int>(status);
    // A code outside the range falls back to index 0, the unknown error, and so cannot read past
    // the table.
    return std::string(kPrefix).append(kNames[code >= kFirst && code <= kLast ? code - kFirst : 0]);
}

std::optional<ValidationStatus> validationStatusFromName(std::string_view name) {
    if (!name.starts_with(kPrefix)) return std::nullopt;
    // The match is exact, case included, so the spelling of each name in the table is part of the
    // interface.
    const auto* found = std::ranges::find(kNames, name.substr(kPrefix.size()));
    if (found == std::end(kNames)) return std::nullopt;
    // "ZELVAL_ERR_DB_ERROR" is found at index 3 and so becomes `kFirst` + 3.
    return static_cast<ValidationStatus>(kFirst + (found - kNames));
}

}  // namespace zel
