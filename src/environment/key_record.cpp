/*
 * Works out once per key what handshakes need, and keeps the outcome for later questions.
 * `init_dataStore` fills the fields in order and stores a failure instead of throwing it, so
 * callers must ask for the status. `usability` reports that status first and the dates second;
 * dates are compared with the clock on each call, because a certificate can expire after loading.
 * The temporary RSA key pair is separate and complete once constructed.
 */
#include "environment/key_record.h"

#include "common/constant_time.h"
#include "common/exception.h"
#include "common/trace.h"
#include "environment/chain_entries.h"
#include "environment/chain_validation.h"
#include "platform/base/clock.h"
#include "platform/crypto/digest.h"

namespace zel {

ZELKeyRecord::ZELKeyRecord(const ZELKeyCertItem& item, std::string label, ZELPasswordEncryptor password)
    : label_(std::move(label)),
      certificate_(item.certificate),
      privateKey_(item.privateKey),
      password_(std::move(password)) {}

void ZELKeyRecord::init_dataStore(const ZELVALManager& chainBuilder, const ZELKRYCompositeAlgorithmFactory& factory) {
    ZEL_TRACE_FUNCTION("ZELKeyRecord::init_dataStore");
    // Fields filled before a failure keep their values: when the chain cannot be built, the
    // subject, digest and key size are still there.
    loadStatus_ = catchToResult([&] {
        subjectDN_ = certificate_->subject().toString();
        certificateDigest_ = toBytes(digestData(factory, HashAlgorithm::Sha256, certificate_->der()).view());
        keySize_ = certificate_->keyBits();
        buildCertChain(chainBuilder, factory);
        checkKeyPair();
    });
}

void ZELKeyRecord::buildCertChain(const ZELVALManager& chainBuilder, const ZELKRYCompositeAlgorithmFactory& factory) {
    ZEL_TRACE_FUNCTION("ZELKeyRecord::buildCertChain");
    approveSSLStepUp(*certificate_);  // A client that asks this of a malformed certificate would refuse it.
    // Needs the `subjectDN_` set by `init_dataStore`. Added before the path is built, so the key's
    // own name is present even if that fails.
    chainNames_.push_back(subjectDN_);
    if (const Result described = cms_getNewCertData(certificate_->der(), certificateInfo_, factory, label_);
        described.failed()) {
        throw described.code();  // Applications know this failure as ZEL_ERROR_UNEXPECTED_INT_EXCEPTION.
    }

    const CertificationPath path = chainBuilder.buildChain(certificate_);
    if (path.status != ValidationStatus::Ok) {
        const std::string text = concat("Failed to build cert chain, err = ", path.status, '.');
        ZEL_TRACE_ERROR(text);
        throw ZELException(static_cast<int>(path.status), text);
    }
    // The path arrives with the root first. Reversing it puts the key's own certificate at index
    // 0, which is why the loop over names starts at 1.
    chain_.assign(path.certificates.rbegin(), path.certificates.rend());
    for (const CertificatePtr& certificate : chain_) appendChainEntry(chainEntries_, certificate->der());
    for (size_t i = 1; i < chain_.size(); ++i) chainNames_.push_back(chain_[i]->subject().toString());
}

/// A key that cannot be asked, as some on tokens cannot, is taken to match.
void ZELKeyRecord::checkKeyPair() const {
    try {
        if (privateKey_->matches(GetPublicKey())) return;
    } catch (const ZELException& exception) {
        cms_traceException(exception);
        return;
    }
    // Thrown outside the `try`, whose handler would otherwise take a real mismatch for a key that
    // cannot be asked.
    throw ZELException(static_cast<int>(ValidationStatus::SignatureMismatch), "checkKeyPair");
}

bool ZELKeyRecord::getIsMyCertValid() const {
    // The time is read once, so that all certificates are judged at the same moment. Both ends of
    // the validity count as valid.
    const auto isCurrent = [now = currentTime()](const CertificatePtr& certificate) {
        return certificate->notBefore() <= now && now <= certificate->notAfter();
    };
    if (!isCurrent(certificate_)) {
        ZEL_TRACE_ERROR("certificate expired.");
        return false;
    }
    // An empty chain passes here, leaving the certificate's own dates to decide.
    if (!std::ranges::all_of(chain_, isCurrent)) {
        ZEL_TRACE_ERROR("CA certificate expired.");
        return false;
    }
    return true;
}

Result ZELKeyRecord::usability() const {
    ZEL_TRY(loadStatus_);
    return getIsMyCertValid() ? Result() : Error::CoreBadDate;
}

bool ZELKeyRecord::getIsPasswordValid(std::string_view password) const {
    return zelsslConstTimeCompare(password_.getPassword(), asBytes(password));
}

ZELRSATempKeyPair::ZELRSATempKeyPair(const ZELKRYCompositeAlgorithmFactory& factory, unsigned bits) {
    const KeyPair pair = generateRsaKeyPair(factory, bits);
    const RsaPublicNumbers numbers = pair.publicKey->rsaNumbers();
    // The modulus must come before the exponent, each behind its 2-byte length.
    for (const ByteView number : {ByteView(numbers.modulus), ByteView(numbers.exponent)}) {
        appendWithLength(publicParameters, number, sizeof(uint16_t));
    }
    privateKey = pair.privateKey;
}

}  // namespace zel
