/*
 * Negotiates the application protocol through ALPN and its predecessor NPN, for client and server.
 * Each extension is an OBJECT whose functions write the client's offer, check the server's reply
 * and answer a client's offer. The offer functions set a flag in the handshake that the reply
 * checks rely on, so a reply to something not offered is refused. Results go to the handle's
 * agreed fields, from which the connection's protocol is read.
 */
#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

std::vector<std::string> namesOf(const ZELAPIList& list) {
    const auto names = list.getAPIList();
    return {names.begin(), names.end()};
}

void selectAlpn(SSLHandle& handle, std::string_view name) {
    handle.agreed.alpnProtocol = toBytes(asBytes(name));
    handle.agreed.alpnNegotiated = true;
}

bool offerAlpn(SSLHandle& handle, Bytes& out) {
    const ZELAPIList& own = handle.settings().d_alpnList;
    // Without a configured list nothing is offered and the flag stays unset, so an ALPN reply
    // would then be refused.
    if (own.empty()) return false;
    handle.handshake->alpnOffered = true;
    return sendWire(out, SSLV3Extension_ALPN{namesOf(own)});
}

void checkAlpnReply(SSLHandle& handle, ByteView data) {
    if (!handle.handshake->alpnOffered) refuse(handle, Alert::UnsupportedExtension, "ALPN Extension not requested");
    const auto reply = readFormat<SSLV3Extension_ALPN>(handle, data, "ALPN Not valid");
    if (reply.names.empty()) refuse(handle, Alert::DecodeError, "ALPN Not valid");
    // The first name of the reply is taken as the server's choice; it is not compared with the
    // client's own list.
    selectAlpn(handle, reply.names.front());
}

bool answerAlpn(SSLHandle& handle, ByteView data, Bytes& out) {
    const ZELAPIList& own = handle.settings().d_alpnList;
    if (own.empty()) return false;
    const auto offer = readFormat<SSLV3Extension_ALPN>(handle, data, "ALPN Length Not valid");
    const auto chosen = own.firstAmong(offer.names);
    // A server with a list but no match ends the handshake, whereas a server without a list
    // ignores the extension.
    if (!chosen) refuse(handle, Alert::NoApplicationProtocol, "ALPN Request not matched.");
    selectAlpn(handle, *chosen);
    return sendWire(out, SSLV3Extension_ALPN{{std::string(*chosen)}});
}

bool offerNpn(SSLHandle& handle, Bytes&) {
    // NPN is left out of a renegotiation. The offer has no content, so the function returns true
    // without adding to the output.
    if (handle.renegotiating || handle.settings().d_npnList.empty()) return false;
    handle.handshake->npnOffered = true;
    return true;
}

/// Takes the server's first protocol that is also the client's, or else the client's first.
void checkNpnReply(SSLHandle& handle, ByteView data) {
    if (!handle.handshake->npnOffered) refuse(handle, Alert::UnsupportedExtension, "NPN Extension not requested");
    const auto reply = readFormat<SSLV3Extension_NPN>(handle, data, "NPN Length Not valid");
    const auto own = handle.settings().d_npnList.getAPIList();
    const auto shared = std::ranges::find_first_of(reply.names, own);
    const std::string_view fallback = own.empty() ? "" : own[0];
    // The order of the server's names decides. With a reply of a, b, c and an own list of c, b the
    // result is b; with no name in common it is c, the client's first.
    handle.agreed.npnProtocol = toBytes(asBytes(shared != reply.names.end() ? *shared : fallback));
    handle.agreed.npnNegotiated = true;
}

bool answerNpn(SSLHandle& handle, ByteView data, Bytes& out) {
    const ZELAPIList& own = handle.settings().d_npnList;
    if (own.empty()) return false;
    if (!data.empty()) refuse(handle, Alert::DecodeError, "NPN Length Not valid");
    // The server records only that NPN was negotiated, because under NPN the client makes the
    // choice.
    handle.agreed.npnNegotiated = true;
    return sendWire(out, SSLV3Extension_NPN{namesOf(own)});
}

}  // namespace

const OBJECT ALPN{ExtensionType::Alpn, Protocol::Tls10, offerAlpn, checkAlpnReply, answerAlpn};
const OBJECT NPN{ExtensionType::NextProtocolNegotiation, Protocol::Tls10, offerNpn, checkNpnReply, answerNpn};

}  // namespace zel::TLSExtnMethod
