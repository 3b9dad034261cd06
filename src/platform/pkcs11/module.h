#pragma once

#include <p11-kit/pkcs11.h>

#include "platform/pkcs11/token.h"

// For the platform layer only.
namespace zel::pkcs11 {

using Api = CK_FUNCTION_LIST;

TokenError errorOf(CK_RV result);
/// Throws unless `result` is `CKR_OK`.
void check(CK_RV result, std::string_view what);

/// A text field without the blanks that fill it.
std::string unpadded(ByteView field);

/// Drivers take their input through pointers that are not const.
inline CK_BYTE* input(ByteView bytes) {
    static CK_BYTE nothing;
    return bytes.empty() ? &nothing : const_cast<CK_BYTE*>(bytes.data());
}

/// A loaded driver. Its state belongs to the process, so all its users share one of these: the first initialises the
/// driver and the last finalises it, unless the application had initialised it before.
class Module {
public:
    static std::shared_ptr<Module> load(const std::string& path);

    explicit Module(const Api& api);
    ~Module();

    template <class Function, class... Arguments>
    CK_RV call(Function Api::*function, Arguments... arguments) const {
        if (!(api_.*function)) return CKR_FUNCTION_NOT_SUPPORTED;
        std::unique_lock turn(callMutex_, std::defer_lock);
        if (!threadSafe_) turn.lock();
        return (api_.*function)(arguments...);
    }

    /// Calls a function that first tells the length of its list and then fills it.
    template <class Function, class Argument>
    std::vector<CK_ULONG> list(Function Api::*function, Argument argument, std::string_view what) const {
        std::vector<CK_ULONG> items;
        CK_ULONG size = 0;
        CK_RV result = call(function, argument, nullptr, &size);
        while ((result == CKR_OK || result == CKR_BUFFER_TOO_SMALL) && size > items.size()) {
            items.resize(size);
            result = call(function, argument, items.data(), &size);
        }
        check(result, what);
        items.resize(size);
        return items;
    }

    using Password = std::shared_ptr<const ZELPasswordEncryptor>;

    /// A login holds for the whole process, and a token then takes any password without looking at it. So this one is
    /// compared with that of the first login. That is kept, as any open session can make a login outlast its maker.
    Password login(CK_SLOT_ID slot, CK_SESSION_HANDLE session, const ZELPasswordEncryptor& password);

private:
    const Api& api_;
    bool threadSafe_ = true;
    bool initialisedHere_ = false;
    mutable std::mutex callMutex_;

    std::mutex loginMutex_;
    std::map<CK_SLOT_ID, Password> logins_;
};

}  // namespace zel::pkcs11
