/*
 * Decodes an OCSP response and decides what it proves about one certificate. ZELASNOcspResponse
 * takes off the outer envelope and lets only a successful response of the basic type through;
 * BasicResponse then splits the inner DER, and ResponseCheck judges it. The responder and its
 * signature are checked before the extensions, the nonce and the single responses, so no statement
 * about a certificate counts until its signer is accepted. Malformed DER throws on the way and
 * becomes an empty optional or OcspUnknownResponse at the two public methods.
 */
#include "platform/base/clock.h"
#include "platform/base/exception.h"
#include "platform/crypto/digest.h"
#include "platform/revocation/ocsp.h"
#include "platform/revocation/signed_object.h"
#include "platform/x509/fields.h"

namespace zel {
namespace {

using der::explicitTag;

constexpr int64_t kSuccessful = 0;
constexpr std::string_view kBasicResponseId = "1.3.6.1.5.5.7.48.1.1";
constexpr std::string_view kOcspSigningId = "1.3.6.1.5.5.7.3.9";

/// The only version of ResponseData: v1, which is 0.
constexpr int64_t kResponseV1 = 0;

// The context tags of OCSPResponse, BasicOCSPResponse, ResponseData and SingleResponse (RFC 6960).
constexpr der::Tag kResponseBytesTag = explicitTag(0);
constexpr der::Tag kCertificatesTag = explicitTag(0);
constexpr der::Tag kVersionTag = explicitTag(0);
constexpr der::Tag kResponderByName = explicitTag(1);
constexpr der::Tag kResponderByKey = explicitTag(2);
constexpr der::Tag kResponseExtensionsTag = explicitTag(1);
// Good and unknown are tagged NULLs and so primitive, while revoked contains fields and needs the
// constructed form of the tag.
constexpr der::Tag kGood = der::implicitTag(0);
constexpr der::Tag kRevoked = explicitTag(1);
constexpr der::Tag kUnknown = der::implicitTag(2);
constexpr der::Tag kNextUpdateTag = explicitTag(0);
constexpr der::Tag kSingleExtensionsTag = explicitTag(1);

/// Bounds the signature checks that one response can ask for.
constexpr size_t kMaxResponderCertificates = 8;
/// A response without a nextUpdate must not stay good for ever.
constexpr int64_t kMaxAgeSeconds = 24 * 60 * 60;

struct SingleResponse {
    ByteView certId;
    der::Tag status;
    int64_t thisUpdate;
    std::optional<int64_t> nextUpdate;
    Extensions extensions;
};

SingleResponse readSingleResponse(der::Reader fields) {
    // A braced list is evaluated from left to right, so these reads follow the order of the
    // fields. Only the tag of the status is kept; the time and reason of a revocation are dropped.
    SingleResponse single{fields.read(der::kSequence).content, fields.read().tag, fields.readTime(), {}, {}};
    if (fields.nextIs(kNextUpdateTag)) single.nextUpdate = fields.enter(kNextUpdateTag).readTime();
    single.extensions = readExtensions(fields, kSingleExtensionsTag);
    fields.expectEnd();
    return single;
}

// Holds views into the DER given to the constructor, which must outlive it. The version keeps its
// default when the field is absent, as DER leaves out default values.
struct BasicResponse {
    explicit BasicResponse(ByteView der);

    SignedObject signedObject;
    std::vector<ByteView> certificates;
    int64_t version = kResponseV1;
    der::Element responderId;
    ByteView responses;
    Extensions extensions;
};

BasicResponse::BasicResponse(ByteView der) {
    der::Reader outer = der::Reader::open(der);
    signedObject = SignedObject::read(outer);
    if (const auto field = outer.readOptional(kCertificatesTag)) {
        der::Reader list = der::Reader::open(field->content);
        // Certificates after the eighth are ignored without an error, so a responder certificate
        // in ninth place is not found.
        while (!list.atEnd() && certificates.size() < kMaxResponderCertificates) {
            certificates.push_back(list.read().encoding);
        }
    }
    outer.expectEnd();

    // The signed part keeps its own tag and length, because the signature covers them too, and so
    // it has to be opened before its fields can be read.
    der::Reader fields = der::Reader::open(signedObject.signedPart);
    if (fields.nextIs(kVersionTag)) version = fields.enter(kVersionTag).readInteger();
    responderId = fields.read();
    // The value is skipped, since freshness is judged by thisUpdate and nextUpdate alone.
    fields.read(der::kGeneralizedTime);  // producedAt, which may have fractions of a second.
    responses = fields.read(der::kSequence).content;
    extensions = readExtensions(fields, kResponseExtensionsTag);
    fields.expectEnd();
}

/// The checks of RFC 6960, section 3.2.
class ResponseCheck {
public:
    ResponseCheck(const ZELKRYCompositeAlgorithmFactory& factory, const OcspQuestion& question, ByteView der)
        : factory_(factory), question_(question), response_(der) {}

    OcspVerdict run() const {
        if (response_.version != kResponseV1) return {ValidationStatus::OcspUnknownVersion};
        if (const ValidationStatus status = checkResponder(); status != ValidationStatus::Ok) return {status};
        // The nonce is the only response extension handled here; any other that is marked critical
        // makes the response unusable.
        if (hasUnknownCritical(response_.extensions, {kOcspNonceId})) return {ValidationStatus::OcspUnknownResponse};
        if (const ValidationStatus status = checkNonce(); status != ValidationStatus::Ok) return {status};

        std::optional<SingleResponse> answer;
        for (der::Reader list(response_.responses); !list.atEnd();) {
            SingleResponse single = readSingleResponse(list.enter());
            // The first entry about the certificate counts, unless a later one says revoked. Good,
            // revoked, good gives revoked; unknown, good stays unknown. The CertID is hashed and
            // compared only when the entry could still change the answer.
            if ((!answer || single.status == kRevoked) && namesCertificate(single.certId)) answer = std::move(single);
        }
        return answer ? judge(*answer) : OcspVerdict{ValidationStatus::OcspUnknownResponse};
    }

private:
    ValidationStatus checkResponder() const {
        const auto signedBy = [this](const Certificate& signer) {
            return response_.signedObject.isSignedBy(factory_, signer);
        };
        // The issuer may answer for its own certificates without the extended key usage that
        // mayRespond asks of others. If its signature does not fit, the delegated responders still
        // get their turn.
        if (isResponder(question_.issuer) && signedBy(question_.issuer)) return ValidationStatus::Ok;

        // This stays the result when no candidate matches the responder ID. Once a matching
        // candidate lacks permission, OcspBadKeyUsageExtension replaces it, and a later bad
        // signature does not change it back.
        ValidationStatus status = ValidationStatus::SignatureMismatch;
        for (const CertificatePtr& candidate : responderCandidates()) {
            if (!isResponder(*candidate) || *candidate == question_.issuer) continue;
            if (!mayRespond(*candidate)) {
                status = ValidationStatus::OcspBadKeyUsageExtension;
            } else if (signedBy(*candidate)) {
                return ValidationStatus::Ok;
            }
        }
        return status;
    }

    // Locally trusted responders come first, but can be looked up only by name. A response that
    // identifies its responder by key hash must bring the certificate along.
    CertificateChain responderCandidates() const {
        CertificateChain candidates;
        if (question_.trustedResponders && response_.responderId.tag == kResponderByName) {
            candidates = question_.trustedResponders->withSubject(DistinguishedName(response_.responderId.content));
        }
        for (const ByteView der : response_.certificates) candidates.push_back(Certificate::parse(factory_, der));
        return candidates;
    }

    // The key hash in a responder ID is SHA-1, whatever hash the CertIDs use.
    bool isResponder(const Certificate& certificate) const {
        const der::Element& id = response_.responderId;
        if (id.tag == kResponderByName) return DistinguishedName(id.content) == certificate.subject();
        return id.tag == kResponderByKey &&
               sameBytes(der::Reader(id.content).readOctets(),
                         digestData(factory_, HashAlgorithm::Sha1, certificate.subjectPublicKey()));
    }

    /// For a responder other than the issuer itself (RFC 6960, section 4.2.2.2).
    bool mayRespond(const Certificate& responder) const {
        constexpr unsigned kSigning = key_usage::kDigitalSignature | key_usage::kNonRepudiation;
        const auto purposes = responder.extendedKeyUsage();
        // The purpose must be listed explicitly: a certificate without extended key usages is
        // refused.
        if (!purposes || std::ranges::count(*purposes, kOcspSigningId) == 0) return false;
        // A missing key usage extension restricts nothing, so the default lets it pass; if there
        // is one, either of the two bits is enough.
        if ((responder.keyUsage().value_or(kSigning) & kSigning) == 0) return false;
        // The skew applies only to the start. With a notBefore of 1000, a clock at 700 is accepted
        // and one at 699 is not; after notAfter there is no grace.
        if (now_ + kClockSkewSeconds < responder.notBefore() || now_ > responder.notAfter()) return false;
        // A configured anchor may respond for any issuer. Others must have been issued directly by
        // the issuer in question, shown by both name and signature; a longer chain is not
        // followed.
        if (question_.trustedResponders && question_.trustedResponders->isAnchor(responder)) return true;
        return responder.issuer() == question_.issuer.subject() && responder.isSignedBy(question_.issuer);
    }

    ValidationStatus checkNonce() const {
        if (question_.requestExtensions.empty()) return ValidationStatus::Ok;
        // The extensions sent may be the peer's own list, which need not contain a nonce. Then
        // there is nothing to compare.
        const auto sent = findExtension(decodeExtensions(question_.requestExtensions), kOcspNonceId);
        if (!sent) return ValidationStatus::Ok;
        const auto received = findExtension(response_.extensions, kOcspNonceId);
        // Leaving the nonce out is tolerated unless it is required, but a different nonce is
        // refused in either case.
        if (!received) return question_.nonceRequired ? ValidationStatus::OcspMissingNonce : ValidationStatus::Ok;
        return sameBytes(*sent, *received) ? ValidationStatus::Ok : ValidationStatus::OcspBadNonce;
    }

    // The responder may use another hash than the SHA-1 of our request, so both digests are
    // computed anew with the one it names. Issuer name, issuer key and serial number must all
    // match, since a serial number is unique only within its issuer.
    bool namesCertificate(ByteView certId) const {
        der::Reader fields(certId);
        const auto hash = hashNamedBy(fields.read().encoding);
        const ByteView nameHash = fields.readOctets();
        const ByteView keyHash = fields.readOctets();
        // Both hashes had to be read first to reach the serial number; comparing it before
        // computing digests makes entries about other certificates cheap to pass over.
        if (!hash || !sameBytes(fields.readOctets(der::kInteger), question_.certificate.serialNumber())) return false;
        return sameBytes(nameHash, digestData(factory_, *hash, question_.certificate.issuer().der())) &&
               sameBytes(keyHash, digestData(factory_, *hash, question_.issuer.subjectPublicKey()));
    }

    OcspVerdict judge(const SingleResponse& answer) const {
        // Unknown gives the same status as a response that reports an error, and its times are not
        // looked at.
        if (answer.status == kUnknown) return {ValidationStatus::RevocationStatusUndetermined};
        const bool good = answer.status == kGood;
        if ((!good && answer.status != kRevoked) || hasUnknownCritical(answer.extensions, {})) {
            return {ValidationStatus::OcspUnknownResponse};
        }
        if (answer.thisUpdate > now_ + kClockSkewSeconds) return {ValidationStatus::OcspUnknownResponse};
        // Without nextUpdate the limit is 86400 seconds after thisUpdate: a thisUpdate of 1000000
        // is good up to 1086400 and old at 1086401. No skew is allowed here.
        if (now_ > answer.nextUpdate.value_or(answer.thisUpdate + kMaxAgeSeconds)) {
            return {good ? ValidationStatus::OcspOldButGood : ValidationStatus::OcspOldButRevoked};
        }
        // The second value is 0 when the responder gave no nextUpdate; the limit assumed above is
        // not passed on.
        return {good ? ValidationStatus::Ok : ValidationStatus::RevokedCert, answer.nextUpdate.value_or(0)};
    }

    const ZELKRYCompositeAlgorithmFactory& factory_;
    const OcspQuestion& question_;
    const BasicResponse response_;
    // Read once, so that all time checks of a run agree.
    const int64_t now_ = currentTime();
};

}  // namespace

std::optional<ZELASNOcspResponse> ZELASNOcspResponse::read(ByteView der) {
    try {
        ZELASNOcspResponse response;
        der::Reader fields = der::Reader::open(der);
        response.status_ = fields.readInteger(der::kEnumerated);
        // Error responses have a status and no bytes; the type then stays unset, and
        // validateNotRevoked stops at the status.
        if (const auto field = fields.readOptional(kResponseBytesTag)) {
            der::Reader bytes = der::Reader::open(field->content);
            response.type_ = bytes.readObjectId();
            response.response_ = bytes.readOctets();
            bytes.expectEnd();
        }
        fields.expectEnd();
        return response;
    } catch (const ZELException&) {
        return std::nullopt;
    }
}

OcspVerdict ZELASNOcspResponse::validateNotRevoked(const ZELKRYCompositeAlgorithmFactory& factory,
                                                   const OcspQuestion& question) const {
    // Such a status comes without a signature, so it proves nothing about the certificate either
    // way.
    if (status_ != kSuccessful) return {ValidationStatus::RevocationStatusUndetermined};
    if (type_ != kBasicResponseId) return {ValidationStatus::OcspUnknownResponse};
    // The constructor of ResponseCheck already parses the response, so it has to be inside the try
    // as well.
    try {
        return ResponseCheck(factory, question, response_).run();
    } catch (const ZELException&) {
        return {ValidationStatus::OcspUnknownResponse};
    }
}

}  // namespace zel
