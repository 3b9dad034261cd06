// The buffer attributes that store a name, a secret or a list of the application's own making.

#include "api/attributes/attribute.h"
#include "common/escaped_list.h"
#include "common/trace.h"
#include "session/session.h"

namespace zel::attributes {
namespace {

using E = Environment;
using S = Settings;
using Ldap = LDAPServerList::Entry;

template <auto Field>
Reading<Buffer> getText(const Target& target) {
    return Buffer::copyUnlessEmpty(target[Field]);
}

/// Gives an empty text where `getText` gives no value.
template <auto Field>
Reading<Buffer> getTextAlways(const Target& target) {
    return Buffer::copy(target[Field]);
}

template <auto Field>
Reading<Buffer> lendBytes(const Target& target) {
    return Buffer::lend(target[Field]);
}

template <auto Field>
Reading<Buffer> getPassword(const Target& target) {
    return Buffer::copyUnlessEmpty(target[Field].getPassword());
}

template <auto Field>
Reading<Buffer> getList(const Target& target) {
    return Buffer::copy(joinEscapedList(target[Field]));
}

template <auto Field>
int setText(const Target& target, std::string_view value) {
    target[Field] = value;
    return ZEL_OK;
}

template <auto Field>
int setSecret(const Target& target, std::string_view value) {
    target[Field] = toSecret(asBytes(value));
    return ZEL_OK;
}

template <auto Field>
int setPassword(const Target& target, std::string_view value) {
    target[Field] = ZELPasswordEncryptor(asBytes(value));
    return ZEL_OK;
}

/// The key store's and the token's.
template <auto Field>
int setLoginPassword(const Target& target, std::string_view value) {
    constexpr uint32_t kPlatformTraceComponent = 0x1;
    if (value.empty()) return ZEL_OK;
    ZEL_TRACE_AS(kPlatformTraceComponent, kTraceInfo, "NB: source password cleared");
    return setPassword<Field>(target, value);
}

template <auto Field>
int extendList(const Target& target, std::string_view value) {
    std::vector<std::string>& list = target[Field];
    if (isNoneValue(value)) list.clear();
    for (std::string& element : splitEscapedList(value)) list.push_back(std::move(element));
    return ZEL_OK;
}

template <auto Set>
int ignoreEmpty(const Target& target, std::string_view value) {
    return value.empty() ? ZEL_OK : Set(target, value);
}

template <auto Field>
constexpr BufferAccessors text{getText<Field>, setText<Field>};

int setKeyringFile(const Target& target, std::string_view name) {
    target.env.d_keyringData = SecretBytes();
    return setText<&E::d_keyringFile>(target, name);
}

int setKeyringData(const Target& target, std::string_view data) {
    if (!data.empty()) target.env.d_keyringFile.clear();
    return setSecret<&E::d_keyringData>(target, data);
}

Reading<Buffer> getKeyLabel(const Target& target) {
    return target.socket ? getTextAlways<&S::d_keyringLabel>(target) : getText<&S::d_keyringLabel>(target);
}

/// The first label becomes the key label through the attribute call, so that the trace shows it as set.
int addKeyLabels(const Target& target, std::string_view labels) {
    extendList<&S::d_keyringLabelList>(target, labels);
    const std::vector<std::string>& list = target.settings.d_keyringLabelList;
    if (!list.empty()) {
        const zel_handle handle = target.socket ? static_cast<zel_handle>(target.socket) : &target.env;
        const std::string& first = list.front();
        zel_attribute_set_buffer(handle, ZEL_KEYRING_LABEL, first.data(), static_cast<int>(first.size()));
    }
    return ZEL_OK;
}

int setPeerId(const Target& target, std::string_view id) {
    return id.size() > kPeerIdSize ? ZEL_PEERID_LENGTH_ERROR : setText<&Socket::d_peerId>(target, id);
}

/// A token takes the place of the accelerators.
int setPkcs11Driver(const Target& target, std::string_view path) {
    E& env = target.env;
    env.d_rainbowAccelerator = ZEL_ACCELERATOR_RAINBOW_CS_OFF;
    env.d_ncipherAccelerator = ZEL_ACCELERATOR_NCIPHER_NF_OFF;
    env.d_rainbowAcceleratorDefault = env.d_ncipherAcceleratorDefault = false;
    return setText<&E::d_pkcs11DriverPath>(target, path);
}

int setLdapServer(const Target& target, std::string_view name) {
    constexpr size_t kLongestName = 511;
    if (name.size() > kLongestName) return ZEL_ATTRIBUTE_INVALID_LENGTH;
    target.env.d_ldapServerList.setServer(name);
    if (name == LDAPServerList::kUri) target.env.d_ldapServerIsUri = true;
    return ZEL_OK;
}

int addReferenceIdentity(const Target& target, std::string_view identity) {
    if (isNoneOrEmpty(identity)) {
        target.settings.d_hostUriRefIds.clear();
    } else {
        target.settings.d_hostUriRefIds.emplace_back(identity);
    }
    return ZEL_OK;
}

int setPinIdentity(const Target& target, std::string_view identity) {
    if (!isNoneOrEmpty(identity)) return setText<&S::d_hostPinUriRefId>(target, identity);
    target.settings.d_hostPinnedChains = {};
    return ZEL_OK;
}

/// Each chain uses up the identity that was set before it. A chain that is pinned already keeps its first identity.
int pinChain(const Target& target, std::string_view chain) {
    S& settings = target.settings;
    if (isNoneValue(chain)) {
        settings.d_hostPinnedChains = {};
    } else if (settings.d_hostPinUriRefId.empty()) {
        return ZEL_INVALID_STATE;
    } else if (!chain.empty()) {
        settings.d_hostPinnedChains.edit().emplace(chain, settings.d_hostPinUriRefId);
    }
    settings.d_hostPinUriRefId.clear();
    return ZEL_OK;
}

int setInitialPolicies(const Target& target, std::string_view policies) {
    const bool given = !isNoneOrEmpty(policies);
    target.env.d_userInitialPolicySetGiven = given;
    return setText<&E::d_validationUserInitialPolicySet>(target, given ? policies : "");
}

int writeUserMessage(const Target&, std::string_view message) {
    constexpr uint32_t kTraceUserMessage = 0x20;
    ZEL_TRACE(kTraceUserMessage, message);
    return ZEL_OK;
}

bool removePrefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

/// Keeps the application's pointer, unless it points at one of the keywords that serve to test peers.
int setUserEnvironmentPointer(const Target& target, std::string_view value) {
    E& env = target.env;
    if (value == "ZEL_PADDINGNORMAL_ON") {
        env.d_testPaddingSmart = env.d_testPaddingMax = false;
    } else if (value == "ZEL_PADDINGSMART_ON") {
        env.d_testPaddingSmart = true;
    } else if (value == "ZEL_PADDINGMAX_ON") {
        env.d_testPaddingMax = true;
    } else if (value == "ZEL_PADDINGFLIP_ON") {
        env.d_testPaddingFlip = true;
    } else if (value == "ZEL_CERTIFICATEMESSAGE_NOCHAIN") {
        target.settings.d_certificateMessageNoChain = true;
    } else if (removePrefix(value, "ZEL_TEST_OCSP_RESPONSEDATA")) {
        env.d_testOcspResponseData = toBytes(asBytes(value));
    } else if (removePrefix(value, "ZEL_CLIENTHELLOVERSIONTOLERANCE")) {
        env.d_testClientHelloVersionTolerance = value;
    } else if (value.starts_with("ZELTriggerUnexpected")) {
        ZEL_TRACE_FIRST_FAILURE("Unexpected");
    } else {
        env.d_userEnvPtr = const_cast<char*>(value.data());
    }
    return ZEL_OK;
}

constexpr BufferAttribute kRows[] = {
    // The application's own data
    {NAMED(ZEL_USER_DATA), kSocketAnyTime | kSecret, {lendBytes<&Socket::d_userData>, setSecret<&Socket::d_userData>}},
    {NAMED(ZEL_PEER_ID), kSocket, {getTextAlways<&Socket::d_peerId>, setPeerId}},
    {NAMED(ZEL_USER_ENVPTR), kEnv | kSecret, {.set = refuseEmpty<setUserEnvironmentPointer>}},
    {NAMED(ZEL_USERTRACEMESSAGE), kEnv | kSocketAnyTime | kQuietSet, {.set = refuseEmpty<writeUserMessage>}},

    // Key store and own identity
    {NAMED(ZEL_KEYRING_FILE), kEnv, {getText<&E::d_keyringFile>, setKeyringFile}},
    {NAMED(ZEL_KEYRING_DATA), kEnv | kSecret, {lendBytes<&E::d_keyringData>, setKeyringData}},
    {NAMED(ZEL_KEYRING_PW),
     kEnv | kSecret,
     {getPassword<&E::d_keyringPassword>, setLoginPassword<&E::d_keyringPassword>}},
    {NAMED(ZEL_KEYRING_PW_EX), kEnv | kSecret, {}},  // Copied out by zel_attribute_get_buffer itself.
    {NAMED(ZEL_KEYRING_STASH_FILE), kEnv, text<&E::d_keyringStashFile>},
    {NAMED(ZEL_KEYRING_LABEL), kEnv | kSocketChoosingKey, {getKeyLabel, setText<&S::d_keyringLabel>}},
    {NAMED(ZEL_KEYRING_LABEL_EX), kBoth, {getList<&S::d_keyringLabelList>, refuseEmpty<addKeyLabels>}},
    {NAMED(ZEL_FILTER_BY_EXTENDEDKEYUSAGE),
     kBoth,
     {getList<&S::d_extendedKeyUsageFilter>, refuseEmpty<extendList<&S::d_extendedKeyUsageFilter>>}},
    {NAMED(ZEL_SSL_DH_PARAMS_LABEL), kEnv, {.set = setText<&E::d_dhParamsLabel>}},
    {NAMED(ZEL_SSL_DSS_PARAMS_LABEL), kEnv, {.set = setText<&E::d_dssParamsLabel>}},
    {NAMED(ZEL_SSL_PRE_SHARED_KEY_LABEL), kEnv, {.set = setText<&E::d_preSharedKeyLabel>}},

    // Tokens and providers
    {NAMED(ZEL_PKCS11_DRIVER_PATH), kEnv, {getText<&E::d_pkcs11DriverPath>, setPkcs11Driver}},
    {NAMED(ZEL_PKCS11_TOKEN_LABEL), kEnv, text<&E::d_pkcs11TokenLabel>},
    {NAMED(ZEL_PKCS11_TOKEN_PWD), kEnv | kSecret, {.set = setLoginPassword<&E::d_pkcs11TokenPassword>}},
    {NAMED(ZEL_MSCNG_CRYPTO_PROVIDER),
     kEnv | kQuietSet,
     {getText<&E::d_mscngCryptoProvider>, refuseEmpty<setText<&E::d_mscngCryptoProvider>>}},
    {NAMED(ZEL_MSCNG_STORAGE_PROVIDER),
     kEnv | kQuietSet,
     {getText<&E::d_mscngStorageProvider>, refuseEmpty<setText<&E::d_mscngStorageProvider>>}},
    {NAMED(ZEL_MSCNG_PIN), kEnv | kSecret, {getPassword<&E::d_mscngPin>, refuseEmpty<setPassword<&E::d_mscngPin>>}},
    {NAMED(ZEL_CSP_NAME), kEnv, {}},
    {NAMED(ZEL_MSCAPI_CSP_NAME), kEnv, {}},

    // The peer's identity
    {NAMED(ZEL_HOST_URI_REFID), kBoth, {.set = addReferenceIdentity}},
    {NAMED(ZEL_HOST_PIN_URI_REFID), kBoth, {.set = setPinIdentity}},
    {NAMED(ZEL_HOST_PIN_CERT_CHAIN), kBoth, {.set = pinChain}},
    {NAMED(ZEL_VALIDATION_USER_INITIAL_POLICY_SET), kEnv, {.set = setInitialPolicies}},

    // Revocation
    {NAMED(ZEL_LDAP_SERVER), kEnv, {getText<&Ldap::server>, setLdapServer}},
    {NAMED(ZEL_LDAP_USER), kEnv, text<&Ldap::user>},
    {NAMED(ZEL_LDAP_USER_PW), kEnv | kSecret, {getText<&Ldap::password>, setSecret<&Ldap::password>}},
    {NAMED(ZEL_LDAP_DRIVER_PATH), kEnv, text<&Ldap::driverPath>},
    {NAMED(ZEL_OCSP_URL), kEnv, {getText<&E::d_ocspUrl>, ignoreEmpty<setText<&E::d_ocspUrl>>}},
    {NAMED(ZEL_OCSP_REQUEST_SIGKEYLABEL), kEnv, text<&E::d_ocspRequestSigKeyLabel>},
    {NAMED(ZEL_OCSP_PROXY_SERVER_NAME), kEnv, text<&E::d_ocspProxyServerName>},
    {NAMED(ZEL_HTTP_PROXY_SERVER_NAME), kEnv, text<&E::d_httpProxyServerName>},
    {NAMED(ZEL_LIBCURLNAME), kEnv, {getTextAlways<&E::d_libcurlName>, setText<&E::d_libcurlName>}},
};

}  // namespace

constexpr Table<BufferAttribute> kTextSettings = kRows;

}  // namespace zel::attributes
