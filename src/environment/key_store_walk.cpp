/*
 * Reads an environment's key store, and then its token if there is one, into a single
 * `KeyStoreContents`. `walkDB` opens the store, applies the protection rule and passes both
 * sources to one `KeyStoreWalk`, which sorts certificates into anchors and intermediates, collects
 * CA names and creates key records. The records are not loaded here, so a bad chain or key pair
 * does not show during the walk. Token keys are appended after those of the store, so a search
 * from the back meets them first.
 */
#include "environment/key_store_walk.h"

#include "common/exception.h"
#include "common/trace.h"
#include "environment/attached_tokens.h"
#include "platform/base/clock.h"
#include "settings/env_handle.h"

namespace zel {
namespace {

/// Nothing if the environment relies on a system store, which this platform does not have.
std::optional<ZELDataStore> openKeyStore(const ZELSSLEnvHandle& environment,
                                         const ZELKRYCompositeAlgorithmFactory& factory) {
    const SecretBytes password = environment.d_keyringPassword.getPassword();
    // Data in memory wins over a file name when both are set.
    if (!environment.d_keyringData.empty())
        return ZELDataStore::fromBytes(factory, environment.d_keyringData, password);
    if (!environment.d_keyringFile.empty()) return ZELDataStore::fromFile(factory, environment.d_keyringFile, password);
    // No store is not an error here: the walk then covers the token alone. Without these settings
    // a missing name throws.
    if (environment.d_mscapiEnable || environment.d_mscngEnable) return std::nullopt;
    throw ZELException(PlatformError::InvalidParameter, "keyFileName");
}

// The result is a view of one of the arguments, so the text behind both must outlive it.
std::string_view labelOr(std::string_view configured, std::string_view fallback) {
    return configured.empty() ? fallback : configured;
}

// Holds references to the environment, factory and contents, which must all outlive it. Both
// `read` overloads add to the same contents.
class KeyStoreWalk {
public:
    KeyStoreWalk(ZELSSLEnvHandle& environment, const ZELKRYCompositeAlgorithmFactory& factory,
                 KeyStoreContents& contents)
        : environment_(environment), factory_(factory), contents_(contents) {}

    void read(const ZELDataStore& store) {
        ZEL_TRACE_INFO("ZELP12DataStore");
        if (environment_.d_userInitialPolicySetGiven) readInitialPolicies(store);
        readDhParameters(store);
        readDssParameters(store);
        readPreSharedKey(store);
        // Certificates go before keys, so their anchors and CA names come first in the lists.
        for (const ZELCertItem& item : store.certificates) readCertificate(item);
        for (const ZELKeyCertItem& item : store.keys) readKey(item);
    }

    /// Certificates on a token are taken whatever their dates, and its keys are never the default.
    void read(const Token& token) {
        const std::string tokenLabel = token.label();
        const ZELDataStore items = token.items(factory_);
        for (const ZELCertItem& item : items.certificates) {
            const bool trusted = isTrustedOnToken(item);
            traceCertificate(item, "ZELContext::walkDB() p11 walking label - ");
            addCaName(item.certificate->subject().der());
            keep(item.certificate, trusted, "p11 trustPoint - ", item.label);
        }
        for (const ZELKeyCertItem& item : items.keys) {
            const std::string label = tokenKeyName(tokenLabel, item);
            contents_.keys.push_back(std::make_unique<ZELKeyRecord>(item, label));
            ZEL_TRACE_INFO("ZELContext::walkDB() p11 key - ", label);
            ZEL_TRACE_INFO("Subject = ", item.certificate->subject().toString());
            keep(item.certificate, isTrustedOnToken(item), "p11 trustPoint - ", label);
        }
    }

private:
    // Unless `d_pkcs11OnlyTrusted` is set, everything on the token counts as trusted, whatever its
    // own mark.
    bool isTrustedOnToken(const ZELCertItem& item) const {
        if (item.trusted || !environment_.d_pkcs11OnlyTrusted) return true;
        ZEL_TRACE_INFO("TrustedCertificate = false");
        return false;
    }

    void readInitialPolicies(const ZELDataStore& store) {
        const CertificatePtr certificate = store.findCertificate(environment_.d_validationUserInitialPolicySet);
        // A missing certificate or extension leaves the policies empty, which `walkDB` traces as
        // not found without failing.
        const auto* policies = certificate ? certificate->findExtension(oid::kCertificatePolicies) : nullptr;
        if (policies) contents_.initialPolicies = decodeCertificatePolicies(policies->value);
    }

    void readDhParameters(const ZELDataStore& store) {
        const uint32_t minimumBits = environment_.d_dhParamsMinimumBits;
        // Generated parameters replace stored ones, which are then not even looked up.
        if (environment_.d_dhParamsEphemeral) {
            contents_.dhParameters = DhParameters::generate(factory_, minimumBits);
            return;
        }
        const std::string_view label = labelOr(environment_.d_dhParamsLabel, "defaultDhParams");
        const SecretItem* item = store.findSecret(SecretKind::DhParameters, label);
        // Having no stored parameters is allowed, whatever the minimum; only an item that is there
        // gets checked.
        if (!item) return;

        std::optional<DhParameters> parameters = DhParameters::decode(item->value);
        if (!parameters) ZEL_TRACE_INFO("bad DhParams - ", label);
        // Parameters that cannot be decoded count as 0 bits, so any minimum above 0 refuses them.
        // With a minimum of 2048, an item of 1024 bits throws and one of 2048 is kept.
        if (const unsigned bits = parameters ? parameters->bits() : 0; bits < minimumBits) {
            ZEL_TRACE_ERROR("minimal_dh_param_bits:", minimumBits, " > ", bits);
            throw ZELException(PlatformError::InvalidParameter, "invalid DH prams");
        }
        contents_.dhParameters = std::move(parameters);
    }

    void readDssParameters(const ZELDataStore& store) {
        const std::string_view label = labelOr(environment_.d_dssParamsLabel, "defaultDssParams");
        const SecretItem* item = store.findSecret(SecretKind::DssParameters, label);
        if (!item) return;
        contents_.dssParameters = DssParameters::decode(item->value);
        // Unlike bad DH parameters, these are only traced, and the field stays empty.
        if (!contents_.dssParameters) ZEL_TRACE_INFO("bad DssParams - ", label);
    }

    void readPreSharedKey(const ZELDataStore& store) {
        const std::string_view label = labelOr(environment_.d_preSharedKeyLabel, "defaultPsk");
        const SecretItem* item = store.findSecret(SecretKind::PreSharedKey, label);
        if (!item) return;
        ZEL_TRACE_INFO("using PSK - ", label, " - size: ", item->value.size());
        // The minimum itself is enough: if it is 16, a key of 15 bytes throws and one of 16 is
        // kept.
        if (item->value.size() < environment_.d_minimalPskSize) {
            ZEL_TRACE_ERROR("minimal_psk_size:", environment_.d_minimalPskSize, " > ", item->value.size());
            throw ZELException(PlatformError::InvalidParameter, "invalid PSK length");
        }
        contents_.preSharedKey = item->value;
    }

    void traceCertificate(const ZELCertItem& item, const char* heading) const {
        ZEL_TRACE_INFO(heading, item.label);
        // Only traces: the configured label belongs to an item that came without a private key.
        if (item.label == environment_.d_settings.d_keyringLabel) {
            ZEL_TRACE_INFO("ERROR:ZEL_KEYRING_LABEL:\"", item.label, "\": has no private key for SSL");
        }
        ZEL_TRACE_INFO("Subject = ", item.certificate->subject().toString());
    }

    void readCertificate(const ZELCertItem& item) {
        const Certificate& certificate = *item.certificate;
        traceCertificate(item, "ZELContext::walkDB() walking label - ");
        // An untrusted certificate in the store is dropped altogether, not kept as an
        // intermediate.
        if (!item.trusted) return;

        // Has to come before the date check, or the expiry callbacks would not hear of the
        // certificates skipped there.
        reportExpiry(item);
        if (now_ < certificate.notBefore() || now_ > certificate.notAfter()) {
            ZEL_TRACE_INFO("Label - ", item.label, " invalid time - skipped");
            return;
        }
        trust(item, "trustPoint - ");
    }

    /// A key's certificate is kept even when it is out of date: using the key then says so.
    void readKey(const ZELKeyCertItem& item) {
        ZEL_TRACE_INFO("ZELContext::walkDB() walking key - ", item.label);
        ZEL_TRACE_INFO("Subject = ", item.certificate->subject().toString());
        // The trust mark decides only whether the certificate joins the trust lists; the key
        // record is made either way.
        if (item.trusted) {
            reportExpiry(item);
            trust(item, "trust point  - ");
        }
        // The record keeps the key store's password, against which `getIsPasswordValid` compares.
        contents_.keys.push_back(std::make_unique<ZELKeyRecord>(item, item.label, environment_.d_keyringPassword));
        if (item.isDefault) {
            // Points at the record itself, not at its place in the vector, so it stays good as
            // `keys` grows. A later default replaces an earlier one.
            contents_.defaultKey = contents_.keys.back().get();
            ZEL_TRACE_INFO("found default");
        }
    }

    void reportExpiry(const ZELCertItem& item) {
        environment_.d_certExpiry.check(&environment_, item.label, item.certificate->notAfter());
    }

    void trust(const ZELCertItem& item, const char* anchorTrace) {
        addCaName(item.certificate->subject().der());
        keep(item.certificate, true, anchorTrace, item.label);
    }

    // Both conditions are needed for an anchor. A trusted certificate that another one issued, or
    // an untrusted one from a token, lands among the intermediates.
    void keep(const CertificatePtr& certificate, bool trusted, const char* anchorTrace, std::string_view label) {
        if (trusted && certificate->isSelfSigned()) {
            ZEL_TRACE_INFO(anchorTrace, label);
            contents_.anchors.push_back(certificate);
        } else {
            contents_.intermediates.push_back(certificate);
        }
    }

    /// A name that would make the list too long for a CertificateRequest is left out.
    void addCaName(ByteView name) {
        constexpr size_t kRoom = 0xFFFB;
        // The sum leaves out the 2-byte length of the new name. With 65431 bytes in the list, a
        // name of 100 just fits and brings it to 65533, while one of 101 is dropped. A shorter
        // name may still fit afterwards.
        if (contents_.caNameList.size() + name.size() > kRoom) return;
        appendWithLength(contents_.caNameList, name, sizeof(uint16_t));
    }

    ZELSSLEnvHandle& environment_;
    const ZELKRYCompositeAlgorithmFactory& factory_;
    KeyStoreContents& contents_;
    // Read once, so that one walk judges all the store's certificates at the same time.
    const int64_t now_ = currentTime();
};

}  // namespace

KeyStoreContents walkDB(ZELSSLEnvHandle& environment, const ZELKRYCompositeAlgorithmFactory& factory,
                        const AttachedTokens& tokens) {
    const std::optional<ZELDataStore> store = openKeyStore(environment, factory);
    // Checked before the walk starts, so a refused store triggers no expiry callbacks. A token is
    // not subject to this rule.
    if (store && environment.d_ccEnforceStrongKeyDatabase && !store->isProtected) {
        throw ZELException(PlatformError::StoreMalformed, "the key store has no MAC, or a key that is not encrypted");
    }

    ZEL_TRACE_FUNCTION("ZELContext::walkDB");
    KeyStoreContents contents;
    KeyStoreWalk walk(environment, factory, contents);
    if (store) walk.read(*store);
    // Stands outside `read` so that the result is also traced when there is no store.
    if (environment.d_userInitialPolicySetGiven) {
        ZEL_TRACE_INFO(contents.initialPolicies.empty() ? "InitialPolicy not found" : "InitialPolicy found");
    }
    if (tokens.token) walk.read(*tokens.token);
    return contents;
}

}  // namespace zel
