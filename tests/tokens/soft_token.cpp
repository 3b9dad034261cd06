/*
 * Builds SoftHSM tokens for the tests and points environments at them. The constructor saves the
 * driver's function table before a test can change it and gives SoftHSM a configuration with a
 * token directory of the fixture's own; the destructor puts the table back. makeToken sets up a
 * token through the saved table, so stubs and counters in the live one don't affect it. It stores
 * certificates as the officer and keys as the user.
 */
#include "tokens/soft_token.h"

#include <dlfcn.h>
#include <openssl/core_names.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/base/text.h"
#include "platform/pkcs11/slot.h"
#include "support/native_pki.h"

namespace zel::test {
namespace {

using namespace pkcs11;

constexpr char kOfficerPin[] = "officer-pin";

void create(const Api& api, CK_SESSION_HANDLE session, std::vector<CK_ATTRIBUTE> attributes, Template more) {
    attributes.insert(attributes.end(), more);
    // Makes the object persistent. A session object would vanish with the session, before a test
    // could use the token.
    attributes.push_back(attribute(CKA_TOKEN, kTrue));
    CK_OBJECT_HANDLE object = 0;
    check(api.C_CreateObject(session, attributes.data(), attributes.size(), &object), "making an object");
}

// The key stored for the same item carries the same CKA_ID, which is what pairs the two. The
// certificate isn't private, so it can be read without a login. Under PKCS #11 only the security
// officer may set CKA_TRUSTED to true, so this has to run under that login.
void storeCertificate(const Api& api, CK_SESSION_HANDLE session, const TokenItem& item) {
    const ByteView name = asBytes(item.label);
    create(api, session, {attribute(CKA_ID, name), attribute(CKA_LABEL, name)},
           {attribute(CKA_CLASS, CKO_CERTIFICATE), attribute(CKA_CERTIFICATE_TYPE, CKC_X_509),
            attribute(CKA_SUBJECT, name), attribute(CKA_VALUE, item.identity.certificate),
            attribute(CKA_PRIVATE, kFalse), attribute(CKA_TRUSTED, item.trusted ? kTrue : kFalse)});
}

void storeKey(const Api& api, CK_SESSION_HANDLE session, const TokenItem& item) {
    const OwnedKey key = decodeKey(item.identity.privateKey);
    const auto number = [&](const char* name) { return keyNumber(key.get(), name); };
    // A CK_ATTRIBUTE holds only a pointer to its value, and common outlives its own statement, so
    // the class needs a named variable. The temporaries in the calls below last until create
    // returns.
    const CK_OBJECT_CLASS objectClass = CKO_PRIVATE_KEY;
    const std::vector common = {attribute(CKA_CLASS, objectClass),
                                attribute(CKA_ID, asBytes(item.label)),
                                attribute(CKA_SENSITIVE, kTrue),
                                attribute(CKA_EXTRACTABLE, kFalse),
                                attribute(CKA_SIGN, kTrue),
                                attribute(CKA_PRIVATE, kTrue),
                                attribute(CKA_ALWAYS_AUTHENTICATE, item.alwaysAuthenticate ? kTrue : kFalse)};
    if (EVP_PKEY_is_a(key.get(), "EC")) {
        create(api, session, common,
               {attribute(CKA_KEY_TYPE, CKK_EC), attribute(CKA_VALUE, number(OSSL_PKEY_PARAM_PRIV_KEY)),
                attribute(CKA_EC_PARAMS, item.identity.parsed()->keyAlgorithm().parameters)});
    } else {
        create(api, session, common,
               {attribute(CKA_KEY_TYPE, CKK_RSA), attribute(CKA_DECRYPT, kTrue),
                attribute(CKA_MODULUS, number(OSSL_PKEY_PARAM_RSA_N)),
                attribute(CKA_PUBLIC_EXPONENT, number(OSSL_PKEY_PARAM_RSA_E)),
                attribute(CKA_PRIVATE_EXPONENT, number(OSSL_PKEY_PARAM_RSA_D)),
                attribute(CKA_PRIME_1, number(OSSL_PKEY_PARAM_RSA_FACTOR1)),
                attribute(CKA_PRIME_2, number(OSSL_PKEY_PARAM_RSA_FACTOR2)),
                attribute(CKA_EXPONENT_1, number(OSSL_PKEY_PARAM_RSA_EXPONENT1)),
                attribute(CKA_EXPONENT_2, number(OSSL_PKEY_PARAM_RSA_EXPONENT2)),
                attribute(CKA_COEFFICIENT, number(OSSL_PKEY_PARAM_RSA_COEFFICIENT1))});
    }
}

CK_SLOT_ID slotLabelled(const Module& module, std::string_view label) {
    for (const CK_SLOT_ID slot : module.list(&Api::C_GetSlotList, kTrue, "listing slots")) {
        CK_TOKEN_INFO info{};
        module.call(&Api::C_GetTokenInfo, slot, &info);
        // Token labels are padded with blanks to a fixed width, so the padding is removed before
        // comparing.
        if (unpadded(info.label) == label) return slot;
    }
    throw std::runtime_error("no such token");
}

}  // namespace

CK_FUNCTION_LIST& SoftTokens::driver() {
    // Loaded once and never closed, so the returned reference stays valid. It is the library's own
    // table: a write to it changes the calls of everyone in the process who goes through it.
    static void* const library = dlopen(ZELSSL_SOFTHSM, RTLD_NOW);
    if (!library) throw std::runtime_error("SoftHSM 2 is not installed");
    Api* api = nullptr;
    reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"))(&api);
    return *api;
}

const CK_FUNCTION_LIST& SoftTokens::original() {
    // Copied on the first call only, so that call has to come before any change to the table.
    static const Api copy = driver();
    return copy;
}

SoftTokens::SoftTokens() {
    // Called for its effect alone: it takes the copy while the table is still untouched.
    original();
    mkdir(directory_.path("tokens").c_str(), S_IRWXU);
    configure({});
}

SoftTokens::~SoftTokens() {
    driver() = original();
}

// Writes the whole file anew, so extra lines from an earlier call are dropped. SoftHSM reads it
// when it is initialised, so a change counts from the next start.
void SoftTokens::configure(std::string_view extraLines) {
    const std::string text = concat("directories.tokendir = ", directory_.path("tokens"), '\n', extraLines);
    setenv("SOFTHSM2_CONF", directory_.write("softhsm2.conf", text).c_str(), true);
}

// The token directory stays the same, so tokens made earlier remain.
void SoftTokens::offerOnly(std::string_view mechanisms) {
    configure(concat("slots.mechanisms = ", mechanisms, '\n'));
}

CK_SLOT_ID SoftTokens::makeToken(std::string_view label, const std::vector<TokenItem>& items) {
    const Api& api = original();
    const ByteView officerPin = asBytes(kOfficerPin), pin = asBytes(kPin);
    {
        const Module module(api);
        const CK_SLOT_ID slot = slotLabelled(module, "");
        std::string field(label);
        // C_InitToken takes no length for the label and reads 32 bytes, so "card" gets 28 blanks.
        // A longer label is cut.
        field.resize(sizeof CK_TOKEN_INFO().label, ' ');
        check(api.C_InitToken(slot, input(officerPin), officerPin.size(), input(asBytes(field))), "making a token");

        CK_SESSION_HANDLE session = 0;
        check(api.C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session), "opening");
        // Only the officer can set the user's PIN, and doing so needs the read-write session
        // opened above.
        check(api.C_Login(session, CKU_SO, input(officerPin), officerPin.size()), "the officer's login");
        check(api.C_InitPIN(session, input(pin), pin.size()), "setting the PIN");
        for (const TokenItem& item : items) storeCertificate(api, session, item);
        // Sessions share one login state, so the user's login would be refused while the officer
        // is still logged in.
        api.C_Logout(session);
        check(api.C_Login(session, CKU_USER, input(pin), pin.size()), "the user's login");
        // The keys are private objects, which only the logged-in user may create.
        for (const TokenItem& item : items) {
            if (item.withKey) storeKey(api, session, item);
        }
    }
    return slotLabelled(Module(api), label);  // A new start numbers the slots anew.
}

Environment& SoftTokens::useToken(Environment& environment, std::string_view label, std::string_view pin) {
    environment.set(ZEL_PKCS11_DRIVER_PATH, ZELSSL_SOFTHSM);
    return environment.set(ZEL_PKCS11_TOKEN_LABEL, label).set(ZEL_PKCS11_TOKEN_PWD, pin);
}

Environment& SoftTokens::serveFromToken(Environment& environment, std::string_view token, std::string_view key) {
    useToken(environment.client(), token).set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION);
    // For token "card" and key "me" the label is "card:me", the same form in which a client is
    // offered the key.
    return environment.set(ZEL_KEYRING_LABEL, concat(token, ':', key));
}

}  // namespace zel::test
