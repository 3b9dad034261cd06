/*
 * Tells the peer which named groups a side supports. The list that arrives is stored in the handle
 * as the peer's groups, by the server from the hello and by the client from the encrypted
 * extensions. The server's answer depends on the group of its key share, so that must be in the
 * protocol state first.
 */
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

void addGroups(TLSV13ExtensionList& list, const NamedGroups& groups) {
    list.addAs<TLSV13Extension_Supported_Groups>(ListView<2, NamedGroup>{{groups.data(), groups.size()}});
}

void offer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloSupportedGroups::encode");
    const auto groups = protocol.handle().environment().d_supportedGroupsList.getNamedGroupListValues();
    // Having no group configured is a local setup error, so it throws instead of refusing the peer
    // through fail.
    if (groups.empty()) throw ZELSSLException(Error::InvalidState, "Empty supported groups list from api.");
    addGroups(list, groups);
}

bool checkOffer(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloSupportedGroups::decode");
    const auto groups = extension.as<TLSV13Extension_Supported_Groups>().named_group_list;
    if (groups.empty()) protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
    protocol.handle().tls13Choices.peerGroups.setNamedGroupListValues(groups);
    return true;
}

/// The server names its groups when it would have preferred another one.
void answer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13EncryptedExtensionsSupportedGroups::encode");
    const auto groups = protocol.handle().environment().d_supportedGroupsAllowedList.getNamedGroupListValues();
    if (groups.empty()) throw ZELSSLException(Error::InvalidState, "Supported Groups Allowed list is empty");
    // The first allowed group counts as the preferred one. If x25519 leads the list and the share
    // uses secp256r1, the whole list is sent; if the share uses x25519, nothing is added.
    if (groups[0] != protocol.state().serverKeyShare.group) addGroups(list, groups);
}

bool noteAnswer(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13EncryptedExtensionsSupportedGroups::decode");
    protocol.handle().tls13Choices.peerGroups.setNamedGroupListValues(
        extension.as<TLSV13Extension_Supported_Groups>().named_group_list);
    return true;
}

}  // namespace

const tls13ExtnProcessor tls13ClientHelloSupportedGroups{ExtensionType::SupportedGroups, offer, checkOffer};
const tls13ExtnProcessor tls13EncryptedExtensionsSupportedGroups{ExtensionType::SupportedGroups, answer, noteAnswer};

}  // namespace zel
