#include "certificates/own_key.h"
#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

using Entry = SSLV3Extension_SNI::ServerName;

/// The length of the list, and the type and length of its first name.
constexpr size_t kListLengthSize = 2;
constexpr size_t kNameHeaderSize = 3;

struct FirstName {
    /// Nothing for an empty list.
    std::optional<std::string> name;
    /// Set if the offer is malformed.
    const char* fault = nullptr;
};

/// Only the first entry is read, and the list's length is held against that entry alone, for clients send lists
/// that their own length does not fit, and what follows the first name has never been judged. The entry's fields are
/// read one after the other, each once, for its type is judged even where its name's length is cut off.
FirstName readFirstName(ByteView data) {
    const auto malformed = [](const char* fault) { return FirstName{std::nullopt, fault}; };
    zelsslData in(data);
    if (in.getRemainingLength() < kListLengthSize) return malformed("SN Length Not valid");
    const size_t listLength = in.read<zelsslDissector_16Bits>();
    if (listLength == 0) return {};

    const size_t entriesSize = in.getRemainingLength();
    if (entriesSize != 0 && in.read<decltype(Entry::name_type)>() != SSLV3Extension_SNI::kHostName) {
        return malformed("SN Name Type Not valid");
    }
    if (listLength <= kNameHeaderSize || entriesSize < kNameHeaderSize) return malformed("SN List Not valid");
    const size_t nameLength = in.read<zelsslDissector_16Bits>();
    if (nameLength > listLength - kNameHeaderSize) return malformed("SN Name Len Not valid..  nameSize > SNListLen");
    if (nameLength > in.getRemainingLength()) return malformed("SN List Not valid");
    return {std::string(asText(in.readOpaque(nameLength)))};
}

const Bytes& nameToOffer(const ZELSSLConnSettings& settings, const ZelSSLSession& session) {
    if (session.isNew) return settings.d_serverNameRequest;
    const bool repeatRequest = settings.d_serverNameRequestOnResume && !session.requestedServerName.empty();
    return repeatRequest ? session.requestedServerName : session.serverName;
}

bool offer(SSLHandle& handle, Bytes& out) {
    const Bytes& name = handle.handshake->offeredServerName = nameToOffer(handle.settings(), *handle.session);
    if (name.empty()) return false;
    handle.session->requestedServerName = name;
    return sendWire(out, SSLV3Extension_SNI{{{SSLV3Extension_SNI::kHostName, asText(name)}}});
}

void checkReply(SSLHandle& handle, ByteView data) {
    ZelSSLSession& session = *handle.session;
    if (session.isNew) {
        // A hello that was made for TLS 1.3 carried the configured name.
        const Bytes& offered = handle.handshake->offeredServerName;
        session.serverName = offered.empty() ? handle.settings().d_serverNameRequest : offered;
        session.serverNameCritical = handle.settings().d_serverNameRequestCritical;
    }
    if (session.serverName.empty()) refuse(handle, Alert::UnsupportedExtension, "SN Extension not requested");
    if (!data.empty()) refuse(handle, Alert::DecodeError, "SN Length Not valid must be zero data");
}

bool answer(SSLHandle& handle, ByteView data, Bytes&) {
    ZelSSLSession& session = *handle.session;
    if (!session.isNew && !session.serverName.empty()) {
        session.serverName.clear();
        handle.settings().d_keyringLabelList.clear();
    }
    const auto [name, fault] = readFirstName(data);
    if (fault) refuse(handle, Alert::DecodeError, fault);
    if (!name) return false;

    // Another configured name than the session's has ruled the resumption out by now.
    switch (installKeysForServerName(handle, *name,
                                     session.isNew ? NamedSession::New : NamedSession::ResumedWithSameName)) {
        case ServerNameMatch::NoMap: ZEL_TRACE_INFO("Server not enabled"); break;
        case ServerNameMatch::NotFound:
            if (handle.settings().d_serverNameListCritical) {
                refuse(handle, Alert::UnrecognizedName, "SN Name not found when critical");
            }
            ZEL_TRACE_INFO("Server name not found");
            break;
        case ServerNameMatch::KeyUnusable:
            refuse(handle, Alert::IllegalParameter, "SN Name found but could not set key");
        case ServerNameMatch::Installed:
            session.serverName = toBytes(asBytes(*name));
            if (session.isNew) return true;
    }
    return false;
}

void checkMissing(SSLHandle& handle) {
    // A server does not acknowledge the name again when it resumes (RFC 6066, section 3).
    const ZelSSLSession& session = *handle.session;
    const bool nameResumed = !session.isNew && !session.serverName.empty();
    requireReply(handle, handle.settings().d_serverNameRequestCritical && !nameResumed, Error::BadMessage,
                 "Did not get SN Reply from Server");
}

}  // namespace

std::optional<std::string> offeredHostName(ByteView data) {
    return readFirstName(data).name;
}

const OBJECT SNI{ExtensionType::ServerName, Protocol::Tls10, offer, checkReply, answer, checkMissing};

}  // namespace zel::TLSExtnMethod
