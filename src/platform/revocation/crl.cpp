/*
 * Reads a certificate revocation list and judges certificates against it. The constructor decodes
 * the whole list once, throws on malformed input, and records the scope, the sorted serial numbers
 * and whether each critical extension is understood. `check` then works from those members: it
 * settles who issued and signed the list before it relies on scope, dates or entries. The key that
 * last verified the signature is remembered under a mutex, so repeated checks with one issuer skip
 * that work.
 */
#include "platform/revocation/crl.h"

#include "platform/base/clock.h"
#include "platform/x509/fields.h"

namespace zel {
namespace {

using der::explicitTag;
using der::implicitTag;

constexpr std::string_view kIssuerAltNameId = "2.5.29.18";
constexpr std::string_view kCrlNumberId = "2.5.29.20";
constexpr std::string_view kReasonCodeId = "2.5.29.21";
constexpr std::string_view kInvalidityDateId = "2.5.29.24";
constexpr std::string_view kIssuingDistributionPointId = "2.5.29.28";

/// The version field holds v2 as 1; a list without it is v1.
constexpr int64_t kCrlV2 = 1;
constexpr der::Tag kCrlExtensionsTag = explicitTag(0);

// The fields of IssuingDistributionPoint (RFC 5280, section 5.2.5), and the fullName choice of its point.
constexpr der::Tag kPointTag = explicitTag(0);
constexpr der::Tag kFullNameTag = explicitTag(0);
constexpr der::Tag kOnlyUsersTag = implicitTag(1);
constexpr der::Tag kOnlyAuthoritiesTag = implicitTag(2);
constexpr der::Tag kOnlySomeReasonsTag = implicitTag(3);
constexpr der::Tag kIndirectTag = implicitTag(4);
constexpr der::Tag kOnlyAttributeCertificatesTag = implicitTag(5);

/// An optional BOOLEAN that is false by default.
bool readFlag(der::Reader& fields, der::Tag tag) {
    return fields.nextIs(tag) && fields.readBoolean(tag);
}

unsigned decodeReasons(ByteView bits) {
    constexpr size_t kReasonBits = 9;
    // The mask drops named bits that do not count as revocation reasons here.
    return der::namedBits(bits, kReasonBits) & kAllRevocationReasons;
}

bool sameName(const GeneralName& a, const GeneralName& b) {
    if (a.kind != b.kind) return false;
    // Directory names are compared as names, the other kinds byte for byte, so two URIs that
    // differ in case do not match.
    return a.kind == GeneralName::Kind::Directory ? DistinguishedName(a.value) == DistinguishedName(b.value)
                                                  : sameBytes(a.value, b.value);
}

}  // namespace

Crl::Crl(Bytes der) : der_(std::move(der)) {
    // Reads `der_`, because the parameter has been moved from.
    der::Reader outer = der::Reader::open(der_);
    signedObject_ = SignedObject::read(outer);
    outer.expectEnd();

    der::Reader fields = der::Reader::open(signedObject_.signedPart);
    if (fields.nextIs(der::kInteger) && fields.readInteger() > kCrlV2) der::throwMalformed("CRL version");
    // The algorithm is stated inside the signed part and again outside it, where the signature
    // does not cover it. Requiring equal bytes ties the two together.
    if (!sameBytes(fields.read().encoding, signedObject_.algorithm)) der::throwMalformed("CRL signature algorithm");
    issuer_ = DistinguishedName(fields.read().encoding);
    thisUpdate_ = fields.readTime();
    if (fields.nextIs(der::kUtcTime) || fields.nextIs(der::kGeneralizedTime)) nextUpdate_ = fields.readTime();
    // The sequence is left out when nothing is revoked, and `serialNumbers_` then stays empty.
    if (fields.nextIs(der::kSequence)) readEntries(fields.enter());
    const Extensions extensions = readExtensions(fields, kCrlExtensionsTag);
    fields.expectEnd();

    if (const auto value = findExtension(extensions, kIssuingDistributionPointId)) readScope(*value);
    // `&=` keeps an earlier false from readEntries. An unknown critical extension does not make
    // the list malformed, but `check` will draw no conclusion from its entries.
    understood_ &= !hasUnknownCritical(
        extensions, {kIssuingDistributionPointId, kCrlNumberId, kIssuerAltNameId, oid::kAuthorityKeyId});
}

void Crl::readEntries(der::Reader list) {
    while (!list.atEnd()) {
        der::Reader fields = list.enter();
        serialNumbers_.push_back(asText(fields.readOctets(der::kInteger)));
        fields.read();  // revocationDate
        if (fields.atEnd()) continue;
        // An entry that names another certificate issuer carries a critical extension outside this
        // pair, and so marks the whole list as not understood.
        understood_ &=
            !hasUnknownCritical(decodeExtensions(fields.read().encoding), {kReasonCodeId, kInvalidityDateId});
        fields.expectEnd();
    }
    // The binary search in `check` needs this order.
    std::ranges::sort(serialNumbers_);
}

void Crl::readScope(ByteView value) {
    der::Reader fields = der::Reader::open(value);
    if (fields.nextIs(kPointTag)) {
        const der::Element name = fields.enter(kPointTag).read();
        // A point given in the relative form becomes an empty list, not an absent one: absent
        // would mean that every point is served, while empty matches none.
        scope_.points =
            name.tag == kFullNameTag ? readGeneralNames(der::Reader(name.content)) : std::vector<GeneralName>();
    }
    // The flags are turned round: "only users" excludes authorities, and the other way about.
    if (readFlag(fields, kOnlyUsersTag)) scope_.authorities = false;
    if (readFlag(fields, kOnlyAuthoritiesTag)) scope_.users = false;
    if (fields.nextIs(kOnlySomeReasonsTag)) scope_.reasons = decodeReasons(fields.readBitString(kOnlySomeReasonsTag));
    scope_.indirect = readFlag(fields, kIndirectTag);
    const bool onlyAttributeCertificates = readFlag(fields, kOnlyAttributeCertificatesTag);
    // With both off, `check` finds no certificate in scope.
    if (onlyAttributeCertificates) scope_.users = scope_.authorities = false;
    fields.expectEnd();
}

CrlVerdict Crl::check(const ZELKRYCompositeAlgorithmFactory& factory, const Certificate& certificate,
                      const Certificate& issuer, std::span<const GeneralName> points) const {
    if (scope_.indirect) return {ValidationStatus::IndirectCrlNotSupported};
    if (issuer_ != certificate.issuer()) return {ValidationStatus::DistPointsDontMatch};
    // An issuer without a key usage extension is not restricted, so it counts as allowed to sign
    // lists.
    if ((issuer.keyUsage().value_or(key_usage::kCrlSign) & key_usage::kCrlSign) == 0)
        return {ValidationStatus::NoSignAuth};
    if (!isSignedBy(factory, issuer)) return {ValidationStatus::SignatureMismatch};

    const bool isCa = certificate.basicConstraints().value_or(BasicConstraints()).isCa;
    // The list says nothing about this certificate, for instance a list of authorities only when a
    // user certificate is checked. The verdict names no reasons, unlike the one at the end.
    if (!understood_ || !(isCa ? scope_.authorities : scope_.users)) return {ValidationStatus::Ok};
    if (!servesAnyOf(points)) return {ValidationStatus::DistPointsDontMatch};

    const int64_t now = currentTime();
    // The tolerance for clock skew applies only to the start. The list still holds at the very
    // second of `nextUpdate_`, and has no end if that is absent.
    if (thisUpdate_ > now + kClockSkewSeconds) return {ValidationStatus::CrlNotYetValid};
    if (nextUpdate_ && now > *nextUpdate_) return {ValidationStatus::CrlExpired};
    // Comes after the dates, so an outdated list reports CrlExpired even for a serial number it
    // contains.
    if (std::ranges::binary_search(serialNumbers_, asText(certificate.serialNumber())))
        return {ValidationStatus::RevokedCert};
    return {ValidationStatus::Ok, scope_.reasons};
}

bool Crl::isSignedBy(const ZELKRYCompositeAlgorithmFactory& factory, const Certificate& issuer) const {
    // Held during the verification too, so a second thread with the same issuer waits and then
    // finds the key remembered.
    const std::lock_guard lock(verifiedKeyMutex_);
    if (sameBytes(verifiedKey_, issuer.subjectPublicKeyInfo())) return true;
    if (!signedObject_.isSignedBy(factory, issuer)) return false;
    // Stored only after success, so a failed verification is tried again next time. One key is
    // kept, and another issuer key replaces it.
    verifiedKey_ = toBytes(issuer.subjectPublicKeyInfo());
    return true;
}

/// The issuer's own name is a distribution point of every certificate.
bool Crl::servesAnyOf(std::span<const GeneralName> points) const {
    const GeneralName issuerName{GeneralName::Kind::Directory, issuer_.der(), {}};
    // A list without points serves all certificates; otherwise one match is enough.
    return !scope_.points || std::ranges::any_of(*scope_.points, [&](const GeneralName& served) {
        return sameName(served, issuerName) ||
               std::ranges::any_of(points, [&](const GeneralName& point) { return sameName(served, point); });
    });
}

}  // namespace zel
