/*
 * Fills the extension list of a ClientHello, for a first hello and for one repeated after a
 * HelloRetryRequest. The order of the calls is the order in which the processors get to add to the
 * list. Requests for TLS 1.2 and earlier are made once per hello, ahead of the server name group
 * in a first hello and after it in a retried one.
 */
#include "tls12/extensions/extension_method.h"
#include "tls13/extensions/extension_blocks.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

/// What a server that answers with TLS 1.2 or earlier needs to find in the same hello.
void pre13ClientHelloExtns(SSLHandle& handle, TLSV13ExtensionList& list, bool retried) {
    ZEL_TRACE_FUNCTION("pre13ClientHelloExtns::encode");
    // Works on a copy, so the connection's settings keep their full mask. A mask of TLS 1.2 and
    // 1.3 is cut to 1.2, and one of TLS 1.3 alone becomes empty and adds nothing.
    ProtocolMask earlier = handle.settings().d_protocolMask;
    earlier.keepOnly(ProtocolMask::of(Protocol::Tls10, Protocol::Tls11, Protocol::Tls12));
    if (earlier.empty()) return;

    // Each request is one whole extension, which goes into the list's block.
    Bytes extension;
    // Takes the encoded extension apart again, since the list wants type and body separately. The
    // bytes 00 17 00 00 give type 0x17 and an empty body. A method that writes nothing adds no
    // extension.
    const auto request = [&](const TLSExtnMethod::OBJECT& method) {
        extension.clear();
        method.appendRequest(handle, extension);
        if (extension.empty()) return;
        zelsslData in(extension);
        const auto type = in.read<ExtensionType>();
        list.addFields(type, in.readVector(2));
    };
    using namespace TLSExtnMethod;
    handle.handshake->eccInUse = handle.settings().d_cipherSuite.hasECCCipherSuite(handle.enabledProtocols);
    for (const auto* method : {&RI, &EC_PF, &ETM, &EMS, &NPN, &LTS, &TCA}) request(*method);
    if (handle.environment().d_sessionTicketEnable) request(ST);
    // The first hello's status_request has marked the session since, but a retried hello may add nothing.
    if (!retried || handle.handshake->statusRequestV2.offered) request(MCSR);
}

}  // namespace

void tls13ClientHelloExtns::encode(tls13ProtocolProcessor& protocol) {
    const bool retried = protocol.state().helloRetryRequested;
    ZEL_TRACE_FUNCTION(retried ? "tls13ClientHelloRetryExtns::encode" : "tls13ClientHelloExtns::encode");
    auto& list = protocol.state().clientHello.extensions;
    encodeExtensions(
        protocol, list,
        {&tls13ClientHelloSupportedVersions, retried ? &tls13ClientHelloRetryKeyShare : &tls13ClientHelloKeyShare,
         &tls13ClientHelloSupportedGroups, &tls13ClientHelloSignatureSchemes, &tls13ClientHelloSignatureSchemesCert});
    if (!retried) pre13ClientHelloExtns(protocol.handle(), list, retried);
    encodeExtensions(protocol, list,
                     {&tls13ClientHelloServerNameIndicator, &tls13Cookie, &tls13ClientHelloPostHandshakeAuth,
                      &tls13ClientHelloStatusRequest, &tls13ClientHelloALPN, &tls13ClientHelloPQCKeyShare});
    if (retried) pre13ClientHelloExtns(protocol.handle(), list, retried);
    encodeExtensions(protocol, list,
                     {&tls13ClientHelloPSKKeyExchangeMode, &tls13ClientHelloPreSharedKey, &tls13Padding});
}

}  // namespace zel
