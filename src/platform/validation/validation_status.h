/*
 * Gives each verdict on a certificate a fixed number and a text name for the log. Zero is success
 * and the failures run without a gap from 575001 to 575074, so one integer can carry either
 * outcome. Since callers outside see these numbers, an entry has to keep its value, and a new one
 * takes the next free number instead of being slotted in. The two functions translate between a
 * status and its log name.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel {

/// The verdict on a certificate. The numbers are the public `ZELVAL_ERROR_` statuses, and serve as exception codes.
enum class ValidationStatus : int {
    Ok = 0,
    UnknownError = 575001,
    AsnError = 575002,
    CryptoError = 575003,
    DbError = 575004,
    DirError = 575005,
    InvalidImplLibrary = 575006,
    Failed = 575007,
    NoAppropriateValidator = 575008,
    RootNotTrusted = 575009,
    // Also what a search reports when it finds no candidate path at all, so it is the starting
    // value of a `CertificationPath`.
    NoChainBuilt = 575010,
    SigAlgMismatch = 575011,
    SignatureMismatch = 575012,
    VersionExcludesUniqueIds = 575013,
    VersionExcludesExtensions = 575014,
    UnknownVersion = 575015,
    BadValidityRange = 575016,
    CertNotYetValid = 575017,
    CertExpired = 575018,
    // Applications may overrule this one, so the validator holds it back until the other checks
    // have passed.
    UnknownCriticalExtensions = 575019,
    DuplicateExtensions = 575020,
    DirNamesDontMatch = 575021,
    SerialNumbersDontMatch = 575022,
    KeyIdsDontMatch = 575023,
    UnrecognizedIssuerAltName = 575024,
    BasicConstraintsNotCa = 575025,
    PathLengthWithNonCa = 575026,
    BasicConstraintsPathLengthExceeded = 575027,
    NoSignAuth = 575028,
    NonCaSigned = 575029,
    UnrecognizedSubjectAltName = 575030,
    InvalidChain = 575031,
    // Ranks as high as `Ok` when paths are compared, so no other path can cover up a revocation.
    RevokedCert = 575032,
    UnrecognizedDistributionPoint = 575033,
    NameChainingFailed = 575034,
    CertNotInChain = 575035,
    CrlNotYetValid = 575036,
    CrlExpired = 575037,
    VersionExcludesCriticalExtensions = 575038,
    UnknownCrlDistPoints = 575039,
    NoCrlsForCrlDistPoints = 575040,
    IndirectCrlNotSupported = 575041,
    MissingIssuingDistPointName = 575042,
    DistPointsDontMatch = 575043,
    NoAvailableCrlDataSource = 575044,
    NullCaSubject = 575045,
    NamesDontChain = 575046,
    MissingSubjectAltName = 575047,
    UniqueIdMismatch = 575048,
    NameNotPermitted = 575049,
    NameExcluded = 575050,
    CaMissingCriticalBasicConstraint = 575051,
    NameConstraintsNotCritical = 575052,
    NameConstraintsMinNotZero = 575053,
    NameConstraintsMaxPresent = 575054,
    UnsupportedNameConstraint = 575055,
    EmptyPolicyConstraints = 575056,
    BadCertPolicies = 575057,
    CertPoliciesNotAcceptable = 575058,
    BadAcceptablePolicies = 575059,
    PolicyMappingsCritical = 575060,
    // Also stands for a path that has both an unknown critical extension and a missing CRL.
    RevocationStatusUndetermined = 575061,
    ExtKeyUsageBadAuth = 575062,
    OcspUnknownVersion = 575063,
    OcspUnknownResponse = 575064,
    OcspBadKeyUsageExtension = 575065,
    OcspBadNonce = 575066,
    OcspMissingNonce = 575067,
    OcspNoClient = 575068,
    InhibitAnyPolicyNotCritical = 575069,
    OcspOldButGood = 575070,
    OcspOldButRevoked = 575071,
    IncorrectCurve = 575072,
    IncorrectKeySize = 575073,
    IncorrectSigAlg = 575074,
};

/// The name in the validation log: "0", or one such as "ZELVAL_ERR_CERT_EXPIRED".
std::string validationStatusName(ValidationStatus status);
/// The failure that has this name.
std::optional<ValidationStatus> validationStatusFromName(std::string_view name);

}  // namespace zel
