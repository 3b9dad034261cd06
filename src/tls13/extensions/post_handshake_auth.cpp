/*
 * Offers post_handshake_auth if the connection's settings enable it, and accepts it from a client
 * without reading its body, so that the walk merely records it as present.
 */
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

void offer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloPostHandshakeAuth::encode");
    if (protocol.handle().settings().d_postHandshakeAuthEnable) list.add(TLSV13Extension_PostHandshakeAuth{});
}

bool accept(tls13ProtocolProcessor&, const TLSV13SingleExtension&) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloPostHandshakeAuth::decode");
    return true;
}

}  // namespace

const tls13ExtnProcessor tls13ClientHelloPostHandshakeAuth{ExtensionType::PostHandshakeAuth, offer, accept};

}  // namespace zel
