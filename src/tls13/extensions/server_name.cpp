/*
 * Carries the server name both ways: a client sends the name it wants, a server looks it up among
 * its keys, and an empty extension in the answer confirms the match. A match flag in the protocol
 * state links the steps. The lookup for the first hello sets it, and the retried hello, the
 * acknowledgement and the key choice only read it.
 */
#include <set>
#include "certificates/own_key.h"
#include "session/session.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

void offer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloServerNameIndicator::encode");
    SSLHandle& handle = protocol.handle();
    const Bytes& name = handle.settings().d_serverNameRequest;
    if (name.empty()) return;
    handle.session->requestedServerName = name;
    list.add(TLSV13Extension_SNI{{{TLSV13Extension_SNI::kHostName, name}}});
}

bool lookUp(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloServerNameIndicator::decode");
    SSLHandle& handle = protocol.handle();
    // Emptied first, so that a name already there does not outlast a hello that matches nothing.
    handle.agreed.serverName.clear();
    const auto entries = extension.as<TLSV13Extension_SNI>().server_name_list;
    std::set<std::string_view> seen;
    for (const auto& [type, name] : entries) {
        if (type != TLSV13Extension_SNI::kHostName) protocol.fail(Alert::DecodeError, Error::CoreBadMessage);
        // A repeated name is refused even if its first occurrence has installed a key. With a map
        // in place, names a, b, a are looked up twice and fail at the third.
        if (!seen.insert(name).second) protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
        switch (installKeysForServerName(handle, name)) {
            case ServerNameMatch::NoMap: ZEL_TRACE_INFO("Server has not set a server name label map"); return false;
            // An unknown name is no error by itself, since a later entry may still match.
            case ServerNameMatch::NotFound: ZEL_TRACE_INFO("Server name not found"); break;
            case ServerNameMatch::Installed:
                handle.session->serverName = toBytes(asBytes(name));
                protocol.state().serverNameMatched = true;
                break;
            case ServerNameMatch::KeyUnusable: protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
        }
    }
    if (protocol.state().serverNameMatched) return true;
    // Without a match, the handshake is ended only if the server's list is marked critical.
    if (handle.settings().d_serverNameListCritical) protocol.fail(Alert::UnrecognizedName, Error::CoreBadMessage);
    return false;
}

/// The names are those of the first hello. Looking them up again would undo the choice among their keys.
bool keepMatch(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension&) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloServerNameIndicator::decode");
    return protocol.state().serverNameMatched;
}

/// Goes by this handshake's hello: a resumed session may hold a name that the client did not send this time.
void acknowledge(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13EncryptedExtensionsServerNameIndicator::encode");
    if (protocol.state().serverNameMatched) list.addEmpty(ExtensionType::ServerName);
}

bool checkAcknowledgement(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13EncryptedExtensionsNameIndicator::decode");
    SSLHandle& handle = protocol.handle();
    const auto& settings = handle.settings();
    // The client takes an acknowledgement only for a name it asked for, and only without data.
    // Both tests come before the session is changed.
    if (settings.d_serverNameRequest.empty()) protocol.fail(Alert::UnsupportedExtension, Error::CoreBadMessage);
    if (!extension.extension_data.empty()) protocol.fail(Alert::DecodeError, Error::CoreBadMessage);
    handle.session->serverName = settings.d_serverNameRequest;
    handle.session->serverNameCritical = settings.d_serverNameRequestCritical;
    return true;
}

// A missing acknowledgement is accepted unless the request was marked critical.
void checkMissingAcknowledgement(tls13ProtocolProcessor& protocol) {
    if (protocol.handle().settings().d_serverNameRequestCritical) {
        protocol.fail(Alert::HandshakeFailure, Error::CoreBadMessage);
    }
}

}  // namespace

const tls13ExtnProcessor tls13ClientHelloServerNameIndicator{ExtensionType::ServerName, offer, lookUp};
// A retried hello has the same writer but another reader, which leaves the keys installed for the
// first hello alone.
const tls13ExtnProcessor tls13ClientHelloRetryServerNameIndicator{ExtensionType::ServerName, offer, keepMatch};
const tls13ExtnProcessor tls13EncryptedExtensionsServerNameIndicator{ExtensionType::ServerName, acknowledge,
                                                                     checkAcknowledgement, checkMissingAcknowledgement};

}  // namespace zel
