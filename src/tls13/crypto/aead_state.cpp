#include "tls13/crypto/aead_state.h"

#include "common/constant_time.h"
#include "common/exception.h"
#include "record/record_header.h"
#include "tls13/crypto/hkdf.h"
#include "wire/tls13/record.h"

namespace zel {
namespace {

/// From this length on, content is sealed on its way into its record, and opened on its way out where its type does
/// not fit with it, rather than copied; for shorter content a second cipher call costs more than the copy.
constexpr size_t kLeastJoinedContent = 1024;

/// A plaintext in two parts, of which the second holds one byte at most, so that the content lies in the first.
struct OpenedParts {
    ByteView head;
    ByteView tail;

    size_t size() const { return head.size() + tail.size(); }
    uint8_t operator[](size_t i) const { return i < head.size() ? head[i] : tail[i - head.size()]; }
};

// A plaintext of nothing but zeros gives the content type 0, which no caller accepts.
tls13Plaintext removePadding(OpenedParts plaintext) {
    for (size_t i = plaintext.size(); i-- > 0;) {
        if (plaintext[i] != 0) return {ContentType{plaintext[i]}, plaintext.head.first(i)};
    }
    return {};
}

tls13Plaintext removePaddingInConstantTime(OpenedParts plaintext) {
    size_t type = 0;
    size_t length = 0;
    for (size_t i = 0; i < plaintext.size(); ++i) {
        const uint8_t byte = plaintext[i];
        const Mask isPadding = maskIfZero(byte);
        type = selectByMask(isPadding, type, byte);
        length = selectByMask(isPadding, length, i);
    }
    return {static_cast<ContentType>(type), plaintext.head.first(length)};
}

std::array<uint8_t, kRecordHeaderLength> additionalData(ContentType type, size_t length) {
    std::array<uint8_t, kRecordHeaderLength> header;
    RecordHeader{type, zelsslTLS13::kLegacyVersion, length}.write(header);
    return header;
}

}  // namespace

void tls13KRY::advanceKeys(KeyPhase phase, const tls13CipherSuite& suite, const DigestValue& trafficSecret,
                           tls13CryptoHKDFInstance& expander) {
    if (phase <= phase_ || expander.hash() != suite.hash) throw ZELSSLException(Error::Internal, "");
    suite_ = &suite;
    install(trafficSecret, expander);
    phase_ = phase;
}

void tls13KRY::keyUpdate() {
    if (phase_ != KeyPhase::Application) throw ZELSSLException(Error::InvalidState, "no master secrets");
    tls13CryptoHKDFInstance hkdf(factory_, suite_->hash, secret_);
    install(hkdf.expandLabel("traffic upd"), hkdf);
}

void tls13KRY::install(const DigestValue& trafficSecret, tls13CryptoHKDFInstance& expander) {
    expander.replaceSecret(trafficSecret);
    const DigestValue key = expander.expandLabel("key", {}, suite_->keyLength);
    // A later phase keeps the context: re-keying it allocates nothing.
    if (aead_ && aead_->takesKeyOf(suite_->aead, key.size())) {
        aead_->setKey(key);
    } else {
        aead_ = Aead(factory_, suite_->aead, direction_, key);
    }
    copyBytes(expander.expandLabel("iv", {}, iv_.size()), iv_.begin());
    secret_ = trafficSecret;
    sequence_ = 0;
}

tls13KRY::Nonce tls13KRY::nextNonce() const {
    if (sequence_ == limits().exhaustionLimit) throw ZELSSLException(Error::ByteCountExhausted, "Cipher exhaustion");
    return Aead::recordNonce(iv_.data(), sequence_);
}

void tls13KRY::Encrypt(ContentType type, ByteView content, MutableByteView record) {
    const Nonce nonce = nextNonce();
    const MutableByteView fragment = record.subspan(kRecordHeaderLength);
    const auto header = additionalData(ContentType::ApplicationData, fragment.size());
    std::copy(header.begin(), header.end(), record.begin());

    const MutableByteView plaintext = fragment.first(fragment.size() - tagLength());
    // A long content is sealed on its way into the record, behind which its type and padding wait; for a short one a
    // second cipher call costs more than the copy.
    const bool joins = content.size() >= kLeastJoinedContent;
    const auto contentEnd = plaintext.begin() + content.size();
    if (!joins) std::copy(content.begin(), content.end(), plaintext.begin());
    *contentEnd = toWire(type);
    std::fill(contentEnd + 1, plaintext.end(), 0);

    // The caller checks the phase, so that the data path takes no branch of its own for this.
    // NOLINTBEGIN(bugprone-unchecked-optional-access)
    if (joins) {
        aead_->sealJoined(nonce, header, content, plaintext.size() - content.size(), plaintext.data());
    } else {
        aead_->seal(nonce, header, plaintext, plaintext.data());
    }
    // NOLINTEND(bugprone-unchecked-optional-access)
    ++sequence_;
}

bool tls13KRY::Decrypt(ContentType outerType, MutableByteView fragment, size_t constantTimeLimit,
                       tls13Plaintext& plaintext, MutableByteView destination) {
    if (!aead_) return false;
    const auto header = additionalData(outerType, fragment.size());
    const size_t length = fragment.size() - std::min(fragment.size(), tagLength());
    OpenedParts opened{fragment.first(length), {}};
    // The content of a record without padding fits even where its type does not, which then stays behind.
    const bool fits = destination.size() >= length ||
                      (destination.size() + sizeof(ContentType) == length && destination.size() >= kLeastJoinedContent);
    if (!destination.empty() && fits) {
        const MutableByteView head = destination.first(std::min(length, destination.size()));
        if (!aead_->openSplit(nextNonce(), header, fragment, head)) return false;
        opened = {head, fragment.subspan(head.size(), length - head.size())};
    } else if (!aead_->open(nextNonce(), header, fragment, fragment.data())) {
        return false;
    }
    ++sequence_;
    const bool hidePadding = constantTimeLimit != 0 && opened.size() <= constantTimeLimit + 1;
    plaintext = hidePadding ? removePaddingInConstantTime(opened) : removePadding(opened);
    return true;
}

}  // namespace zel
