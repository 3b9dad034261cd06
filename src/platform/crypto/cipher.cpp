#include "platform/crypto/cipher.h"

#include <openssl/core_names.h>

#include <algorithm>
#include <array>

#include "platform/crypto/accelerator.h"
#include "platform/crypto/libcrypto.h"

namespace zel {
namespace {

constexpr size_t kAesBlockSize = 16;
constexpr size_t kDesKeySize = 8;

CipherContext newContext(const CipherFunctions& functions) {
    return CipherContext(require(functions.create(functions.provider), functions.name), {&functions});
}

const CipherFunctions& functionsOf(const CipherContext& context) {
    return *context.get_deleter().functions;
}

bool hasDistinctParts(ByteView tripleDesKey) {
    const auto differ = [tripleDesKey](size_t first, size_t second) {
        unsigned difference = 0;
        for (size_t i = 0; i < kDesKeySize; ++i) {
            difference |= tripleDesKey[first * kDesKeySize + i] ^ tripleDesKey[second * kDesKeySize + i];
        }
        return difference >> 1 != 0;  // The lowest bit of each byte is parity.
    };
    return differ(0, 1) && differ(1, 2) && differ(0, 2);
}

// Whole records of TLS 1.2 under AES-GCM: an explicit nonce, the data, the tag, and additional data of 13 bytes.
constexpr size_t kRecordNonceSize = 8;
constexpr size_t kRecordTagSize = 16;
constexpr size_t kRecordAdditionalDataSize = 13;
/// The size that has libcrypto's "fixed part of the nonce" take the whole nonce.
constexpr size_t kWholeNonce = static_cast<size_t>(-1);

OSSL_PARAM wholeNonceParameter(ByteView nonce) {
    return OSSL_PARAM_octet_string(OSSL_CIPHER_PARAM_AEAD_TLS1_IV_FIXED, const_cast<uint8_t*>(nonce.data()),
                                   kWholeNonce);
}

std::array<OSSL_PARAM, 2> tagParameter(const uint8_t* tag, size_t size) {
    return {{OSSL_PARAM_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, const_cast<uint8_t*>(tag), size), OSSL_PARAM_END}};
}

/// How a provider's AES-GCM takes whole records, in one direction. That is the same for each of its contexts, so a
/// thread asks the first one it makes, and its later ones go without those calls and the error queue's mark.
struct RecordWay {
    const CipherFunctions* functions;
    CipherDirection direction;
    bool takesRecords;
    /// Whether a whole record's parameters are set without a start.
    bool setsParameters;
};

RecordWay askRecordWay(const CipherFunctions& functions, CipherDirection direction, void* context) {
    const uint8_t zeros[Aead::kNonceSize] = {};
    const OSSL_PARAM nonce[] = {wholeNonceParameter(zeros), OSSL_PARAM_END};
    const ErrorQueueScope errors;
    const bool takesRecords = functions.init(direction)(context, nullptr, 0, nullptr, 0, nonce) == 1;
    // Setting a record's parameters costs less than a start that sets them, where the provider takes them so.
    const bool setsParameters = takesRecords && functions.setParameters && functions.setParameters(context, nonce) == 1;
    return {&functions, direction, takesRecords, setsParameters};
}

/// Asks `context` only where this thread has not yet learnt the answer. The functions of a library are never freed.
RecordWay recordWayOf(const CipherFunctions& functions, CipherDirection direction, void* context) {
    // Room for both directions of two key sizes in each of two libraries.
    thread_local std::array<RecordWay, 8> learnt{};
    const auto slot = std::ranges::find_if(learnt, [&](const RecordWay& way) {
        return !way.functions || (way.functions == &functions && way.direction == direction);
    });
    if (slot != learnt.end() && slot->functions) return *slot;
    const RecordWay way = askRecordWay(functions, direction, context);
    if (slot != learnt.end()) *slot = way;
    return way;
}

}  // namespace

void CipherContextDeleter::operator()(void* context) const {
    functions->destroy(context);
}

Cipher::Cipher(const ZELKRYCompositeAlgorithmFactory& factory, CipherAlgorithm algorithm, CipherDirection direction,
               ByteView key, ByteView iv)
    : context_(newContext(accelerated(factory, algorithm, factory.library().cipher(algorithm, key.size())))),
      direction_(direction) {
    if (algorithm == CipherAlgorithm::TripleDesCbc && factory.tdeaKeyCheck()) {
        require(hasDistinctParts(key), "the triple-DES key check");
    }
    require(functionsOf(context_).init(direction)(context_.get(), key.data(), key.size(), nullptr, 0, nullptr),
            "keying a cipher");
    constexpr uint8_t kZeros[kAesBlockSize] = {};
    if (blockSize() > 1) setIv(iv.empty() ? ByteView(kZeros, blockSize()) : iv);
}

size_t Cipher::blockSize() const {
    return functionsOf(context_).blockSize;
}

void Cipher::setIv(ByteView iv) {
    require(iv.size() == blockSize() &&
                functionsOf(context_).init(direction_)(context_.get(), nullptr, 0, iv.data(), iv.size(), nullptr),
            "setting an IV");
}

void Cipher::process(ByteView input, uint8_t* output) {
    if (input.empty()) return;
    size_t written = 0;
    require(input.size() % blockSize() == 0 && functionsOf(context_).process(context_.get(), output, &written,
                                                                             input.size(), input.data(), input.size()),
            "running a cipher");
}

Aead::Aead(const ZELKRYCompositeAlgorithmFactory& factory, AeadAlgorithm algorithm, CipherDirection direction,
           ByteView key)
    : context_(newContext(accelerated(factory, algorithm, factory.library().cipher(algorithm, key.size())))),
      algorithm_(algorithm),
      direction_(direction),
      keySize_(static_cast<uint8_t>(key.size())),
      inSoftware_(&functionsOf(context_) == &factory.library().cipher(algorithm, key.size())),
      takesWholeMessages_(isCcm() || !inSoftware_) {
    applyKey(key);
}

void Aead::setKey(ByteView key) {
    require(takesKeyOf(algorithm_, key.size()), "the check of a new key");
    applyKey(key);
}

void Aead::applyKey(ByteView key) {
    hasRecordNonce_ = false;
    auto* const init = functionsOf(context_).init(direction_);
    if (isCcm()) {  // Its lengths are fixed when the key is set.
        size_t nonceSize = kNonceSize;
        const OSSL_PARAM lengths[] = {OSSL_PARAM_size_t(OSSL_CIPHER_PARAM_AEAD_IVLEN, &nonceSize),
                                      tagParameter(nullptr, tagSize()).front(), OSSL_PARAM_END};
        require(init(context_.get(), nullptr, 0, nullptr, 0, lengths), "keying a cipher");
    }
    require(init(context_.get(), key.data(), key.size(), nullptr, 0, nullptr), "keying a cipher");
}

bool Aead::transform(ByteView additionalData, ByteView input, uint8_t* output, MutableByteView inPlaceTail) {
    const CipherFunctions& functions = functionsOf(context_);
    size_t written = 0;
    const auto update = [&](uint8_t* out, const uint8_t* in, size_t size) {
        return functions.update(context_.get(), out, &written, size, in, size) == 1;
    };
    // CCM takes a null pointer for a request of another kind, and would then skip the tag of an empty message.
    uint8_t nothing = 0;
    if (input.empty()) {
        input = ByteView(&nothing, 0);
        output = &nothing;
    }
    if (isCcm() && !update(nullptr, nullptr, input.size())) return false;
    if (!additionalData.empty() && !update(nullptr, additionalData.data(), additionalData.size())) return false;
    return update(output, input.data(), input.size()) &&
           (inPlaceTail.empty() || update(inPlaceTail.data(), inPlaceTail.data(), inPlaceTail.size())) &&
           functions.finish(context_.get(), &nothing, &written, 0) == 1;
}

inline bool Aead::startMessage(ByteView nonce, const uint8_t* expectedTag) {
    hasRecordNonce_ = false;
    const CipherFunctions& functions = functionsOf(context_);
    if (nonce.size() != kNonceSize) return false;
    if (!expectedTag)
        return functions.initEncrypt(context_.get(), nullptr, 0, nonce.data(), nonce.size(), nullptr) == 1;
    const auto tag = tagParameter(expectedTag, tagSize());
    return functions.initDecrypt(context_.get(), nullptr, 0, nonce.data(), nonce.size(), tag.data()) == 1;
}

void Aead::seal(ByteView nonce, ByteView additionalData, ByteView plaintext, uint8_t* output) {
    auto tag = tagParameter(output + plaintext.size(), tagSize());
    require(startMessage(nonce, nullptr) && transform(additionalData, plaintext, output) &&
                functionsOf(context_).getParameters(context_.get(), tag.data()),
            "sealing");
}

void Aead::sealJoined(ByteView nonce, ByteView additionalData, ByteView head, size_t tailLength, uint8_t* output) {
    const size_t length = head.size() + tailLength;
    if (takesWholeMessages_) {
        std::copy(head.begin(), head.end(), output);
        return seal(nonce, additionalData, {output, length}, output);
    }
    auto tag = tagParameter(output + length, tagSize());
    require(startMessage(nonce, nullptr) &&
                transform(additionalData, head, output, {output + head.size(), tailLength}) &&
                functionsOf(context_).getParameters(context_.get(), tag.data()),
            "sealing");
}

/// Sets the nonce and the tag to expect. False if `sealed` is shorter than a tag.
bool Aead::startOpening(ByteView nonce, ByteView sealed) {
    if (sealed.size() < tagSize()) return false;
    require(startMessage(nonce, sealed.data() + sealed.size() - tagSize()), "opening");
    return true;
}

bool Aead::open(ByteView nonce, ByteView additionalData, ByteView sealed, uint8_t* output) {
    if (!startOpening(nonce, sealed)) return false;
    const ByteView ciphertext = sealed.first(sealed.size() - tagSize());
    // Only CCM reports a wrong tag on the error queue.
    std::optional<ErrorQueueScope> errors;
    if (isCcm()) errors.emplace();
    if (transform(additionalData, ciphertext, output)) return true;
    wipe({output, ciphertext.size()});
    return false;
}

bool Aead::openSplit(ByteView nonce, ByteView additionalData, MutableByteView sealed, MutableByteView head) {
    if (takesWholeMessages_) {
        if (!open(nonce, additionalData, sealed, sealed.data())) return false;
        std::copy_n(sealed.begin(), head.size(), head.begin());
        wipe(sealed.first(head.size()));
        return true;
    }
    if (!startOpening(nonce, sealed)) return false;
    const MutableByteView ciphertext = sealed.first(sealed.size() - tagSize());
    const MutableByteView rest = ciphertext.subspan(head.size());
    if (transform(additionalData, ciphertext.first(head.size()), head.data(), rest)) return true;
    wipe(head);
    wipe(rest);
    return false;
}

bool Aead::takeRecords() {
    if (algorithm_ != AeadAlgorithm::AesGcm || !inSoftware_) return false;
    // The first record gives the whole nonce, so no context needs one before it.
    const RecordWay way = recordWayOf(functionsOf(context_), direction_, context_.get());
    takesRecords_ = way.takesRecords;
    setsRecordParameters_ = way.setsParameters;
    return takesRecords_;
}

bool Aead::processRecord(ByteView nonce, const RecordFields& fields, MutableByteView record) {
    // libcrypto takes the length in the additional data for that of the record's body, less the tag when sealing.
    const size_t length = record.size() - (direction_ == CipherDirection::Encrypt ? kRecordTagSize : 0);
    require(takesRecords_ && nonce.size() == kNonceSize && record.size() >= kRecordNonceSize + kRecordTagSize &&
                length <= 0xFFFF,
            "the check of a record");
    // Written in words and never read back here, so that nothing waits for these stores to retire.
    std::array<uint8_t, kRecordAdditionalDataSize> header;
    storeBigEndian(header.data(), fields.sequence);
    header[sizeof fields.sequence] = fields.type;
    storeBigEndian(header.data() + sizeof fields.sequence + 1, static_cast<uint32_t>(fields.version << 16 | length));
    static_assert(sizeof fields.sequence + 1 + sizeof(uint32_t) == kRecordAdditionalDataSize);
    // Filled in one by one: an array made as one aggregate is first cleared whole, a slow string instruction.
    OSSL_PARAM parameters[3];
    parameters[0] = OSSL_PARAM_octet_string(OSSL_CIPHER_PARAM_AEAD_TLS1_AAD, header.data(), header.size());
    // From the nonce it was given, the context counts on by itself.
    parameters[1] = hasRecordNonce_ ? OSSL_PARAM(OSSL_PARAM_END) : wholeNonceParameter(nonce);
    parameters[2] = OSSL_PARAM_END;
    const CipherFunctions& functions = functionsOf(context_);
    const bool parametersSet =
        setsRecordParameters_ ? functions.setParameters(context_.get(), parameters) == 1
                              : functions.init(direction_)(context_.get(), nullptr, 0, nullptr, 0, parameters) == 1;
    size_t written = 0;
    hasRecordNonce_ = parametersSet && functions.process(context_.get(), record.data(), &written, record.size(),
                                                         record.data(), record.size()) == 1;
    return hasRecordNonce_;
}

void Aead::sealRecord(ByteView nonce, const RecordFields& fields, MutableByteView record) {
    require(processRecord(nonce, fields, record), "sealing");
    if (std::equal(nonce.end() - kRecordNonceSize, nonce.end(), record.begin())) return;
    hasRecordNonce_ = false;
    throwCryptoFailure("the nonce of a record");
}

bool Aead::openRecord(ByteView nonce, const RecordFields& fields, MutableByteView record) {
    if (processRecord(nonce, fields, record)) return true;
    wipe(record.subspan(kRecordNonceSize, record.size() - kRecordNonceSize - kRecordTagSize));
    return false;
}

Bytes encryptAesCbc(const ZELKRYCompositeAlgorithmFactory& factory, ByteView key, ByteView iv, ByteView plaintext) {
    Cipher cipher(factory, CipherAlgorithm::AesCbc, CipherDirection::Encrypt, key, iv);
    const size_t padding = kAesBlockSize - plaintext.size() % kAesBlockSize;
    Bytes data(plaintext.size() + padding, static_cast<uint8_t>(padding));
    copyBytes(plaintext, data.begin());
    cipher.process(data);
    return data;
}

std::optional<SecretBytes> decryptAesCbc(const ZELKRYCompositeAlgorithmFactory& factory, ByteView key, ByteView iv,
                                         ByteView ciphertext) {
    if (ciphertext.empty() || ciphertext.size() % kAesBlockSize != 0) return std::nullopt;
    SecretBytes data(ciphertext.size());
    Cipher(factory, CipherAlgorithm::AesCbc, CipherDirection::Decrypt, key, iv).process(ciphertext, data.data());
    const uint8_t padding = data.back();
    if (padding == 0 || padding > kAesBlockSize || std::count(data.end() - padding, data.end(), padding) != padding) {
        return std::nullopt;
    }
    data.resize(data.size() - padding);
    return data;
}

}  // namespace zel
