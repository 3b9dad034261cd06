/*
 * Reads the extensions of a ClientHello and reports whether a key share is agreed or a
 * HelloRetryRequest is needed. Each hello is walked in two passes, with the peer's signature
 * schemes settled between them and key_share left to the second. A first hello also has the
 * server's key chosen at that point. A retried hello is first held against the stored first one,
 * and violations end the handshake through protocol.fail.
 */
#include "tls13/extensions/extension_blocks.h"
#include "tls13/extensions/processors.h"
#include "tls13/extensions/server_key_choice.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

using enum tls13HandshakeExtnProcessor::Pass;

// key_share comes second: the server's key is settled before any key exchange starts.
constexpr tls13HandshakeExtnProcessor::Rule kFirstHello[] = {
    {tls13ClientHelloSupportedVersions, nullptr},
    {tls13ClientHelloServerNameIndicator, "More than one server name extn in extn block"},
    {tls13ClientHelloSupportedGroups, "More than one supported groups extn in extn block"},
    {tls13ClientHelloSignatureSchemes, "More than one sig scheme extn in extn block"},
    {tls13ClientHelloSignatureSchemesCert, "More than one sig scheme cert extn in extn block"},
    {tls13ClientHelloStatusRequest, "More than one status request extn in extn block"},
    {tls13ClientHelloALPN, "More than one alpn extn in extn block"},
    {tls13Padding, "More than one padding extn in extn block"},
    {tls13ClientHelloPreSharedKey, "More than one pre_shared_key extn in extn block"},
    {tls13ClientHelloPSKKeyExchangeMode, "More than one pskKeyExchangeMode extn in extn block"},
    {tls13ClientHelloPostHandshakeAuth, "More than one post handshake auth extn in extn block"},
    {tls13ClientHelloPQCKeyShare, "More than one pqcKeyShare extn in extn block"},
    {tls13ClientHelloKeyShare, "More than one key share extn in extn block", Second},
};

// The indexed rows are taken by position: 5 is status_request and 10 is post-handshake
// authentication. Inserting or moving a row above them in kFirstHello changes what is picked here.
// Server name and key share have processors of their own for the retry, and the post-quantum key
// share has no rule, so it falls to the unknown hook.
constexpr tls13HandshakeExtnProcessor::Rule kRetriedHello[] = {
    {tls13ClientHelloSupportedVersions, nullptr},
    {tls13ClientHelloRetryServerNameIndicator, "More than one server name extn in extn block"},
    {tls13ClientHelloSupportedGroups, "More than one supported groups extn in extn block"},
    {tls13ClientHelloSignatureSchemes, "More than one sig schemes extn in extn block"},
    {tls13ClientHelloSignatureSchemesCert, "More than one sig schemes cert extn in extn block"},
    kFirstHello[5],
    kFirstHello[6],
    kFirstHello[7],
    kFirstHello[8],
    kFirstHello[9],
    kFirstHello[10],
    {tls13ClientHelloRetryKeyShare, "More than one key share extn in extn block", Second},
};

KeyShareChoice decodeFirstHello(tls13ProtocolProcessor& protocol) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloExtns::decode");
    const auto& list = protocol.state().clientHello.extensions;
    tls13HandshakeExtnProcessor walk(protocol, list, kFirstHello);
    walk.decode(First);
    // A pre-shared key is accepted only together with the mode that adds a (EC)DHE exchange.
    // Checking after the whole pass makes the order of the two extensions in the hello irrelevant.
    if (walk.present(ExtensionType::PreSharedKey) && !offersPskDheKe(list)) {
        protocol.fail(Alert::MissingExtension, Error::CoreBadMessage);
    }
    // On a server the switch says what the client offered.
    protocol.handle().settings().d_postHandshakeAuthEnable = walk.present(ExtensionType::PostHandshakeAuth);
    settlePeerSignatureSchemes(protocol, walk);
    chooseServerKey(protocol);

    // The first pass was given no hook for unknown types, so they are traced here.
    walk.decode(Second, {.unknown = traceUnknownExtension});
    walk.checkMissing(Second);
    // Clients send it with a ticket that we may not know, say from another server of the same name.
    if (list.find(ExtensionType::EarlyData)) protocol.getRecordProcessor().skipOfferedEarlyData();
    // The Kyber ciphertext travels in a HelloRetryRequest.
    if (protocol.isPostQuantum()) return KeyShareChoice::RetryNeeded;
    // No group after the second pass means that none of the offered shares was taken, and the
    // client has to be asked for another.
    return protocol.state().serverKeyShare.group == NamedGroup::None ? KeyShareChoice::RetryNeeded
                                                                     : KeyShareChoice::Agreed;
}

// A retried hello repeats the first, but for the changes of RFC 8446, 4.1.2.

bool mayDrop(const ZELSSLConnSettings& settings, ExtensionType type) {
    switch (type) {
        case ExtensionType::EarlyData:
        case ExtensionType::Padding:
        // A ticket is withdrawn when its hash does not fit the suite that the server named.
        case ExtensionType::PreSharedKey:
        case ExtensionType::PskKeyExchangeModes: return true;
        // The post-quantum share may disappear only once that mode has been negotiated.
        case ExtensionType::PostQuantumKeyShare: return settings.d_pqcDemoNegotiated;
        default: return false;
    }
}

// Padding may come as well as go. A cookie is excused only with the post-quantum mode enabled, as
// a server makes its own cookies just for that mode.
bool mayAdd(const ZELSSLConnSettings& settings, ExtensionType type) {
    return type == ExtensionType::Padding || (type == ExtensionType::Cookie && settings.d_pqcDemoEnable);
}

// Compares types, not contents, and in one direction, so the caller runs it twice with the lists
// swapped. If the first hello had a server name and the retried one has none, mayDrop does not
// excuse it and the handshake ends with illegal_parameter.
void requireTypesIn(tls13ProtocolProcessor& protocol, const TLSV13ExtensionList& list, const TLSV13ExtensionList& other,
                    bool (*isExcused)(const ZELSSLConnSettings&, ExtensionType)) {
    CodeSet<ExtensionType> otherTypes;
    for (const auto& extension : other) otherTypes.insert(extension.extension_type);
    for (const auto& [type, data] : list) {
        if (!otherTypes.contains(type) && !isExcused(protocol.handle().settings(), type))
            protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
    }
}

/// A status_request less its OCSP extensions, for clients built on this library draw a new nonce for each hello.
struct StatusRequestWithoutNonce : zelsslProtocolDissector::SSLV3Extension_CSR {
    void encode(zelsslWriter& out) const { out.encode(responder_id_list); }
};

// Compares the extension with its counterpart in the first hello if its type is among Bodies, and
// lets other types through. It relies on requireTypesIn having run. None of the compared types is
// one that mayAdd excuses; if one were, the lookup in the first hello could find nothing to
// dereference.
template <class... Bodies>
void requireUnchanged(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    const auto differs = [&]<class Body>(std::type_identity<Body>) {
        if (extension.extension_type != Body::kType) return false;
        // The lists have the same types by now.
        const auto& first = *protocol.state().firstClientHello.extensions.find(Body::kType);
        // Both bodies are decoded and encoded again, not compared as received, which lets a body
        // type such as StatusRequestWithoutNonce leave out the part that may differ.
        return encodeWire(extension.as<Body>()) != encodeWire(first.template as<Body>());
    };
    if ((differs(std::type_identity<Bodies>()) || ...)) protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
}

// Key share and pre-shared key are missing on purpose, since a client recomputes them for its
// second hello.
constexpr tls13HandshakeExtnProcessor::Hook kRequireUnchanged =
    requireUnchanged<TLSV13Extension_SNI, StatusRequestWithoutNonce, TLSV13Extension_Supported_Groups,
                     TLSV13Extension_Signature_Schemes, TLSV13Extension_Signature_Schemes_Certificate,
                     zelsslProtocolDissector::SSLV3Extension_ALPN, TLSV13Extension_PostHandshakeAuth>;

// Early data is not allowed after a HelloRetryRequest, so mayDrop lets it go and this refuses it
// if it stays. Other unknown types are merely traced.
void refuseEarlyData(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    if (extension.extension_type == ExtensionType::EarlyData)
        protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
    traceUnknownExtension(protocol, extension);
}

KeyShareChoice decodeRetriedHello(tls13ProtocolProcessor& protocol) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloRetryExtns::decode");
    const auto& first = protocol.state().firstClientHello.extensions;
    const auto& list = protocol.state().clientHello.extensions;
    // Both directions must pass before the walk, whose comparison looks up the counterpart of each
    // extension in the first hello.
    requireTypesIn(protocol, first, list, mayDrop);
    requireTypesIn(protocol, list, first, mayAdd);

    tls13HandshakeExtnProcessor walk(protocol, list, kRetriedHello);
    walk.decode(First, {.precheck = kRequireUnchanged});
    if (walk.present(ExtensionType::PreSharedKey)) walk.require(ExtensionType::PskKeyExchangeModes);
    settlePeerSignatureSchemes(protocol, walk);
    walk.decode(Second, {.unknown = refuseEarlyData});
    // There is no request for another retry, because a client must abort on a second
    // HelloRetryRequest.
    return KeyShareChoice::Agreed;
}

}  // namespace

KeyShareChoice tls13ClientHelloExtns::decode(tls13ProtocolProcessor& protocol) {
    return protocol.state().helloRetryRequested ? decodeRetriedHello(protocol) : decodeFirstHello(protocol);
}

}  // namespace zel
