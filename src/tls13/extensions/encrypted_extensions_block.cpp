/*
 * Writes and reads the extensions of EncryptedExtensions, the server's answers to the client's
 * offers. Reading accepts the three types in the rule table and ends the handshake on any other,
 * whether it belongs to a different message or is simply unknown.
 */
#include "tls13/extensions/extension_blocks.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

// Adding a type takes a rule here and an entry in encode below; without the rule, a client refuses
// the message.
constexpr tls13HandshakeExtnProcessor::Rule kAccepted[] = {
    {tls13EncryptedExtensionsSupportedGroups, "More than one supported group extn in extn block"},
    {tls13EncryptedExtensionsServerNameIndicator, "More than one server name extn in extn block"},
    {tls13EncryptedExtensionsALPN, "More than one alpn extn in extn block"},
};

/// What RFC 8446, 4.2 assigns to other messages.
constexpr ExtensionType kForbidden[] = {
    ExtensionType::StatusRequest, ExtensionType::SignatureAlgorithms, ExtensionType::SignedCertificateTimestamp,
    ExtensionType::Padding,       ExtensionType::PreSharedKey,        ExtensionType::SupportedVersions,
    ExtensionType::Cookie,        ExtensionType::PskKeyExchangeModes, ExtensionType::CertificateAuthorities,
    ExtensionType::OidFilters,    ExtensionType::PostHandshakeAuth,   ExtensionType::SignatureAlgorithmsCert,
    ExtensionType::KeyShare,
};

// Both branches end with the same alert and differ in the trace. A key_share, for example, is
// reported as forbidden before illegal_parameter is sent.
void refuse(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    if (std::ranges::count(kForbidden, extension.extension_type) != 0) {
        ZEL_TRACE_INFO("Forbidden Extension (hex) ", extensionTypeText(extension.extension_type));
    } else {
        traceUnknownExtension(protocol, extension);
    }
    protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
}

}  // namespace

void tls13EncryptedExtensionsExtns::encode(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13EncryptedExtensionsExtns::encode");
    encodeExtensions(protocol, list,
                     {&tls13EncryptedExtensionsSupportedGroups, &tls13EncryptedExtensionsServerNameIndicator,
                      &tls13EncryptedExtensionsALPN});
}

void tls13EncryptedExtensionsExtns::decode(tls13ProtocolProcessor& protocol, const TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13EncryptedExtensionsExtns::decode");
    tls13HandshakeExtnProcessor walk(protocol, list, kAccepted);
    walk.decode(tls13HandshakeExtnProcessor::Pass::First, {.unknown = refuse});
    // Comes after the walk, when it is known which extensions arrived. One pass is enough, as no
    // rule here is put off to the second.
    walk.checkMissing(tls13HandshakeExtnProcessor::Pass::First);
}

}  // namespace zel
