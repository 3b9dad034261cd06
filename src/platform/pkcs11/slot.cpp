/*
 * Keeps one connection's sessions and login for a slot, and carries out the searches and reads of
 * a Session. A Session takes a handle from the idle pool, which opens one when it is empty, and
 * gives it back at the end of its scope, to be closed if a result showed it unusable. Slot::login
 * has the password proved by Module::login and notes which token took it, so that restoreLogin can
 * repeat the login there. The pool is guarded by poolMutex_, the password and the token's identity
 * by stateMutex_.
 */
#include "platform/pkcs11/slot.h"

#include <array>

namespace zel::pkcs11 {
namespace {

// Both fields have a fixed width, 32 and 16 bytes, and keep their padding, so a label cannot run
// into a serial number.
std::string identityOf(const CK_TOKEN_INFO& info) {
    return std::string(asText(info.label)).append(asText(info.serialNumber));
}

}  // namespace

// Closes the idle sessions only, so every Session must have ended before its Slot does.
Slot::~Slot() {
    for (const CK_SESSION_HANDLE session : idle_) module_->call(&Api::C_CloseSession, session);
}

CK_TOKEN_INFO Slot::readTokenInfo() const {
    CK_TOKEN_INFO info{};
    check(module_->call(&Api::C_GetTokenInfo, id_, &info), "C_GetTokenInfo");
    return info;
}

CK_TOKEN_INFO Slot::tokenInfo() {
    if (!options_.forceCache) return readTokenInfo();
    const std::lock_guard lock(stateMutex_);
    // A failed read throws before anything is stored, so the next call asks the token again.
    if (!cachedInfo_) cachedInfo_ = readTokenInfo();
    return *cachedInfo_;
}

std::vector<CK_MECHANISM_TYPE> Slot::mechanisms() const {
    return module_->list(&Api::C_GetMechanismList, id_, "C_GetMechanismList");
}

void Slot::login(const ZELPasswordEncryptor& password) {
    const CK_TOKEN_INFO info = tokenInfo();
    // A token that has a PIN but does not require a login is still logged in to when a password is
    // given; an empty one then means no login.
    if (!(info.flags & (CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED))) return;
    if (password.getPassword().empty()) {
        if (!(info.flags & CKF_LOGIN_REQUIRED)) return;
        // Without a keypad this could only use up one of the token's few attempts.
        if (!(info.flags & CKF_PROTECTED_AUTHENTICATION_PATH)) check(CKR_PIN_INCORRECT, "C_Login");
    }
    dropEndedSessions();
    // The temporary Session goes back to the pool still open, which keeps the login alive. The
    // caller should hold no Session, or at the token's session limit this could wait for itself.
    // If the login throws, the old password stays.
    Module::Password proved = module_->login(id_, Session(*this).handle(), password);

    const std::lock_guard lock(stateMutex_);
    password_ = std::move(proved);
    passwordOwner_ = identityOf(info);
}

Module::Password Slot::password() {
    const std::lock_guard lock(stateMutex_);
    return password_;
}

void Slot::forgetPassword() {
    const std::lock_guard lock(stateMutex_);
    password_.reset();
}

void Slot::restoreLogin() {
    // Threads take turns here: the next one finds the login restored, or a refused password
    // forgotten, and leaves without using up another attempt.
    const std::lock_guard turn(restoreMutex_);
    dropEndedSessions();
    const Module::Password known = password();
    if (!known || Session(*this).isLoggedIn()) return;
    // Read from the device, as the cached description would still name the token that was there
    // before.
    const std::string present = identityOf(readTokenInfo());
    // The lock ends with this statement, because login() below takes stateMutex_ itself.
    if (const std::lock_guard lock(stateMutex_); present != passwordOwner_) {
        throw ZELPKCS11Exception(TokenError::Absent, "another token is in the slot");
    }
    try {
        login(*known);
    } catch (const ZELPKCS11Exception& failure) {
        if (failure.reason() == TokenError::WrongPassword) forgetPassword();
        throw;
    }
}

CK_SESSION_HANDLE Slot::takeSession() {
    std::unique_lock lock(poolMutex_);
    // After a wait the pool may still be empty, as another thread was quicker or the session came
    // back broken, so opening is tried again.
    while (idle_.empty()) {
        // With 3 sessions taken, this makes room for 4: those three and the one about to be
        // opened.
        idle_.reserve(taken_ + 1);  // Giving a session back must not fail.
        CK_SESSION_HANDLE opened = CK_INVALID_HANDLE;
        const CK_RV result = module_->call(&Api::C_OpenSession, id_, CKF_SERIAL_SESSION, nullptr, nullptr, &opened);
        // Waiting makes sense only while some session is out and will come back. With none taken
        // nothing would wake this thread, so the error is thrown.
        if (result == CKR_SESSION_COUNT && taken_ > 0) {
            returned_.wait(lock);
            continue;
        }
        check(result, "C_OpenSession");
        idle_.push_back(opened);
    }
    const CK_SESSION_HANDLE session = idle_.back();
    idle_.pop_back();
    ++taken_;
    return session;
}

void Slot::dropEndedSessions() {
    const std::lock_guard lock(poolMutex_);
    std::erase_if(idle_, [this](CK_SESSION_HANDLE session) {
        CK_SESSION_INFO info{};
        if (module_->call(&Api::C_GetSessionInfo, session, &info) == CKR_OK) return false;
        module_->call(&Api::C_CloseSession, session);
        return true;
    });
}

void Slot::returnSession(CK_SESSION_HANDLE session, bool broken) {
    const std::lock_guard lock(poolMutex_);
    --taken_;
    if (broken) {
        module_->call(&Api::C_CloseSession, session);
    } else {
        idle_.push_back(session);
    }
    // A broken session wakes the waiters too, for closing it leaves room to open another.
    returned_.notify_all();
}

bool Session::endsSession(CK_RV result) {
    // CKR_OPERATION_ACTIVE is here because an unfinished operation would make the session fail its
    // next user as well.
    constexpr CK_RV kFatal[] = {CKR_SESSION_HANDLE_INVALID, CKR_SESSION_CLOSED, CKR_OPERATION_ACTIVE,
                                CKR_DEVICE_REMOVED, CKR_TOKEN_NOT_PRESENT};
    return std::ranges::count(kFatal, result) != 0;
}

bool Session::isLoggedIn() {
    CK_SESSION_INFO info{};
    run("C_GetSessionInfo", &Api::C_GetSessionInfo, &info);
    // The pool opens its sessions without CKF_RW_SESSION, so the read-only user state is the one
    // to expect.
    return info.state == CKS_RO_USER_FUNCTIONS;
}

std::vector<CK_OBJECT_HANDLE> Session::find(Template attributes) {
    run("C_FindObjectsInit", &Api::C_FindObjectsInit, input(attributes), attributes.size());
    std::vector<CK_OBJECT_HANDLE> objects;
    std::array<CK_OBJECT_HANDLE, 32> batch;
    CK_ULONG found = 0;
    CK_RV result;
    // 70 objects arrive as 32, 32 and 6; the empty batch after them ends the loop.
    while ((result = attempt(&Api::C_FindObjects, batch.data(), batch.size(), &found)) == CKR_OK && found > 0) {
        objects.insert(objects.end(), batch.begin(), batch.begin() + found);
    }
    // The search is ended before its result is checked, or a failure would send the session back
    // with the search still active.
    attempt(&Api::C_FindObjectsFinal);
    check(result, "C_FindObjects");
    return objects;
}

SecretBytes Session::read(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
    CK_ATTRIBUTE request{type, nullptr, 0};
    // With a null pValue the driver only reports the length; the second call below fetches the
    // content.
    const CK_RV result = attempt(&Api::C_GetAttributeValue, object, &request, 1UL);
    if (result == CKR_ATTRIBUTE_TYPE_INVALID || result == CKR_ATTRIBUTE_SENSITIVE) return {};
    check(result, "C_GetAttributeValue");
    if (request.ulValueLen == 0 || request.ulValueLen == CK_UNAVAILABLE_INFORMATION) return {};

    SecretBytes content(request.ulValueLen);
    request.pValue = content.data();
    run("C_GetAttributeValue", &Api::C_GetAttributeValue, object, &request, 1UL);
    // The second call reports the length it really wrote, which may be less than the first one
    // announced.
    content.resize(request.ulValueLen);
    return content;
}

bool Session::readFlag(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
    const SecretBytes flag = read(object, type);
    return !flag.empty() && flag.front() != CK_FALSE;
}

}  // namespace zel::pkcs11
