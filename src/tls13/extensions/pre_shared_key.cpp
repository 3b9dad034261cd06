/*
 * Offers at most one ticket to the server and brings back the server's choice. Both of the
 * client's encoders depend on `state().ticketOffer`, so a hello carries both extensions or
 * neither. The server keeps the received offer in `state().pskOffer` and answers only if
 * `selectedIdentity` has been set by then. On the client, `checkAnswer` sets its own
 * `selectedIdentity`.
 */
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

// Only the form of the two extensions is settled here. The hello processors choose, sign and redeem the tickets.

void offerModes(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloPSKKeyExchangeMode::encode");
    // As psk_dhe_ke is the only mode offered, a resumed handshake needs a key_share as well.
    static constexpr PskKeyExchangeMode kModes[] = {PskKeyExchangeMode::PskDheKe};
    if (protocol.state().ticketOffer)
        list.addAs<TLSV13Extension_PSKKeyExchangeMode>(ListView<1, PskKeyExchangeMode>{kModes});
}

/// The modes are a byte each, and any byte is one, so they are read where they lie.
ByteView modesIn(const TLSV13SingleExtension& extension) {
    // The result points into the extension's data and must not outlive it.
    return decodeWire<DecodedAs<TLSV13Extension_PSKKeyExchangeMode, BytesView<1>>>(extension.extension_data).value;
}

bool checkModes(tls13ProtocolProcessor&, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloPSKKeyExchangeMode::decode");
    if (modesIn(extension).empty()) {
        throw ZELSSLException(Error::InvalidState, "no modes");
    }
    return true;
}

void offer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloPreSharedKey::encode");
    const auto& ticket = protocol.state().ticketOffer;
    if (!ticket) return;
    using Body = TLSV13Extension_PreSharedKey_ClientHello;
    const Body::PskIdentityView identity{ticket->identity, ticket->obfuscatedAge};
    // Room for the binder, which signs the finished hello.
    static constexpr std::array<uint8_t, kMaxDigestSize> kNoBinder{};
    // The placeholder must have the final length, because the length fields ahead of it are part
    // of what the binder signs. For a SHA-256 ticket that is 32 bytes.
    const BytesView<1> binder(ByteView(kNoBinder).first(ticket->binderLength()));
    list.addAs<Body>(ListView<2, Body::PskIdentityView>{{&identity, 1}}, ListView<2, BytesView<1>>{{&binder, 1}});
}

bool checkOffer(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloPreSharedKey::decode");
    // Decoding goes straight into the state, where an offer from an earlier hello is replaced.
    const auto& offer = protocol.state().pskOffer.emplace(extension.as<TLSV13Extension_PreSharedKey_ClientHello>());
    if (offer.identities.empty()) throw ZELSSLException(Error::InvalidState, "no identities");
    return true;
}

void answer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ServerHelloPreSharedKey::encode");
    if (const auto selected = protocol.state().selectedIdentity) {
        list.add(TLSV13Extension_PreSharedKey_ServerHello{*selected});
    } else {
        ZEL_TRACE_INFO("not resuming");
    }
}

bool checkAnswer(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ServerHelloPreSharedKey::decode");
    auto& state = protocol.state();
    // The client looks into the hello it sent: an answer to an offer it never made is refused.
    if (!state.clientHello.extensions.contains(ExtensionType::PreSharedKey)) {
        protocol.fail(Alert::UnsupportedExtension, Error::CoreUnsupported);
    }
    // The hello held a single identity, so 0 is the only valid index, and even 1 is out of range.
    if (extension.as<TLSV13Extension_PreSharedKey_ServerHello>().selected_identity != 0) {
        ZEL_TRACE_ERROR("selected_identity.get() != 0");
        protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
    }
    state.selectedIdentity = 0;
    return true;
}

}  // namespace

const tls13ExtnProcessor tls13ClientHelloPSKKeyExchangeMode{ExtensionType::PskKeyExchangeModes, offerModes, checkModes};
const tls13ExtnProcessor tls13ClientHelloPreSharedKey{ExtensionType::PreSharedKey, offer, checkOffer};
const tls13ExtnProcessor tls13ServerHelloPreSharedKey{ExtensionType::PreSharedKey, answer, checkAnswer};

bool offersPskDheKe(const TLSV13ExtensionList& clientHello) {
    const auto* modes = clientHello.find(ExtensionType::PskKeyExchangeModes);
    // Unknown modes do no harm, as only the wanted byte is looked for. The modes 0 and 1 give
    // true, 0 alone gives false (RFC 8446, 4.2.9), and so does a hello without the extension.
    return modes && std::ranges::count(modesIn(*modes), toWire(PskKeyExchangeMode::PskDheKe)) != 0;
}

}  // namespace zel
