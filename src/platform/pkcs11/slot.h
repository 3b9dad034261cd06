#pragma once

#include <condition_variable>
#include <initializer_list>
#include <optional>

#include "platform/pkcs11/module.h"

// For the platform layer only.
namespace zel::pkcs11 {

inline constexpr CK_BBOOL kTrue = CK_TRUE;
inline constexpr CK_BBOOL kFalse = CK_FALSE;

/// Both refer to `content`, which must outlast them.
inline CK_ATTRIBUTE attribute(CK_ATTRIBUTE_TYPE type, ByteView content) {
    return {type, input(content), content.size()};
}
template <std::integral Number>
CK_ATTRIBUTE attribute(CK_ATTRIBUTE_TYPE type, const Number& content) {
    return {type, const_cast<Number*>(&content), sizeof content};
}

using Template = std::initializer_list<CK_ATTRIBUTE>;

inline CK_ATTRIBUTE* input(Template attributes) {
    return const_cast<CK_ATTRIBUTE*>(attributes.begin());
}

/// One connection's view of a slot: its login, and the sessions that its threads take turns with. Sessions stay open
/// until the slot is destroyed, because the login and the temporary keys would end with them.
class Slot {
public:
    Slot(std::shared_ptr<Module> module, CK_SLOT_ID id, TokenOptions options)
        : module_(std::move(module)), id_(id), options_(options) {}
    ~Slot();

    const TokenOptions& options() const { return options_; }
    CK_TOKEN_INFO tokenInfo();
    std::vector<CK_MECHANISM_TYPE> mechanisms() const;

    void login(const ZELPasswordEncryptor& password);
    /// Null before a login.
    Module::Password password();
    /// For a password that the token has come to refuse: trying it again would soon lock the token.
    void forgetPassword();
    /// Logs in again if the token has forgotten the login. The password goes to no other token.
    void restoreLogin();
    /// Forgets the sessions that did not survive, say, the token being taken out.
    void dropEndedSessions();

private:
    friend class Session;

    CK_TOKEN_INFO readTokenInfo() const;
    CK_SESSION_HANDLE takeSession();
    void returnSession(CK_SESSION_HANDLE session, bool broken);

    const std::shared_ptr<Module> module_;
    const CK_SLOT_ID id_;
    const TokenOptions options_;

    std::mutex stateMutex_;
    std::optional<CK_TOKEN_INFO> cachedInfo_;
    Module::Password password_;
    std::string passwordOwner_;
    std::mutex restoreMutex_;

    std::mutex poolMutex_;
    std::condition_variable returned_;
    std::vector<CK_SESSION_HANDLE> idle_;
    size_t taken_ = 0;
};

/// A session that is one thread's for a scope. A thread holds one at a time, as it may have to wait for it.
class Session {
public:
    explicit Session(Slot& slot) : slot_(slot), handle_(slot.takeSession()) {}
    ~Session() { slot_.returnSession(handle_, broken_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CK_SESSION_HANDLE handle() const { return handle_; }

    /// Calls a function whose first argument is the session.
    template <class Function, class... Arguments>
    CK_RV attempt(Function Api::*function, Arguments... arguments) {
        const CK_RV result = slot_.module_->call(function, handle_, arguments...);
        broken_ |= endsSession(result);
        return result;
    }
    /// The same, but a failure throws.
    template <class Function, class... Arguments>
    void run(std::string_view what, Function Api::*function, Arguments... arguments) {
        check(attempt(function, arguments...), what);
    }

    bool isLoggedIn();
    std::vector<CK_OBJECT_HANDLE> find(Template attributes);
    /// Empty, or false, if the object has no such attribute or keeps it secret.
    SecretBytes read(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);
    bool readFlag(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);

private:
    static bool endsSession(CK_RV result);

    Slot& slot_;
    const CK_SESSION_HANDLE handle_;
    bool broken_ = false;
};

}  // namespace zel::pkcs11
