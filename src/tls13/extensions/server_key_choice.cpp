/*
 * Settles which of a server's keys is used, by trying keyring labels on the connection's handle
 * until one suits the signature schemes the client sent. Those schemes and the server name match
 * come from the protocol state, so both extensions must have been read before. The name match then
 * decides whether the default label replaces the pick.
 */
#include "tls13/extensions/server_key_choice.h"
#include "certificates/own_key.h"
#include "environment/key_record.h"
#include "tls13/crypto/signature_schemes.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

// An RSA-PSS signature passes whatever its hash, and so does a certificate that reports no method.
bool hasRetiredHash(const Certificate& certificate) {
    const auto method = certificate.signatureMethod();
    return method && method->kind != SignatureKind::RsaPss &&
           (method->hash == HashAlgorithm::Md5 || method->hash == HashAlgorithm::Sha224);
}

bool installIfSuitable(tls13ProtocolProcessor& protocol, const std::string& label) {
    SSLHandle& handle = protocol.handle();
    if (cms_setSSLKey(label, handle).failed()) {
        ZEL_TRACE_ERROR("bad label?");
        return false;
    }
    // The certificate is read from the installed key, so the key has to go in before it can be
    // tested.
    const Certificate& certificate = *handle.keyRecord->certificate();
    return !hasRetiredHash(certificate) && std::ranges::any_of(protocol.state().peerSignatureSchemes,
                                                               [key = certificate.keyType()](Signature_Scheme scheme) {
                                                                   return signsWithKindOfKey(scheme, key);
                                                               });
}

}  // namespace

void chooseServerKey(tls13ProtocolProcessor& protocol) {
    const auto& settings = protocol.handle().settings();
    const auto& labels = settings.d_keyringLabelList;
    const auto suitable = [&](const std::string& label) { return installIfSuitable(protocol, label); };
    // none_of stops at the first label that suits, which leaves that key installed. An empty list
    // changes nothing.
    if (!labels.empty() && std::ranges::none_of(labels, suitable)) {
        protocol.fail(Alert::HandshakeFailure, Error::CoreUnsupported);
    }
    if (protocol.state().serverNameMatched || settings.d_serverNameKeyMap->isEmpty()) return;
    const Result result = cms_setSSLKey(settings.d_keyringLabel, protocol.handle());
    if (result.failed()) protocol.fail(Alert::HandshakeFailure, result);
}

}  // namespace zel
