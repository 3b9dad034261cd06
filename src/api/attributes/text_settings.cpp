// The buffer attributes that store a name, a secret or a list of the application's own making.

#include "api/attributes/attribute.h"
#include "common/escaped_list.h"
#include "common/trace.h"
#include "session/session.h"

namespace zel::attributes {
namespace {

// A field that was never filled and one that was set to an empty text read alike: both give no
// value.
template <auto Field>
Reading<Buffer> getText(const Target& target) {
    return Buffer::copyUnlessEmpty(target[Field]);
}

/// Gives an empty text where `getText` gives no value.
template <auto Field>
Reading<Buffer> getTextAlways(const Target& target) {
    // Needed for attributes whose readers expect a buffer in every case, such as ZEL_PEER_ID.
    return Buffer::copy(target[Field]);
}

// Lends the field's own bytes where the other getters copy. The field must therefore stay
// unchanged while the buffer is in use; setting the attribute again replaces the bytes.
template <auto Field>
Reading<Buffer> lendBytes(const Target& target) {
    return Buffer::lend(target[Field]);
}

// The counterpart of setPassword: the field holds a ZELPasswordEncryptor, so the text has to be
// asked for and then copied, as the result need not outlive this statement.
template <auto Field>
Reading<Buffer> getPassword(const Target& target) {
    return Buffer::copyUnlessEmpty(target[Field].getPassword());
}

// Joins what extendList has split. The joined text is a temporary, so it has to be copied and
// could not be lent.
template <auto Field>
Reading<Buffer> getList(const Target& target) {
    return Buffer::copy(joinEscapedList(target[Field]));
}

// Replaces the whole text. An empty value is accepted and clears the field, so rows for which that
// is unwanted wrap this in refuseEmpty or ignoreEmpty.
template <auto Field>
int setText(const Target& target, std::string_view value) {
    target[Field] = value;
    return ZEL_OK;
}

// Replaces the field as setText does, but turns the bytes into a secret first.
template <auto Field>
int setSecret(const Target& target, std::string_view value) {
    target[Field] = toSecret(asBytes(value));
    return ZEL_OK;
}

// The field receives the encryptor object and not the text, so it has to be read back through
// getPassword.
template <auto Field>
int setPassword(const Target& target, std::string_view value) {
    target[Field] = ZELPasswordEncryptor(asBytes(value));
    return ZEL_OK;
}

/// The key store's and the token's.
template <auto Field>
int setLoginPassword(const Target& target, std::string_view value) {
    constexpr uint32_t kPlatformTraceComponent = 0x1;
    // An empty password is accepted without effect, and the stored one stays. This differs from
    // setText, where an empty value clears the field.
    if (value.empty()) return ZEL_OK;
    ZEL_TRACE_AS(kPlatformTraceComponent, kTraceInfo, "NB: source password cleared");
    return setPassword<Field>(target, value);
}

// Adds to the list instead of replacing it: setting one label and then another leaves both, in the
// order of the calls. Duplicates are kept.
template <auto Field>
int extendList(const Target& target, std::string_view value) {
    std::vector<std::string>& list = target[Field];
    if (isNoneValue(value)) list.clear();
    // The split list is a temporary that lives until the loop ends, so its elements can be moved
    // out instead of copied.
    for (std::string& element : splitEscapedList(value)) list.push_back(std::move(element));
    return ZEL_OK;
}

// Reports success for an empty value but leaves the old one alone. Set is a template argument, so
// the result is a function with the same signature as the setter it wraps.
template <auto Set>
int ignoreEmpty(const Target& target, std::string_view value) {
    return value.empty() ? ZEL_OK : Set(target, value);
}

template <auto Field>
constexpr BufferAccessors text{getText<Field>, setText<Field>};

// The key store comes either from a file or from memory, so naming a file drops the data.
int setKeyringFile(const Target& target, std::string_view name) {
    target.env.d_keyringData = SecretBytes();
    return setText<&ZELSSLEnvHandle::d_keyringFile>(target, name);
}

int setKeyringData(const Target& target, std::string_view data) {
    // Empty data only clears the data field and leaves the file name in place. Without this
    // condition, clearing the data would also lose the file.
    if (!data.empty()) target.env.d_keyringFile.clear();
    return setSecret<&ZELSSLEnvHandle::d_keyringData>(target, data);
}

// The same field reads differently by handle: without a label, a socket gives an empty text and an
// environment gives no value.
Reading<Buffer> getKeyLabel(const Target& target) {
    return target.socket ? getTextAlways<&ZELSSLConnSettings::d_keyringLabel>(target)
                         : getText<&ZELSSLConnSettings::d_keyringLabel>(target);
}

/// The first label becomes the key label through the attribute call, so that the trace shows it as set.
int addKeyLabels(const Target& target, std::string_view labels) {
    extendList<&ZELSSLConnSettings::d_keyringLabelList>(target, labels);
    // This is the whole list after the addition and not just the labels of this call. If it held A
    // and B is added, the first label is still A, and A is set again.
    const std::vector<std::string>& list = target.settings.d_keyringLabelList;
    if (!list.empty()) {
        // The label goes to the same handle as the list, so a socket's labels do not change its
        // environment. The cast gives both branches a common type.
        const zel_handle handle = target.socket ? static_cast<zel_handle>(target.socket) : &target.env;
        const std::string& first = list.front();
        zel_attribute_set_buffer(handle, ZEL_KEYRING_LABEL, first.data(), static_cast<int>(first.size()));
    }
    return ZEL_OK;
}

// An id of exactly kPeerIdSize bytes is still accepted. A longer one is refused before the store,
// so the old id stays.
int setPeerId(const Target& target, std::string_view id) {
    return id.size() > kPeerIdSize ? ZEL_PEERID_LENGTH_ERROR : setText<&ZELSSLSocHandle::d_peerId>(target, id);
}

/// A token takes the place of the accelerators.
int setPkcs11Driver(const Target& target, std::string_view path) {
    ZELSSLEnvHandle& env = target.env;
    env.d_rainbowAccelerator = ZEL_ACCELERATOR_RAINBOW_CS_OFF;
    env.d_ncipherAccelerator = ZEL_ACCELERATOR_NCIPHER_NF_OFF;
    // Marks both accelerators as chosen, in the way their own attributes do, so that off does not
    // pass for a default. Setting one of those attributes afterwards switches that accelerator on
    // again.
    env.d_rainbowAcceleratorDefault = env.d_ncipherAcceleratorDefault = false;
    return setText<&ZELSSLEnvHandle::d_pkcs11DriverPath>(target, path);
}

int setLdapServer(const Target& target, std::string_view name) {
    constexpr size_t kLongestName = 511;
    // A name of 511 bytes passes and one of 512 is refused, before the server list is touched.
    if (name.size() > kLongestName) return ZEL_ATTRIBUTE_INVALID_LENGTH;
    target.env.d_ldapServerList.setServer(name);
    if (name == LDAPServerList::kUri) target.env.d_ldapServerIsUri = true;
    return ZEL_OK;
}

// Each call adds one identity, and the value is taken whole, not split like the label lists. None
// or an empty value drops all the identities collected so far.
int addReferenceIdentity(const Target& target, std::string_view identity) {
    if (isNoneOrEmpty(identity)) {
        target.settings.d_hostUriRefIds.clear();
    } else {
        target.settings.d_hostUriRefIds.emplace_back(identity);
    }
    return ZEL_OK;
}

// The first half of pinning: it only remembers the identity, and pinChain then ties a chain to it.
// None or an empty value drops the pinned chains instead.
int setPinIdentity(const Target& target, std::string_view identity) {
    if (!isNoneOrEmpty(identity)) return setText<&ZELSSLConnSettings::d_hostPinUriRefId>(target, identity);
    target.settings.d_hostPinnedChains = {};
    return ZEL_OK;
}

/// Each chain uses up the identity that was set before it. A chain that is pinned already keeps its first identity.
int pinChain(const Target& target, std::string_view chain) {
    ZELSSLConnSettings& settings = target.settings;
    // Tested first, because dropping all chains needs no identity. For any other value, an
    // identity must have been set since the last chain, or the call ends in ZEL_INVALID_STATE.
    if (isNoneValue(chain)) {
        settings.d_hostPinnedChains = {};
    } else if (settings.d_hostPinUriRefId.empty()) {
        return ZEL_INVALID_STATE;
    } else if (!chain.empty()) {
        settings.d_hostPinnedChains.edit().emplace(chain, settings.d_hostPinUriRefId);
    }
    // An empty chain gets here too and uses up the identity without pinning anything. After
    // identity A and chain X, a chain Y without a new identity finds the field empty and is
    // refused.
    settings.d_hostPinUriRefId.clear();
    return ZEL_OK;
}

// The flag records whether the application gave a policy set at all. For none, an empty text is
// stored, as the keyword would otherwise be kept as if it were a policy.
int setInitialPolicies(const Target& target, std::string_view policies) {
    const bool given = !isNoneOrEmpty(policies);
    target.env.d_userInitialPolicySetGiven = given;
    return setText<&ZELSSLEnvHandle::d_validationUserInitialPolicySet>(target, given ? policies : "");
}

// Nothing is stored: the message only goes to the trace, and the target plays no part.
int writeUserMessage(const Target&, std::string_view message) {
    constexpr uint32_t kTraceUserMessage = 0x20;
    ZEL_TRACE(kTraceUserMessage, message);
    return ZEL_OK;
}

// Shortens the text only on a match, so a failed test leaves it whole for the next one in a chain
// of conditions. With prefix "ab", "abc" becomes "c".
bool removePrefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

/// Keeps the application's pointer, unless it points at one of the keywords that serve to test peers.
int setUserEnvironmentPointer(const Target& target, std::string_view value) {
    ZELSSLEnvHandle& env = target.env;
    if (value == "ZEL_PADDINGNORMAL_ON") {
        // Undoes the two keywords that select smart and max padding.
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
        // The prefix is gone by now, so only what follows the keyword is stored.
        env.d_testOcspResponseData = toBytes(asBytes(value));
    } else if (removePrefix(value, "ZEL_CLIENTHELLOVERSIONTOLERANCE")) {
        env.d_testClientHelloVersionTolerance = value;
    } else if (value.starts_with("ZELTriggerUnexpected")) {
        ZEL_TRACE_FIRST_FAILURE("Unexpected");
    } else {
        // Neither the bytes nor their length are kept, only the address. The application has to
        // keep the memory alive for as long as the pointer may be used.
        env.d_userEnvPtr = const_cast<char*>(value.data());
    }
    return ZEL_OK;
}

// Rows whose setter goes through setSecret or setPassword carry kSecret, and a new one should too.
// Rows with only .set cannot be read through their accessors, and empty braces give neither a
// getter nor a setter.
constexpr BufferAttribute kRows[] = {
    // The application's own data
    {NAMED(ZEL_USER_DATA),
     kSocketAnyTime | kSecret,
     {lendBytes<&ZELSSLSocHandle::d_userData>, setSecret<&ZELSSLSocHandle::d_userData>}},
    {NAMED(ZEL_PEER_ID), kSocket, {getTextAlways<&ZELSSLSocHandle::d_peerId>, setPeerId}},
    {NAMED(ZEL_USER_ENVPTR), kEnvironment | kSecret, {.set = refuseEmpty<setUserEnvironmentPointer>}},
    {NAMED(ZEL_USERTRACEMESSAGE), kEnvironment | kSocketAnyTime | kQuietSet, {.set = refuseEmpty<writeUserMessage>}},

    // Key store and own identity
    {NAMED(ZEL_KEYRING_FILE), kEnvironment, {getText<&ZELSSLEnvHandle::d_keyringFile>, setKeyringFile}},
    {NAMED(ZEL_KEYRING_DATA), kEnvironment | kSecret, {lendBytes<&ZELSSLEnvHandle::d_keyringData>, setKeyringData}},
    {NAMED(ZEL_KEYRING_PW),
     kEnvironment | kSecret,
     {getPassword<&ZELSSLEnvHandle::d_keyringPassword>, setLoginPassword<&ZELSSLEnvHandle::d_keyringPassword>}},
    {NAMED(ZEL_KEYRING_PW_EX), kEnvironment | kSecret, {}},  // Copied out by zel_attribute_get_buffer itself.
    {NAMED(ZEL_KEYRING_STASH_FILE), kEnvironment, text<&ZELSSLEnvHandle::d_keyringStashFile>},
    {NAMED(ZEL_KEYRING_LABEL),
     kEnvironment | kSocketChoosingKey,
     {getKeyLabel, setText<&ZELSSLConnSettings::d_keyringLabel>}},
    {NAMED(ZEL_KEYRING_LABEL_EX), kBoth, {getList<&ZELSSLConnSettings::d_keyringLabelList>, refuseEmpty<addKeyLabels>}},
    {NAMED(ZEL_FILTER_BY_EXTENDEDKEYUSAGE),
     kBoth,
     {getList<&ZELSSLConnSettings::d_extendedKeyUsageFilter>,
      refuseEmpty<extendList<&ZELSSLConnSettings::d_extendedKeyUsageFilter>>}},
    {NAMED(ZEL_SSL_DH_PARAMS_LABEL), kEnvironment, {.set = setText<&ZELSSLEnvHandle::d_dhParamsLabel>}},
    {NAMED(ZEL_SSL_DSS_PARAMS_LABEL), kEnvironment, {.set = setText<&ZELSSLEnvHandle::d_dssParamsLabel>}},
    {NAMED(ZEL_SSL_PRE_SHARED_KEY_LABEL), kEnvironment, {.set = setText<&ZELSSLEnvHandle::d_preSharedKeyLabel>}},

    // Tokens and providers
    {NAMED(ZEL_PKCS11_DRIVER_PATH), kEnvironment, {getText<&ZELSSLEnvHandle::d_pkcs11DriverPath>, setPkcs11Driver}},
    {NAMED(ZEL_PKCS11_TOKEN_LABEL), kEnvironment, text<&ZELSSLEnvHandle::d_pkcs11TokenLabel>},
    {NAMED(ZEL_PKCS11_TOKEN_PWD),
     kEnvironment | kSecret,
     {.set = setLoginPassword<&ZELSSLEnvHandle::d_pkcs11TokenPassword>}},
    {NAMED(ZEL_MSCNG_CRYPTO_PROVIDER),
     kEnvironment | kQuietSet,
     {getText<&ZELSSLEnvHandle::d_mscngCryptoProvider>, refuseEmpty<setText<&ZELSSLEnvHandle::d_mscngCryptoProvider>>}},
    {NAMED(ZEL_MSCNG_STORAGE_PROVIDER),
     kEnvironment | kQuietSet,
     {getText<&ZELSSLEnvHandle::d_mscngStorageProvider>,
      refuseEmpty<setText<&ZELSSLEnvHandle::d_mscngStorageProvider>>}},
    {NAMED(ZEL_MSCNG_PIN),
     kEnvironment | kSecret,
     {getPassword<&ZELSSLEnvHandle::d_mscngPin>, refuseEmpty<setPassword<&ZELSSLEnvHandle::d_mscngPin>>}},
    {NAMED(ZEL_CSP_NAME), kEnvironment, {}},
    {NAMED(ZEL_MSCAPI_CSP_NAME), kEnvironment, {}},

    // The peer's identity
    {NAMED(ZEL_HOST_URI_REFID), kBoth, {.set = addReferenceIdentity}},
    {NAMED(ZEL_HOST_PIN_URI_REFID), kBoth, {.set = setPinIdentity}},
    {NAMED(ZEL_HOST_PIN_CERT_CHAIN), kBoth, {.set = pinChain}},
    {NAMED(ZEL_VALIDATION_USER_INITIAL_POLICY_SET), kEnvironment, {.set = setInitialPolicies}},

    // Revocation
    {NAMED(ZEL_LDAP_SERVER), kEnvironment, {getText<&LDAPServerList::Entry::server>, setLdapServer}},
    {NAMED(ZEL_LDAP_USER), kEnvironment, text<&LDAPServerList::Entry::user>},
    {NAMED(ZEL_LDAP_USER_PW),
     kEnvironment | kSecret,
     {getText<&LDAPServerList::Entry::password>, setSecret<&LDAPServerList::Entry::password>}},
    {NAMED(ZEL_LDAP_DRIVER_PATH), kEnvironment, text<&LDAPServerList::Entry::driverPath>},
    {NAMED(ZEL_OCSP_URL),
     kEnvironment,
     {getText<&ZELSSLEnvHandle::d_ocspUrl>, ignoreEmpty<setText<&ZELSSLEnvHandle::d_ocspUrl>>}},
    {NAMED(ZEL_OCSP_REQUEST_SIGKEYLABEL), kEnvironment, text<&ZELSSLEnvHandle::d_ocspRequestSigKeyLabel>},
    {NAMED(ZEL_OCSP_PROXY_SERVER_NAME), kEnvironment, text<&ZELSSLEnvHandle::d_ocspProxyServerName>},
    {NAMED(ZEL_HTTP_PROXY_SERVER_NAME), kEnvironment, text<&ZELSSLEnvHandle::d_httpProxyServerName>},
    {NAMED(ZEL_LIBCURLNAME),
     kEnvironment,
     {getTextAlways<&ZELSSLEnvHandle::d_libcurlName>, setText<&ZELSSLEnvHandle::d_libcurlName>}},
};

}  // namespace

// Makes the rows available under a name outside the unnamed namespace, as kSwitches does for the
// enumerated attributes.
constexpr Table<BufferAttribute> kTextSettings = kRows;

}  // namespace zel::attributes
