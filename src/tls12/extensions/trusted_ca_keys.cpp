/*
 * Lets a client name the authorities it trusts, so that the server picks a key whose chain ends in
 * one of them. The client lists its CA certificates in the form that the settings select. The
 * server compares the last certificate of each configured key's chain with that list, keeps the
 * labels that match as candidates for its key, and acknowledges with an empty reply.
 */
#include "environment/context.h"
#include "platform/crypto/digest.h"
#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

using IdentifierType = SSLV3Extension_TCA::IdentifierType;

// A name is sent as its DER bytes, while the two hash forms differ in what is hashed: the
// subject's public key or the whole certificate.
Bytes identify(const ZELKRYCompositeAlgorithmFactory& factory, const Certificate& authority, IdentifierType type) {
    if (type == IdentifierType::X509Name) return toBytes(authority.subject().der());
    const ByteView hashed = type == IdentifierType::KeySha1Hash ? authority.subjectPublicKey() : authority.der();
    return toBytes(digestData(factory, HashAlgorithm::Sha1, hashed));
}

/// Whether the key's chain ends in one of the authorities.
bool matchTrustedAuthorities(const ZELKRYCompositeAlgorithmFactory& factory, const SSLV3Extension_TCA& offer,
                             const ZELKeyRecord& key) {
    if (key.chain().empty()) return false;
    for (const auto type : {IdentifierType::KeySha1Hash, IdentifierType::X509Name, IdentifierType::CertSha1Hash}) {
        // Computed at the first authority of this type and reused for the others, so a type that
        // the client did not send costs no hashing.
        std::optional<Bytes> root;
        for (const auto& authority : offer.authorities) {
            if (authority.identifier_type != type) continue;
            if (!root) root = identify(factory, *key.chain().back(), type);
            if (authority.identifier == *root) return true;
        }
    }
    return false;
}

bool offer(SSLHandle& handle, Bytes& out) {
    if (!handle.settings().d_tcaEnable) return false;
    const auto type = static_cast<IdentifierType>(handle.settings().d_tcaIdType);

    SSLV3Extension_TCA trusted;
    if (type == IdentifierType::PreAgreed) {
        trusted.authorities.push_back({type, {}});
    } else {
        for (const CertificatePtr& authority : handle.context.caCertificates()) {
            trusted.authorities.push_back({type, identify(handle.context.factory(), *authority, type)});
        }
    }
    return sendWire(out, trusted);
}

void checkReply(SSLHandle& handle, ByteView data) {
    readFormat<SSLV3Extension_TCA>(handle, data, "TCA extension not valid");
    if (!data.empty()) {
        refuse(handle, Alert::DecodeError, "TCA extension length not valid as it must be an empty reply");
    }
}

/// Narrows the labels from which the key is chosen to those that the client can trust.
bool answer(SSLHandle& handle, ByteView data, Bytes&) {
    const auto offer = readFormat<SSLV3Extension_TCA>(handle, data, "Extension not valid");
    std::vector<std::string>& labels = handle.settings().d_keyringLabelList;
    // Rebuilt from the environment's list and not filtered in place. With labels A and B, where
    // only B's chain matches, the result is B; with no match it is empty.
    labels.clear();
    for (const std::string& label : handle.environment().d_settings.d_keyringLabelList) {
        const ZELKeyRecord* key = handle.context.GetKeyByLabel(label);
        if (key && matchTrustedAuthorities(handle.context.factory(), offer, *key)) labels.push_back(label);
    }
    return true;
}

}  // namespace

const OBJECT TCA{ExtensionType::TrustedCaKeys, Protocol::Tls12, offer, checkReply, answer};

}  // namespace zel::TLSExtnMethod
