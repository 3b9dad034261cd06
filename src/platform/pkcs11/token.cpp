/*
 * Puts the public token classes on top of Slot and Module. Token::items reads the X.509
 * certificates, then walks the private keys and pairs them with certificates by KeyName;
 * certificates left without a key are listed separately. ZELPKCS11Manager holds the loaded driver
 * and one Token for each slot opened, so opening a slot again gives the same login and session
 * pool.
 */
#include "platform/pkcs11/token.h"

#include "platform/base/text.h"
#include "platform/pkcs11/token_key.h"

namespace zel {
namespace {

using namespace pkcs11;

// A certificate on its way into the store; hasKey is set once a private key has paired with it.
struct StoredCertificate {
    ZELCertItem item;
    KeyName name;
    bool hasKey = false;
};

/// One that does not parse is of no use to anybody, and does not spoil the rest.
std::vector<StoredCertificate> readCertificates(Session& session, const ZELKRYCompositeAlgorithmFactory& factory) {
    std::vector<StoredCertificate> certificates;
    // The attributes point at temporaries that last until find() returns, so the list cannot be
    // built beforehand from the same constants.
    for (const CK_OBJECT_HANDLE object :
         session.find({attribute(CKA_CLASS, CKO_CERTIFICATE), attribute(CKA_CERTIFICATE_TYPE, CKC_X_509)})) {
        const SecretBytes der = session.read(object, CKA_VALUE);
        CertificatePtr certificate;
        try {
            certificate = Certificate::parse(factory, der);
        } catch (const ZELException&) {
            continue;
        }
        KeyName name = KeyName::of(session, object);
        // The subject stands in for a missing label, while the name keeps its empty label, by
        // which items() can tell the difference.
        std::string label = name.label.empty() ? certificate->subject().toString() : name.label;
        certificates.push_back({{std::move(label), certificate, session.readFlag(object, CKA_TRUSTED)}, name});
    }
    return certificates;
}

}  // namespace

bool Token::isUsable() const {
    try {
        return slot_->tokenInfo().flags & CKF_TOKEN_INITIALIZED;
    } catch (const ZELPKCS11Exception& failure) {
        // A failing device is reported rather than passed off as an empty slot; other errors count
        // as no usable token.
        if (failure.reason() == TokenError::DeviceFailed) throw;
        return false;
    }
}

std::string Token::label() const {
    return unpadded(slot_->tokenInfo().label);
}

void Token::login(const ZELPasswordEncryptor& password) const {
    slot_->login(password);
}

ZELDataStore Token::items(const ZELKRYCompositeAlgorithmFactory& factory) const {
    const bool needsLogin = slot_->tokenInfo().flags & CKF_LOGIN_REQUIRED;
    // Done before a session is taken, so that the listing does not start on one that ended when
    // the token was removed.
    slot_->dropEndedSessions();
    Session session(*slot_);
    // The login of another connection does not count.
    if (needsLogin && !(slot_->password() && session.isLoggedIn())) check(CKR_USER_NOT_LOGGED_IN, "reading a token");

    ZELDataStore store;
    std::vector<StoredCertificate> certificates = readCertificates(session, factory);
    for (const CK_OBJECT_HANDLE object : session.find({attribute(CKA_CLASS, CKO_PRIVATE_KEY)})) {
        const KeyName name = KeyName::of(session, object);
        // The loop goes on after a match, since one key may have several certificates: a key with
        // two of them gives two entries in store.keys.
        for (StoredCertificate& stored : certificates) {
            if (!name.pairsWith(stored.name)) continue;
            stored.hasKey = true;
            // The item is copied, not moved, as another key may still pair with this certificate.
            ZELKeyCertItem& key = store.keys.emplace_back(ZELKeyCertItem{stored.item, nullptr});
            key.privateKey = makeTokenKey(slot_, session, object, key.certificate, factory);
            // Without a label of its own the certificate was named after its subject, and the
            // key's label is preferred to that.
            if (stored.name.label.empty() && !name.label.empty()) key.label = name.label;
        }
    }
    for (StoredCertificate& stored : certificates) {
        if (!stored.hasKey) store.certificates.push_back(std::move(stored.item));
    }
    return store;
}

std::unique_ptr<ZELPKCS11Manager> ZELPKCS11Manager::connectPKCS11(const std::string& path, TokenOptions options) {
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ZELPKCS11Manager>(new ZELPKCS11Manager(Module::load(path), options));
}

ZELPKCS11Manager::Description ZELPKCS11Manager::describe() const {
    CK_INFO info{};
    check(module_->call(&Api::C_GetInfo, &info), "C_GetInfo");
    return {concat(info.cryptokiVersion.major, '.', info.cryptokiVersion.minor), unpadded(info.libraryDescription),
            unpadded(info.manufacturerID)};
}

std::vector<SlotId> ZELPKCS11Manager::slots() const {
    return module_->list(&Api::C_GetSlotList, kFalse, "C_GetSlotList");
}

Token ZELPKCS11Manager::openToken(SlotId slot) {
    const std::lock_guard lock(mutex_);
    // For a slot opened before, try_emplace keeps the existing Token with its login; the new Slot
    // is dropped, having opened no session.
    return tokens_.try_emplace(slot, std::make_shared<Slot>(module_, slot, options_)).first->second;
}

}  // namespace zel
