/*
 * Runs digests, ciphers and ephemeral key agreement on a token through PKCS #11. TokenAlgorithm
 * fills two tables of callbacks: their create functions make a context that shares ownership of
 * the algorithm, and the other callbacks cast the opaque pointer back to that context. A context
 * keeps its state in memory and opens a session just for a whole token operation. Imported cipher
 * keys, key pairs and derived secrets are temporary token objects, so the code must close its
 * session before one of them is destroyed.
 */
#include "platform/pkcs11/token_algorithms.h"

#include "platform/asn1/der.h"
#include "platform/crypto/libcrypto.h"

namespace zel::pkcs11 {
namespace {

constexpr size_t kAesBlockSize = 16;
constexpr size_t kDesBlockSize = 8;
constexpr size_t kGcmTagSize = 16;

/// A key that lasts no longer than this object, or the session that made it. It must not be destroyed while its
/// thread holds a session.
class TemporaryObject {
public:
    explicit TemporaryObject(Slot& slot) : slot_(slot) {}
    TemporaryObject(const TemporaryObject&) = delete;
    TemporaryObject& operator=(const TemporaryObject&) = delete;
    ~TemporaryObject() {
        // Opening a session can throw, and an exception that left a destructor would end the
        // program.
        try {
            if (handle != CK_INVALID_HANDLE) Session(slot_).attempt(&Api::C_DestroyObject, handle);
        } catch (const std::exception&) {  // Ignored: the token is gone, and the object with it.
        }
    }

    CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;

private:
    Slot& slot_;
};

/// Collects the message and hashes it in one go: a running digest would tie up a session, and few tokens can copy one.
struct DigestContext {
    std::shared_ptr<const TokenAlgorithm> algorithm;
    SecretBytes message = {};

    static DigestContext& of(void* context) { return *static_cast<DigestContext*>(context); }

    static int finish(void* context, uint8_t* out, size_t* written, size_t room) {
        const auto& [algorithm, message] = of(context);
        CK_MECHANISM mechanism{algorithm->mechanism, nullptr, 0};
        // Both calls below need this one session, since PKCS #11 ties a started operation to the
        // session that started it.
        Session session(*algorithm->slot);
        session.run("C_DigestInit", &Api::C_DigestInit, &mechanism);
        *written = room;
        // C_Digest reads `written` as the room in `out` and then stores the real length there, so
        // it must be set first. With a room of 32, only a 32-byte digest counts as success.
        session.run("C_Digest", &Api::C_Digest, input(message), message.size(), out, written);
        return *written == room;
    }
};

/// Holds no session between calls: each is a whole operation, and the CBC chaining is carried on here.
class CipherContext {
public:
    explicit CipherContext(std::shared_ptr<const TokenAlgorithm> algorithm)
        : algorithm_(std::move(algorithm)), key_(*algorithm_->slot) {}

    static CipherContext& of(void* context) { return *static_cast<CipherContext*>(context); }

    /// The only parameter is the tag of a GCM message that is to be opened.
    template <bool Encrypts>
    static int init(void* context, const uint8_t* key, size_t keySize, const uint8_t* iv, size_t ivSize,
                    const OSSL_PARAM* tag) {
        CipherContext& self = of(context);
        // Set before the key is imported, because importKey grants the key the right to this
        // direction alone.
        self.encrypts_ = Encrypts;
        // libcrypto may deliver the key and the IV in separate calls, so a null pointer leaves the
        // earlier value in place.
        if (key) self.importKey({key, keySize});
        if (iv) self.iv_.assign(iv, iv + ivSize);
        if (tag) std::copy_n(static_cast<const uint8_t*>(tag->data), kGcmTagSize, self.tag_);
        // Additional data belongs to one message, so each start drops what the last one collected.
        self.additionalData_.clear();
        return true;
    }

    // Takes whole blocks and at least one, since no padding is added and the last ciphertext block
    // is needed afterwards.
    static int processCbc(void* context, uint8_t* out, size_t*, size_t, const uint8_t* in, size_t size) {
        CipherContext& self = of(context);
        // `out` may be the same memory as `in`. Decrypting in place would overwrite the
        // ciphertext, whose last block is still to be read, so a copy is kept.
        self.buffer_.assign(in, in + size);
        check(self.transform({self.algorithm_->mechanism, self.iv_.data(), self.iv_.size()}, out, size),
              "a CBC cipher");
        const uint8_t* const ciphertext = self.encrypts_ ? out : self.buffer_.data();
        // The last ciphertext block becomes the IV of the next call, which makes separate calls
        // equal to one long CBC run. After 48 bytes of AES, bytes 32 to 47 are carried over.
        std::copy_n(ciphertext + size - self.iv_.size(), self.iv_.size(), self.iv_.data());
        return true;
    }

    /// Without `out` the input is additional data; with it, the whole message.
    static int updateGcm(void* context, uint8_t* out, size_t*, size_t, const uint8_t* in, size_t size) {
        CipherContext& self = of(context);
        if (out) return self.transformGcm({in, size}, out);
        append(self.additionalData_, {in, size});
        return true;
    }

    static int getTag(void* context, OSSL_PARAM* tag) {
        std::ranges::copy(of(context).tag_, static_cast<uint8_t*>(tag->data));
        return true;
    }

private:
    void importKey(ByteView key) {
        const CK_KEY_TYPE type = algorithm_->mechanism == CKM_DES3_CBC ? CKK_DES3 : CKK_AES;
        const CK_OBJECT_CLASS objectClass = CKO_SECRET_KEY;
        // CKA_TOKEN is false so that the key is a session object and does not enter the token's
        // permanent storage. Being sensitive, it cannot be read back in the clear.
        const Template attributes = {attribute(CKA_CLASS, objectClass),
                                     attribute(CKA_KEY_TYPE, type),
                                     attribute(CKA_TOKEN, kFalse),
                                     attribute(CKA_PRIVATE, kFalse),
                                     attribute(CKA_SENSITIVE, kTrue),
                                     attribute(CKA_VALUE, key),
                                     attribute(encrypts_ ? CKA_ENCRYPT : CKA_DECRYPT, kTrue)};
        Session(*algorithm_->slot)
            .run("C_CreateObject", &Api::C_CreateObject, input(attributes), attributes.size(), &key_.handle);
    }

    /// From `buffer_` to `out`. Only the token's verdict on the data is returned; other failures throw.
    CK_RV transform(CK_MECHANISM mechanism, uint8_t* out, CK_ULONG room) {
        Session session(*algorithm_->slot);
        // A failure to start throws here, whereas the result of the data call goes back to the
        // caller: processCbc checks it, and transformGcm may have to read it as a wrong tag.
        session.run("starting a cipher", encrypts_ ? &Api::C_EncryptInit : &Api::C_DecryptInit, &mechanism,
                    key_.handle);
        return session.attempt(encrypts_ ? &Api::C_Encrypt : &Api::C_Decrypt, input(buffer_), buffer_.size(), out,
                               &room);
    }

    bool transformGcm(ByteView in, uint8_t* out) {
        // The IV is measured in bytes and again in bits, and the tag in bits: a 12-byte IV gives
        // 12 and 96, and the tag 128.
        CK_GCM_PARAMS parameters{
            iv_.data(), iv_.size(), 8 * iv_.size(), input(additionalData_), additionalData_.size(), 8 * kGcmTagSize};
        buffer_.assign(in.begin(), in.end());
        // PKCS #11 has no separate place for the tag: it follows the ciphertext, in the input when
        // opening and in the output when sealing.
        if (!encrypts_) append(buffer_, tag_);
        // `out` has room for the message alone, so the token writes here first. Sealing 100 bytes
        // yields 116, of which 100 go to `out` and 16 to `tag_`.
        result_.resize(in.size() + kGcmTagSize);
        const CK_RV result = transform({CKM_AES_GCM, &parameters, sizeof parameters}, result_.data(), result_.size());
        // Must come before the copying, so that nothing from a message that failed its check
        // reaches `out`.
        if (!encrypts_ && result != CKR_OK) return false;  // Drivers have no one code for a wrong tag.
        check(result, "AES-GCM");
        std::copy_n(result_.data(), in.size(), out);
        // These bytes are a tag only after sealing; getTag reads them from there.
        std::copy_n(result_.data() + in.size(), kGcmTagSize, tag_);
        return true;
    }

    // Declared before `key_`, so it is ready when the constructor takes the slot from it, and
    // still keeps that slot alive while `key_` destroys its object.
    const std::shared_ptr<const TokenAlgorithm> algorithm_;
    TemporaryObject key_;
    bool encrypts_ = false;
    Bytes iv_;
    Bytes additionalData_;
    uint8_t tag_[kGcmTagSize] = {};
    SecretBytes buffer_;
    SecretBytes result_;
};

// An ephemeral EC key whose private half stays on the token. The constructor makes the pair and
// copies out the public point; `agree` then derives a shared secret with the private handle.
class TokenCurveKey final : public EphemeralKey {
public:
    /// `curve` is one that EC keys name.
    TokenCurveKey(std::shared_ptr<Slot> slot, const ZELKRYCompositeAlgorithmFactory& factory, Curve curve)
        : slot_(std::move(slot)), factory_(factory), curve_(curve), key_(*slot_) {
        const Bytes id = der::Writer().writeObjectId(curveId(curve)).bytes();
        const Template publicHalf = {attribute(CKA_TOKEN, kFalse), attribute(CKA_PRIVATE, kFalse),
                                     attribute(CKA_EC_PARAMS, id)};
        const Template privateHalf = {attribute(CKA_TOKEN, kFalse), attribute(CKA_PRIVATE, kFalse),
                                      attribute(CKA_SENSITIVE, kTrue), attribute(CKA_DERIVE, kTrue)};
        CK_MECHANISM mechanism{CKM_EC_KEY_PAIR_GEN, nullptr, 0};
        // Needed just until its point is read. It is declared before the session, so the session
        // closes first and the destructor is free to open its own.
        TemporaryObject publicKey(*slot_);
        Session session(*slot_);
        session.run("C_GenerateKeyPair", &Api::C_GenerateKeyPair, &mechanism, input(publicHalf), publicHalf.size(),
                    input(privateHalf), privateHalf.size(), &publicKey.handle, &key_.handle);
        // Most tokens wrap the point in an OCTET STRING.
        const SecretBytes point = session.read(publicKey.handle, CKA_EC_POINT);
        require(point.size() >= pointSize(), "reading a key");
        // Taking the tail suits both forms. With a 32-byte field the point is 65 bytes; wrapped it
        // is 67, led by 04 41, and the last 65 are the same.
        public_ = toBytes(ByteView(point).last(pointSize()));
    }

    ByteView publicValue() const override { return public_; }

    SecretBytes agree(ByteView peerValue) const override {
        checkPoint(peerValue);
        // CKD_NULL applies no key derivation, so the token returns the plain shared value.
        CK_ECDH1_DERIVE_PARAMS parameters{CKD_NULL, 0, nullptr, peerValue.size(), input(peerValue)};
        CK_MECHANISM mechanism{CKM_ECDH1_DERIVE, &parameters, sizeof parameters};
        const CK_OBJECT_CLASS objectClass = CKO_SECRET_KEY;
        const CK_KEY_TYPE type = CKK_GENERIC_SECRET;
        const CK_ULONG secretSize = curveFieldSize(curve_);
        // Unlike the private half, the derived secret has to be read out below, so it is made
        // extractable and not sensitive.
        const Template attributes = {attribute(CKA_CLASS, objectClass),   attribute(CKA_KEY_TYPE, type),
                                     attribute(CKA_TOKEN, kFalse),        attribute(CKA_PRIVATE, kFalse),
                                     attribute(CKA_SENSITIVE, kFalse),    attribute(CKA_EXTRACTABLE, kTrue),
                                     attribute(CKA_VALUE_LEN, secretSize)};
        TemporaryObject derived(*slot_);
        Session session(*slot_);
        session.run("C_DeriveKey", &Api::C_DeriveKey, &mechanism, key_.handle, input(attributes), attributes.size(),
                    &derived.handle);
        SecretBytes secret = session.read(derived.handle, CKA_VALUE);
        // The secret has a fixed width: for a 32-byte field, a 31-byte answer does not pass.
        require(secret.size() == secretSize, "key agreement");
        return secret;
    }

private:
    size_t pointSize() const { return uncompressedPointSize(curveFieldSize(curve_)); }

    /// Not every token refuses a point that is off the curve; decoding it as a public key does.
    void checkPoint(ByteView point) const {
        // The length is compared first, so `front` is not called on an empty point.
        requirePeerValue(point.size() == pointSize() && point.front() == kUncompressedPoint);
        // The content of a BIT STRING begins with the count of unused bits, here zero.
        Bytes bits{0};
        append(bits, point);
        der::Writer info;
        info.nest(der::kSequence, [&] {
            info.nest(der::kSequence, [&] { info.writeObjectId(oid::kEcPublicKey).writeObjectId(curveId(curve_)); });
            info.write(der::kBitString, bits);
        });
        try {
            // The decoded key is dropped; what matters is whether decoding throws. If it does, the
            // failure is reported as a bad value from the peer.
            PublicKey::fromSubjectPublicKeyInfo(factory_, info.view());
        } catch (const ZELException&) {
            requirePeerValue(false);
        }
    }

    const std::shared_ptr<Slot> slot_;
    const ZELKRYCompositeAlgorithmFactory factory_;
    const Curve curve_;
    // Refers to the slot that `slot_` owns, so it must be declared after `slot_` in order to be
    // destroyed before it.
    TemporaryObject key_;
    Bytes public_;
};

template <class Context>
void* createContext(void* algorithm) {
    // shared_from_this works only if a shared_ptr already owns the algorithm, so a TokenAlgorithm
    // must be made with make_shared or the like.
    return new Context{static_cast<const TokenAlgorithm*>(algorithm)->shared_from_this()};
}

}  // namespace

TokenAlgorithm::TokenAlgorithm(std::shared_ptr<Slot> slot, CK_MECHANISM_TYPE mechanism)
    : slot(std::move(slot)), mechanism(mechanism) {
    // The tables carry `this`, which createContext casts back, so they are valid only for this
    // very object.
    const ProviderAlgorithm identity{"a token's mechanism", "PKCS11", this};
    // Both tables are filled whatever the mechanism is, and the caller picks the fitting one.
    // Copying a digest context copies the message so far, so the two can go on separately without
    // the token.
    asDigest = {
        identity,
        createContext<DigestContext>,
        [](void* context) -> void* { return new DigestContext(DigestContext::of(context)); },
        [](void* context) { delete &DigestContext::of(context); },
        [](void* context, const OSSL_PARAM*) { return DigestContext::of(context).message.clear(), 1; },
        [](void* context, const uint8_t* in, size_t size) {
            return append(DigestContext::of(context).message, {in, size}), 1;
        },
        DigestContext::finish,
    };
    // The callback that ends a cipher has nothing to write, because each update was already a
    // complete token operation.
    asCipher = {
        identity,
        mechanism == CKM_DES3_CBC ? kDesBlockSize : kAesBlockSize,
        createContext<CipherContext>,
        [](void* context) { delete &CipherContext::of(context); },
        CipherContext::init<true>,
        CipherContext::init<false>,
        CipherContext::processCbc,
        CipherContext::updateGcm,
        [](void*, uint8_t*, size_t*, size_t) { return 1; },
        CipherContext::getTag,
    };
}

std::unique_ptr<EphemeralKey> generateOnToken(std::shared_ptr<Slot> slot,
                                              const ZELKRYCompositeAlgorithmFactory& factory, Curve curve) {
    if (curveId(curve).empty()) return nullptr;
    return std::make_unique<TokenCurveKey>(std::move(slot), factory, curve);
}

}  // namespace zel::pkcs11
