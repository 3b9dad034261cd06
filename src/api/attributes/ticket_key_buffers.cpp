// The attributes through which the servers of one site share their session-ticket keys.

#include "api/attributes/attribute.h"
#include "environment/context.h"

namespace zel::attributes {
namespace {

/// Makes a key to distribute. The key in use is never shown.
Reading<Buffer> makeKey(const Target& target) {
    // Every read draws a fresh random key and installs nothing, so two reads give two different
    // keys. A key takes effect on a server, this one included, when it is set there through
    // installKey.
    const ZELContext& context = *target.env.d_context;
    const SecretBytes key = context.factory().randomSecret(kTicketKeySize);
    const std::string label = target.env.d_ticketKeys.keyLabel();
    if (label.empty()) return Buffer::copy(key);

    // With a label set, the new key leaves in RSA-encrypted form, which installKey on a server
    // with the matching private key can undo.
    const ZELKeyRecord* wrappingKey = context.GetKeyByLabel(label);
    if (!wrappingKey) return Reading<Buffer>::refused(ZEL_ERROR_BAD_KEYFILE_LABEL);
    return Buffer::copy(wrappingKey->GetPublicKey().rsaEncrypt(key));
}

int installKey(const Target& target, std::string_view value) {
    SecretBytes key = toSecret(asBytes(value));
    if (const std::string label = target.env.d_ticketKeys.keyLabel(); !label.empty()) {
        // A wrapped key needs the context to find its private key, so it is refused until there is
        // one. Without a label the key can be installed earlier.
        if (target.isConfigurable() || !target.env.d_context) return ZEL_INVALID_STATE;
        const ZELKeyRecord* wrappingKey = target.env.d_context->GetKeyByLabel(label);
        if (!wrappingKey) return ZEL_ERROR_BAD_KEYFILE_LABEL;
        key = wrappingKey->GetPrivateKey().rsaDecrypt(key);
    }
    // The length is checked after unwrapping, so it applies to the plain key and not to the longer
    // RSA ciphertext.
    if (key.size() != kTicketKeySize) return ZEL_ATTRIBUTE_INVALID_LENGTH;
    target.env.d_ticketKeys.installKey(key);
    return ZEL_OK;
}

// The label is stored unchecked; an unknown one shows up later as ZEL_ERROR_BAD_KEYFILE_LABEL from
// makeKey or installKey. Set it before the key, because installKey reads it to decide whether the
// value is wrapped.
int setKeyLabel(const Target& target, std::string_view label) {
    target.env.d_ticketKeys.setKeyLabel(std::string(label));
    return ZEL_OK;
}

Reading<Buffer> makeName(const Target& target) {
    return Buffer::copy(target.env.d_context->factory().randomBytes(kTicketKeyNameSize));
}

int setName(const Target& target, std::string_view name) {
    target.env.d_ticketKeys.setName(asBytes(name));
    return ZEL_OK;
}

constexpr BufferAttribute kRows[] = {
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_KEY),
     kEnvironmentAnyTime | kInitialised | kSecret,
     {makeKey, refuseEmpty<installKey>}},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_KEY_KEYLABEL), kEnvironmentAnyTime, {.set = refuseEmpty<setKeyLabel>}},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_NAME), kEnvironmentAnyTime | kInitialised, {makeName, refuseEmpty<setName>}},
};

}  // namespace

constexpr Table<BufferAttribute> kTicketKeyBuffers = kRows;

}  // namespace zel::attributes
