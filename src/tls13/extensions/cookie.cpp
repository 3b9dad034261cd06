/*
 * Sends and keeps the cookie of a HelloRetryRequest. A server in post-quantum mode makes a fresh
 * marked one; otherwise a cookie kept earlier is sent back as it came.
 */
#include "tls13/extensions/processors.h"
#include "tls13/post_quantum/hello_mark.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

// A server's cookie holds no state and is never compared: it only tells the client of the post-quantum mode.
void send(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13Cookie::encode");
    if (protocol.handle().isServer && protocol.isPostQuantum()) {
        const HelloRandom cookie = makeHelloRandom(protocol.getCryptoProcessor().factory(), /*marked=*/true);
        list.add(TLSV13Extension_Cookie{toBytes(cookie)});
    } else if (const auto& cookie = protocol.state().cookie) {
        list.add(TLSV13Extension_Cookie{*cookie});
    }
}

bool keep(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13Cookie::decode");
    // Stored whether marked or not, since the client has to echo it in its next hello.
    const Bytes& cookie = protocol.state().cookie.emplace(extension.as<TLSV13Extension_Cookie>().cookie);
    ZELSSLConnSettings& settings = protocol.handle().settings();
    // The mark counts only if this side has the mode enabled too. An unmarked cookie leaves the
    // setting as it was.
    if (CryptoMASH(protocol.getCryptoProcessor().factory()).checkMarked(cookie)) {
        settings.d_pqcDemoNegotiated = settings.d_pqcDemoEnable;
    }
    return true;
}

}  // namespace

const tls13ExtnProcessor tls13Cookie{ExtensionType::Cookie, send, keep};

}  // namespace zel
