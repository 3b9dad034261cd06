/*
 * Selects the key record that a connection presents, by a label, by the server name a client sent,
 * or by the application's callback. The choice ends up in the connection's `keyRecord`, a plain
 * pointer to a record that is owned elsewhere. The server name path installs its labels one after
 * another through `cms_setSSLKey`, while the callback path first prepares the candidates and
 * afterwards looks up the label that the application left in the settings. `cms_getCertByLabel`
 * only looks and changes nothing.
 */
#include "certificates/own_key.h"

#include <ranges>

#include "certificates/token_keys.h"
#include "common/exception.h"
#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "environment/context.h"
#include "settings/server_name_key_map.h"
#include "wire/dissector.h"

namespace zel {
namespace {

const ZELKeyRecord* findOwnKey(const SSLHandle& connection, std::string_view label) {
    const ZELSSLConnSettings& settings = connection.settings();
    // True for a server, and for a client only if the default certificate is enabled for it.
    // `cms_getCertByLabel` follows the same rule and must be changed along with this one.
    const bool singleKey = connection.isServer || settings.d_clientDefaultCertEnable;
    if (settings.d_extendedKeyUsageFilter.empty()) return connection.context.GetKeyByLabel(label, singleKey);
    return connection.context.GetKeyByLabelAndCertByEKU(label, settings.d_extendedKeyUsageFilter, singleKey);
}

/// The first of the keys with this label, or null.
const ZELKeyRecord* findLabelled(const auto& keys, std::string_view label) {
    // The range holds smart pointers, so the result is valid only as long as the range keeps that
    // element.
    const auto key = std::ranges::find(keys, label, &ZELKeyRecord::label);
    return key == keys.end() ? nullptr : key->get();
}

void announceKey(ZELSSLSocHandle& socket, const ZELKeyRecord& key) {
    // The key is already installed at this point; an incomplete record only misses the expiry
    // check.
    if (key.label().empty() || key.subjectDN().empty()) {
        ZEL_TRACE_INFO("Label or DN has zero length. Incomplete Key record?\n");
        return;
    }
    ZEL_TRACE_INFO("Found key. Label =  ", key.label(), " DN = ", key.subjectDN(), '\n');
    socket.d_certExpiry.check(&socket, key.label(), key.certificate()->notAfter());
}

std::vector<std::string> readCaNames(ByteView list) {
    std::vector<std::string> names;
    // The bytes 00 03 aa bb cc 00 02 dd ee give two names, of 3 and 2 bytes. An empty list gives
    // none, and a length that runs past the end throws.
    for (zelsslData in(list); !in.atEnd();) {
        const auto name = in.tryRead<zelsslDissector_Vector<2, ByteView>>();
        if (!name) der::throwMalformed("CA name length");
        names.push_back(DistinguishedName(*name).toString());
    }
    return names;
}

/// While the callback runs, the application may set the socket's key label.
int invokeClientCertCallback(ZELSSLSocHandle& socket) {
    // The destructor clears the flag even if the callback throws.
    struct Mark {
        explicit Mark(bool& flag) : flag_(flag) { flag_ = true; }
        ~Mark() { flag_ = false; }
        bool& flag_;
    } const mark(socket.d_inClientCertCallback);

    ZEL_TRACE_INFO("Invoking client cert callback");
    const int answer = socket.d_env.d_clientCertCallback(&socket);
    ZEL_TRACE_INFO("Return from client cert callback, return code:", answer, '.');
    return answer;
}

Result chooseClientKey(SSLHandle& connection, ByteView caNames) {
    ZELSSLSocHandle& socket = connection.socket;
    CertificateChoice& choice = socket.certificateChoice();
    choice.d_serverIssuerNames = readCaNames(caNames);
    choice.d_candidateKeyLabels = connection.context.GetSupportedKeysList(choice.d_serverIssuerNames);

    connection.keyRecord = nullptr;  // It may be one of the token keys that are replaced now.
    collectTokenKeys(connection);
    const int answer = invokeClientCertCallback(socket);
    // Not an error: the client goes on without a certificate, as `keyRecord` was set to null
    // above.
    if (answer == ZEL_ERROR_NO_CERTIFICATE) return {};
    if (answer != ZEL_OK) {
        ZEL_TRACE_ERROR("Application abort handshake.");
        return Error::CoreBadCertificate;
    }
    // Read only after the callback, which may have changed it.
    const std::string& label = socket.d_settings.d_keyringLabel;
    // Searched from the back, so of two keys with the same label the later one wins. The context
    // is asked only if the vector has none.
    connection.keyRecord = findLabelled(std::views::reverse(choice.d_keyVector), label);
    if (!connection.keyRecord) connection.keyRecord = connection.context.GetKeyByLabel(label);
    return connection.keyRecord ? connection.keyRecord->usability() : Result();
}

}  // namespace

Result cms_setSSLKey(std::string_view label, SSLHandle& connection) {
    ZEL_TRACE_FUNCTION("cms_setSSLKey");
    return catchToResult([&]() -> Result {
        // Assigned before it is checked, so a failed lookup also removes the key that was
        // installed before.
        const ZELKeyRecord* const key = connection.keyRecord = findOwnKey(connection, label);
        if (key) {
            announceKey(connection.socket, *key);
        } else if (!label.empty()) {
            ZEL_TRACE_INFO("Error: Not Found. Label = ", label, '\n');
        }
        if (!connection.isServer) return {};
        return key ? key->usability() : Error::BadKeyFileLabel;
    });
}

const ZELKeyRecord* cms_getCertByLabel(const ZELContext& context, std::string_view label,
                                       const ZELSSLSocHandle* socket) {
    ZEL_TRACE_FUNCTION("cms_getCertByLabel");
    const CertificateChoice* choice = socket ? socket->certificateChoiceIfAny() : nullptr;
    // The socket's own keys come first and can hide a key of the context with the same label.
    if (const ZELKeyRecord* key = choice ? findLabelled(choice->d_keyVector, label) : nullptr) return key;
    const bool isClient = socket && socket->d_sslHandle.get() && !socket->d_settings.isServer();
    // Without a socket `isClient` is false, and the short circuit keeps the null pointer from
    // being read.
    return context.GetKeyByLabel(label, !isClient || socket->d_settings.d_clientDefaultCertEnable);
}

ServerNameMatch installKeysForServerName(SSLHandle& connection, std::string_view name, NamedSession session) {
    ZELSSLConnSettings& settings = connection.settings();
    const ZELServerNameKeyMap& map = *settings.d_serverNameKeyMap;
    ZEL_TRACE_INFO("Looking for: ", name);
    ZEL_TRACE_INFO("table size: ", map.size(), '\n', map.dump());
    // Noted before the map is consulted, so it is also set when no key is found.
    connection.agreed.serverName = name;
    if (map.isEmpty()) return ServerNameMatch::NoMap;
    const std::span<const std::string> labels = map.labels(name);
    if (labels.empty()) return ServerNameMatch::NotFound;

    // Cleared only once the name is known; an unknown name leaves the earlier list as it was.
    settings.d_keyringLabelList.clear();
    for (const std::string& label : labels) {
        ZEL_TRACE_INFO(session == NamedSession::New ? "Setting Label: " : "Setting Label On Resume: ", label);
        settings.d_keyringLabelList.push_back(label);
        if (session == NamedSession::ResumedWithSameName) {
            // A label without a key leaves the present `keyRecord` in place.
            if (const ZELKeyRecord* key = connection.context.GetKeyByLabel(label)) connection.keyRecord = key;
            break;
        }
        // Each success replaces the key before it: labels A and B leave B installed. If B is
        // missing, the loop stops with both labels in the list and `keyRecord` null.
        if (cms_setSSLKey(label, connection).failed()) return ServerNameMatch::KeyUnusable;
        if (session == NamedSession::ResumedWithOtherName) {
            ZEL_TRACE_INFO("Different SN Name found on Resume, include SN extension in server hello.");
        }
    }
    return ServerNameMatch::Installed;
}

Result cms_processServerIssuersList(SSLHandle& connection, ByteView caNames) {
    ZEL_TRACE_FUNCTION("cms_processServerIssuersList");
    if (!connection.environment().d_clientCertCallback) return {};
    return catchToResult([&] { return chooseClientKey(connection, caNames); });
}

}  // namespace zel
