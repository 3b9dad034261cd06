/*
 * Loads PKCS #11 drivers and shares one Module among the users of a driver in this process.
 * Module::load finds the driver's function list, counts the user and returns a pointer whose
 * deleter counts down again; the last one destroys the Module, which finalises the driver if it
 * had initialised it. Return codes become exceptions through one table, and logins are remembered
 * by slot so that later passwords can be compared.
 */
#include "platform/pkcs11/module.h"

#include <openssl/crypto.h>

#include <optional>

#include "platform/base/dynamic_library.h"
#include "platform/base/text.h"

namespace zel::pkcs11 {
namespace {

// Codes that are not listed become Failed. Callers act on these groups: Slot::restoreLogin, for
// one, forgets its password on WrongPassword alone.
constexpr std::pair<CK_RV, TokenError> kErrors[] = {
    {CKR_USER_NOT_LOGGED_IN, TokenError::LoginNeeded}, {CKR_TOKEN_NOT_PRESENT, TokenError::Absent},
    {CKR_DEVICE_REMOVED, TokenError::Absent},          {CKR_SESSION_HANDLE_INVALID, TokenError::Stale},
    {CKR_SESSION_CLOSED, TokenError::Stale},           {CKR_OPERATION_ACTIVE, TokenError::Stale},
    {CKR_OBJECT_HANDLE_INVALID, TokenError::Stale},    {CKR_KEY_HANDLE_INVALID, TokenError::Stale},
    {CKR_PIN_INCORRECT, TokenError::WrongPassword},    {CKR_PIN_INVALID, TokenError::WrongPassword},
    {CKR_PIN_LEN_RANGE, TokenError::WrongPassword},    {CKR_DEVICE_ERROR, TokenError::DeviceFailed},
    {CKR_DEVICE_MEMORY, TokenError::DeviceFailed},     {CKR_GENERAL_ERROR, TokenError::DeviceFailed},
};

const Api& findApi(const std::string& path) {
    try {
        const DynamicLibrary library(path, {});
        ZEL_IMPORT(library, C_GetFunctionList);
        Api* api = nullptr;
        if (C_GetFunctionList(&api) == CKR_OK && api) return *api;
    } catch (const ZELException& failure) {
        throw ZELPKCS11Exception(TokenError::DriverNotLoaded, failure.what());
    }
    throw ZELPKCS11Exception(TokenError::DriverNotLoaded, "C_GetFunctionList failed");
}

/// Users are counted under the lock, so that a driver is never initialised while it is being finalised.
struct Registration {
    std::mutex mutex;
    std::optional<Module> module;
    size_t users = 0;
};

// The key is the address of the function list, so two paths that lead to the same list share a
// registration. Map nodes do not move, so the reference stays good after the lock is released and
// other drivers are added.
Registration& registrationOf(const Api& api) {
    static std::mutex mutex;
    static auto* const registrations = new std::map<const Api*, Registration>;  // Exit handlers may still need it.
    const std::lock_guard lock(mutex);
    return (*registrations)[&api];
}

}  // namespace

TokenError errorOf(CK_RV result) {
    for (const auto& [code, error] : kErrors) {
        if (code == result) return error;
    }
    return TokenError::Failed;
}

void check(CK_RV result, std::string_view what) {
    if (result != CKR_OK) throw ZELPKCS11Exception(errorOf(result), concat(what, " failed: 0x", toHex(result, 8)));
}

std::string unpadded(ByteView field) {
    const std::string_view text = asText(field);
    // For "Card" and two blanks the last other character is at 3, so 4 are kept. In a field of
    // blanks alone nothing is found, and npos + 1 wraps to 0, which gives an empty string. The
    // length 2 keeps the NUL in the set.
    return std::string(text.substr(0, text.find_last_not_of(std::string_view(" \0", 2)) + 1));
}

std::shared_ptr<Module> Module::load(const std::string& path) {
    const Api& api = findApi(path);
    Registration& registration = registrationOf(api);
    {
        const std::lock_guard lock(registration.mutex);
        if (!registration.module) registration.module.emplace(api);
        // Counted only after the Module exists: if its constructor throws, the count is unchanged
        // and the next load tries again.
        ++registration.users;
    }
    return {&*registration.module, [&registration](Module*) {
                const std::lock_guard lock(registration.mutex);
                if (--registration.users == 0) registration.module.reset();
            }};
}

Module::Module(const Api& api) : api_(api) {
    CK_C_INITIALIZE_ARGS arguments{};
    arguments.flags = CKF_OS_LOCKING_OK;
    CK_RV result = call(&Api::C_Initialize, &arguments);
    // The driver cannot use the system's locks. Null arguments promise it calls from one thread at
    // a time, and with threadSafe_ false call() keeps that promise through callMutex_.
    if (result == CKR_CANT_LOCK) {
        threadSafe_ = false;
        result = call(&Api::C_Initialize, nullptr);
    }
    // Being initialised already is no failure, but then the destructor must leave the driver
    // running for whoever started it.
    initialisedHere_ = result != CKR_CRYPTOKI_ALREADY_INITIALIZED;
    if (initialisedHere_) check(result, "C_Initialize");
}

Module::~Module() {
    if (initialisedHere_) call(&Api::C_Finalize, nullptr);
}

Module::Password Module::login(CK_SLOT_ID slot, CK_SESSION_HANDLE session, const ZELPasswordEncryptor& password) {
    SecretBytes pin = password.getPassword();
    // Held across C_Login and the use of logins_, so that a second login finds the password of the
    // first already recorded.
    const std::lock_guard lock(loginMutex_);
    const CK_RV result = call(&Api::C_Login, session, CKU_USER, pin.empty() ? nullptr : pin.data(), pin.size());
    if (result != CKR_USER_ALREADY_LOGGED_IN) {
        check(result, "C_Login");
        return logins_[slot] = std::make_shared<const ZELPasswordEncryptor>(password);
    }
    Password proved = logins_[slot];
    if (!proved) return std::make_shared<const ZELPasswordEncryptor>(password);  // The application has logged in.
    const SecretBytes expected = proved->getPassword();
    // The lengths are compared first, since CRYPTO_memcmp reads the same number of bytes from
    // both. A mismatch throws the same error as a refusal by the token.
    if (pin.size() != expected.size() || CRYPTO_memcmp(pin.data(), expected.data(), pin.size()) != 0) {
        check(CKR_PIN_INCORRECT, "C_Login");
    }
    return proved;
}

}  // namespace zel::pkcs11
