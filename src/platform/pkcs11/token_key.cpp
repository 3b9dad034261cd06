/*
 * Signs and decrypts with a private key that stays on a token, while its type and size come from
 * the certificate. The public methods choose a mechanism and shape the input, signWith and decrypt
 * run it, and withKey supplies the session and one retry. Results are then brought into standard
 * form: RSA numbers at full width, DSA and ECDSA pairs as DER. The object handle is the one member
 * that changes, when a retry finds the key again.
 */
#include "platform/pkcs11/token_key.h"

#include <atomic>

#include "platform/asn1/der.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/keys.h"
#include "platform/crypto/libcrypto.h"

namespace zel::pkcs11 {
namespace {

// Marks a gap in the table. `offers` does not find it, so `sign` takes the path that hashes first.
constexpr CK_MECHANISM_TYPE kNone = kNoMechanism;

// In the order of HashAlgorithm.
constexpr HashMechanisms kHashes[] = {
    {oid::kMd5, CKM_MD5, kNone, {CKM_MD5_RSA_PKCS, kNone, kNone, kNone}},
    {oid::kSha1, CKM_SHA_1, CKG_MGF1_SHA1, {CKM_SHA1_RSA_PKCS, CKM_SHA1_RSA_PKCS_PSS, CKM_DSA_SHA1, CKM_ECDSA_SHA1}},
    {oid::kSha224,
     CKM_SHA224,
     CKG_MGF1_SHA224,
     {CKM_SHA224_RSA_PKCS, CKM_SHA224_RSA_PKCS_PSS, CKM_DSA_SHA224, CKM_ECDSA_SHA224}},
    {oid::kSha256,
     CKM_SHA256,
     CKG_MGF1_SHA256,
     {CKM_SHA256_RSA_PKCS, CKM_SHA256_RSA_PKCS_PSS, CKM_DSA_SHA256, CKM_ECDSA_SHA256}},
    {oid::kSha384,
     CKM_SHA384,
     CKG_MGF1_SHA384,
     {CKM_SHA384_RSA_PKCS, CKM_SHA384_RSA_PKCS_PSS, CKM_DSA_SHA384, CKM_ECDSA_SHA384}},
    {oid::kSha512,
     CKM_SHA512,
     CKG_MGF1_SHA512,
     {CKM_SHA512_RSA_PKCS, CKM_SHA512_RSA_PKCS_PSS, CKM_DSA_SHA512, CKM_ECDSA_SHA512}},
    {{}, kNone, kNone, {kNone, kNone, kNone, kNone}},
};

// In the order of SignatureKind.
constexpr CK_MECHANISM_TYPE kDigestSigning[] = {CKM_RSA_PKCS, CKM_RSA_PKCS_PSS, CKM_DSA, CKM_ECDSA};
// Parallel to kDigestSigning, and indexed by the same value, so the two must be extended together.
// For PSS, signWith accepts either type of RSA key instead of reading this table.
constexpr KeyType kSigningKeys[] = {KeyType::Rsa, KeyType::Rsa, KeyType::Dsa, KeyType::Ec};

size_t indexOf(SignatureKind kind) {
    const auto index = static_cast<size_t>(kind);
    // Also protects the lookups in kSigningKeys and in `signing`, which have four entries as well.
    if (index >= std::size(kDigestSigning)) throwUnavailable("this kind of signature on a token");
    return index;
}

/// Stands in for the padding string, which must hold no zero.
constexpr uint8_t kPaddingFiller = 0xFF;

/// Enough for two numbers on the largest curve.
constexpr size_t kMaxPairSize = 2 * 72;

// Builds the DigestInfo of PKCS #1, because CKM_RSA_PKCS adds padding but does not name the hash.
// For SHA-256 that is 19 bytes of header and the 32 of the digest, 51 in all.
Bytes digestInfo(HashAlgorithm hash, ByteView digest) {
    der::Writer out;
    return out
        .nest(der::kSequence,
              [&] {
                  out.nest(der::kSequence, [&] { out.writeObjectId(mechanismsOf(hash).id).write(der::kNull, {}); });
                  out.writeOctets(digest);
              })
        .bytes();
}

/// Tokens give r and s side by side.
Bytes encodePair(ByteView pair) {
    der::Writer out;
    // Both numbers have the same width, so the middle divides them: 64 bytes are an r of 32 and an
    // s of 32.
    const size_t half = pair.size() / 2;
    return out.nest(der::kSequence, [&] { out.writeBigInteger(pair.first(half)).writeBigInteger(pair.subspan(half)); })
        .bytes();
}

/// Some tokens drop the leading zeros of an RSA result.
template <class Buffer>
Buffer leftPadded(ByteView number, size_t size, uint8_t filler = 0) {
    // `min` keeps the subtraction from wrapping round. A number of 255 bytes gets one filler byte
    // to reach 256; one that is longer than `size` is returned whole, not cut.
    Buffer padded(size - std::min(size, number.size()), filler);
    append(padded, number);
    return padded;
}

class TokenKey final : public PrivateKey {
public:
    // Uses the caller's session only to read the key's attributes and does not keep it. `slot` has
    // been moved from by the time `mechanisms_` is filled, hence the use of `slot_`, which is
    // declared earlier.
    TokenKey(std::shared_ptr<Slot> slot, Session& session, CK_OBJECT_HANDLE object, CertificatePtr certificate,
             const ZELKRYCompositeAlgorithmFactory& factory)
        : slot_(std::move(slot)),
          certificate_(std::move(certificate)),
          factory_(factory),
          name_(KeyName::of(session, object)),
          modulus_(toBytes(session.read(object, CKA_MODULUS))),
          alwaysAuthenticate_(session.readFlag(object, CKA_ALWAYS_AUTHENTICATE)),
          mechanisms_(slot_->mechanisms()),
          object_(object) {}

    KeyType type() const override { return certificate_->keyType(); }
    unsigned bits() const override { return certificate_->keyBits(); }

    bool matches(const PublicKey& publicKey) const override {
        if (!modulus_.empty()) {
            // Padding to the token's width makes leading zeros there harmless: if the token gives
            // 257 bytes that start with 00, a 256-byte modulus is widened to match.
            return isRsa() && leftPadded<Bytes>(publicKey.rsaNumbers().modulus, modulus_.size()) == modulus_;
        }
        // Without a modulus to compare, the pair is proved by signing a probe and verifying it.
        // This really uses the private key, so it may need the password, and a failure to sign
        // throws and does not return false.
        const SignatureKind kind = type() == KeyType::Ec    ? SignatureKind::Ecdsa
                                   : type() == KeyType::Dsa ? SignatureKind::Dsa
                                                            : SignatureKind::RsaPss;
        const SignatureMethod method{kind, HashAlgorithm::Sha256};
        const ByteView probe = asBytes("key pair check");
        return publicKey.verify(method, probe, sign(method, probe));
    }

    Bytes sign(SignatureMethod method, ByteView data) const override {
        const size_t kind = indexOf(method.kind);
        const CK_MECHANISM_TYPE combined = mechanismsOf(method.hash).signing[kind];
        // The token hashes the data itself only if it has the combined mechanism and either the
        // option asks for that or there is no mechanism for a ready digest. A token with both
        // CKM_SHA256_RSA_PKCS and CKM_RSA_PKCS is normally sent the digest.
        if (offers(combined) && (slot_->options().mechDirect || !offers(kDigestSigning[kind]))) {
            return signWith(combined, method, data);
        }
        return signDigest(method, digestData(factory_, method.hash, data));
    }

    Bytes signDigest(SignatureMethod method, ByteView digest) const override {
        require(digest.size() == digestSize(method.hash), "the check of a digest's length");
        const CK_MECHANISM_TYPE mechanism = kDigestSigning[indexOf(method.kind)];
        // PKCS #1 signatures cover a DigestInfo, except for the joined MD5 and SHA-1 digest of
        // older TLS, which is signed bare. The other kinds take the digest as it is.
        if (method.kind == SignatureKind::RsaPkcs1 && method.hash != HashAlgorithm::Md5Sha1) {
            return signWith(mechanism, method, digestInfo(method.hash, digest));
        }
        return signWith(mechanism, method, digest);
    }

    SecretBytes rsaDecrypt(ByteView ciphertext) const override { return decrypt(CKM_RSA_PKCS, ciphertext, false); }

    SecretBytes rsaDecryptRaw(ByteView ciphertext) const override {
        const bool guarded = slot_->options().rsaSafeGuard;
        // With the raw mechanism the token does not look at the padding at all. The block begins
        // with 00, which a token may drop, so it is widened to the modulus again.
        if (guarded && offers(CKM_RSA_X_509)) {
            return leftPadded<SecretBytes>(decrypt(CKM_RSA_X_509, ciphertext, false), modulusSize());
        }
        // The token takes the padding off, so the block is made up again: 00 02, filler, 00, the message.
        const SecretBytes message = decrypt(CKM_RSA_PKCS, ciphertext, guarded);
        // The inner call puts the 00 separator before the message, the outer one fills up to the
        // modulus. For 256 bytes and a 48-byte message: 207 bytes of filler, 00, 48. The next two
        // lines turn the first two filler bytes into 00 02. A quiet refusal becomes a block with
        // an empty message.
        auto block = leftPadded<SecretBytes>(leftPadded<SecretBytes>(message, message.size() + 1), modulusSize(),
                                             kPaddingFiller);
        block[0] = 0;
        block[1] = kRsaEncryptionBlockType;
        return block;
    }

private:
    bool isRsa() const { return type() == KeyType::Rsa || type() == KeyType::RsaPss; }
    // Rounds up to whole bytes: 2048 bits give 256, 2049 give 257.
    size_t modulusSize() const { return (bits() + 7) / 8; }
    bool offers(CK_MECHANISM_TYPE mechanism) const { return std::ranges::count(mechanisms_, mechanism) != 0; }

    Bytes signWith(CK_MECHANISM_TYPE mechanismType, SignatureMethod method, ByteView content) const {
        const bool pss = method.kind == SignatureKind::RsaPss;
        // PSS works with both RSA key types, but a key restricted to PSS is refused for PKCS #1
        // signatures.
        require(pss ? isRsa() : type() == kSigningKeys[indexOf(method.kind)], "the check of a key's type");
        const HashMechanisms& hash = mechanismsOf(method.hash);
        // The mask uses the same hash as the message, and the salt is as long as the digest, 32
        // bytes for SHA-256.
        CK_RSA_PKCS_PSS_PARAMS parameters{hash.digest, hash.mask, digestSize(method.hash)};
        CK_MECHANISM mechanism{mechanismType, pss ? &parameters : nullptr, pss ? sizeof parameters : 0};

        Bytes signature(isRsa() ? modulusSize() : kMaxPairSize);
        withKey([&](Session& session) {
            session.run("C_SignInit", &Api::C_SignInit, &mechanism, object_.load());
            // PKCS #11 wants this login after the operation has been started and before it is
            // carried out, so the order of the three calls is fixed.
            authenticate(session);
            CK_ULONG size = signature.size();
            session.run("C_Sign", &Api::C_Sign, input(content), content.size(), signature.data(), &size);
            // Shrinks only after success, so if withKey runs this a second time the buffer still
            // has its full size.
            signature.resize(size);
        });
        return isRsa() ? leftPadded<Bytes>(signature, modulusSize()) : encodePair(signature);
    }

    /// With `quietly`, what the token refuses gives an empty message: an exception takes a time that a peer can see.
    SecretBytes decrypt(CK_MECHANISM_TYPE mechanismType, ByteView ciphertext, bool quietly) const {
        require(type() == KeyType::Rsa, "the check of a key's type");
        CK_MECHANISM mechanism{mechanismType, nullptr, 0};
        SecretBytes message(modulusSize());
        withKey([&](Session& session) {
            session.run("C_DecryptInit", &Api::C_DecryptInit, &mechanism, object_.load());
            authenticate(session);
            CK_ULONG size = message.size();
            const CK_RV result =
                session.attempt(&Api::C_Decrypt, input(ciphertext), ciphertext.size(), message.data(), &size);
            // Just the verdict of C_Decrypt is kept quiet; a failed start or login still throws.
            // As a quiet refusal raises nothing, withKey does not retry after it.
            if (!quietly) check(result, "C_Decrypt");
            message.resize(result == CKR_OK ? size : 0);
        });
        return message;
    }

    /// Some keys want the password at each use.
    void authenticate(Session& session) const {
        const Module::Password password = alwaysAuthenticate_ ? slot_->password() : nullptr;
        if (!password) return;
        SecretBytes pin = password->getPassword();
        // An empty password is passed as a null pointer, which in PKCS #11 leaves the entry of the
        // PIN to the token's own pad.
        const CK_RV result =
            session.attempt(&Api::C_Login, CKU_CONTEXT_SPECIFIC, pin.empty() ? nullptr : pin.data(), pin.size());
        // Must precede `check`, which throws, or the wrong password would be kept.
        if (errorOf(result) == TokenError::WrongPassword) slot_->forgetPassword();
        check(result, "C_Login");
    }

    /// A token that was reset, or taken out and put back, gets a second try after a new login.
    template <class Operation>
    void withKey(const Operation& operation) const {
        try {
            Session session(*slot_);
            return operation(session);
        } catch (const ZELPKCS11Exception& failure) {
            constexpr TokenError kCurable[] = {TokenError::Stale, TokenError::LoginNeeded, TokenError::Absent};
            if (std::ranges::count(kCurable, failure.reason()) == 0) throw;
        }
        // Reached only after a curable failure, with the first session already closed by the
        // unwinding. A second failure goes to the caller, as this part is outside the try block.
        slot_->restoreLogin();
        Session session(*slot_);
        const std::vector<CK_OBJECT_HANDLE> found =
            session.find({attribute(CKA_CLASS, CKO_PRIVATE_KEY),
                          name_.id.empty() ? attribute(CKA_LABEL, asBytes(name_.label)) : attribute(CKA_ID, name_.id)});
        if (found.empty()) throw ZELPKCS11Exception(TokenError::Stale, "the key is no longer on the token");
        // Stored before the second run, because the operation loads the handle anew each time.
        object_ = found.front();
        operation(session);
    }

    const std::shared_ptr<Slot> slot_;
    const CertificatePtr certificate_;
    const ZELKRYCompositeAlgorithmFactory factory_;
    const KeyName name_;
    const Bytes modulus_;
    const bool alwaysAuthenticate_;
    const std::vector<CK_MECHANISM_TYPE> mechanisms_;
    // Mutable because withKey replaces it from const methods, and atomic so that other threads can
    // read it meanwhile.
    mutable std::atomic<CK_OBJECT_HANDLE> object_;
};

}  // namespace

KeyName KeyName::of(Session& session, CK_OBJECT_HANDLE object) {
    // The label is copied into a string before the temporary buffer that asText looks into is
    // gone.
    return {toBytes(session.read(object, CKA_ID)), std::string(asText(session.read(object, CKA_LABEL)))};
}

PrivateKeyPtr makeTokenKey(std::shared_ptr<Slot> slot, Session& session, CK_OBJECT_HANDLE object,
                           CertificatePtr certificate, const ZELKRYCompositeAlgorithmFactory& factory) {
    return std::make_shared<TokenKey>(std::move(slot), session, object, std::move(certificate), factory);
}

const HashMechanisms& mechanismsOf(HashAlgorithm hash) {
    // Relies on kHashes having a row for the value, in the order of the enumeration.
    return kHashes[static_cast<size_t>(hash)];
}

}  // namespace zel::pkcs11
