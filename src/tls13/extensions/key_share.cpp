/*
 * Makes and judges key_share in the two ClientHellos, the HelloRetryRequest and the ServerHello.
 * The client keeps its key pair in `state().keyExchange`, and each answer of the server is held
 * against the group of that pair. The server takes the first usable share, makes its own key for
 * that group and derives the secret at once. If no share will do, it stores a common group in
 * `requestedGroup`, and the second hello must bring a share for it. In the post-quantum mode the
 * shares after the retry travel encrypted in both directions.
 */
#include "tls13/extensions/processors.h"
#include "tls13/post_quantum/pqc_crypto_processor.h"
#include "wire/tls13/names.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

using Share = TLSV13Extension_KeyShare_Entry;

Share makeShare(tls13HandshakeState& state, NamedGroup group) {
    // The pair must exist before its parameters are read. It replaces the pair that `keyExchange`
    // held before.
    state.keyExchange.generateKeyPair(group);
    return {group, state.keyExchange.getParameters()};
}

/// What encrypts the shares that follow a HelloRetryRequest; null outside the post-quantum mode.
const tls13CryptoPQCKeySchedule* makeShareProtection(tls13ProtocolProcessor& protocol) {
    if (!protocol.isPostQuantum()) return nullptr;
    // The secrets have to be made before the key schedule can encrypt or decrypt with them. The
    // pointer leads into the mode's own object, so the caller must not free it.
    tls13PQCCryptoProcessor& mode = tls13PQCCryptoProcessor::of(protocol);
    mode.makeHandshakeSecrets();
    return &mode.keySchedule;
}

// The client's side

/// The client's key_share, in its first hello and after a retry alike: one share, or none.
void addClientShares(TLSV13ExtensionList& list, std::span<const TLSV13Extension_KeyShare_EntryView> shares) {
    // An empty span still adds the extension, with an empty list. `choose` takes that as a wish
    // for a HelloRetryRequest, while a hello without the extension is refused.
    list.addAs<TLSV13Extension_KeyShare_ClientHello>(ListView<2, TLSV13Extension_KeyShare_EntryView>{shares});
}

void offer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloKeyShare::encode");
    // No key is generated here, so `keyExchange` has no group yet. `offerAgain` recognises an
    // empty first offer by that.
    if (protocol.handle().settings().d_sendEmptyKeyShare) return addClientShares(list, {});
    const auto groups = protocol.handle().environment().d_supportedGroupsList.getNamedGroupListValues();
    if (groups.empty()) {
        throw ZELSSLException(Error::InvalidState, "Empty supported groups list from api for key_share extn.");
    }
    auto& state = protocol.state();
    // Only the first group gets a key. With X25519 and X448 listed, just an X25519 share goes out,
    // and a server that allows only X448 has to ask for a retry.
    state.keyExchange.generateKeyPair(groups[0]);
    const TLSV13Extension_KeyShare_EntryView share{groups[0], state.keyExchange.getParameters()};
    addClientShares(list, {&share, 1});
}

bool checkRetryRequest(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13HelloRetryRequestKeyShare::decode");
    const SSLHandle& handle = protocol.handle();
    const NamedGroup requested = extension.as<TLSV13Extension_KeyShare_HelloRetryRequest>().selected_group;
    const auto groups = handle.environment().d_supportedGroupsList.getNamedGroupListValues();
    if (groups.empty()) throw ZELSSLException(Error::InvalidState, "Supported_groups list form the api is empty.");
    // The post-quantum mode retries every handshake, whatever was offered.
    const bool needless = requested == protocol.state().keyExchange.getNamedGroup() && !protocol.isPostQuantum();
    // The group must be one the client listed, and must differ from the one it sent a share for.
    // After an X25519 share, a request for X25519 is refused, and one for X448 passes if X448 is
    // listed. After an empty offer the own group is None, so any listed group passes.
    if (needless || !groups.contains(requested)) protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
    protocol.state().requestedGroup = requested;
    return true;
}

/// A cookie is change enough for a retry (RFC 8446, 4.1.4), which then need not name a group.
void requireShareUnlessCookie(tls13ProtocolProcessor& protocol) {
    // This relies on the cookie having been dealt with already, which is why the table of the
    // HelloRetryRequest takes the cookie in the first pass and key_share in the second.
    // `requestedGroup` then stays None, and `offerAgain` sends the old key again.
    if (!protocol.state().cookie) refuseMissing(protocol);
}

void offerAgain(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloRetryKeyShare::encode");
    auto& state = protocol.state();
    if (state.requestedGroup != NamedGroup::None) {
        // The new pair replaces that of the first hello, so `checkAnswer` will accept only the
        // requested group from here on.
        state.keyExchange.generateKeyPair(state.requestedGroup);
    } else if (state.keyExchange.getNamedGroup() == NamedGroup::None) {
        return addClientShares(list, {});  // An empty first offer stands as it was.
    }
    // Else a retry for a cookie alone, and the first offer stands as it was.
    const NamedGroup group =
        state.requestedGroup != NamedGroup::None ? state.requestedGroup : state.keyExchange.getNamedGroup();
    TLSV13Extension_KeyShare_EntryView share{group, state.keyExchange.getParameters()};
    // Declared outside the `if` because `share` merely views these bytes, which must live until
    // the list has been filled.
    Bytes encrypted;
    if (const auto* protection = makeShareProtection(protocol)) {
        encrypted = protection->encrypt(share.key_exchange);
        share.key_exchange = ByteView(encrypted);
    }
    addClientShares(list, {&share, 1});
}

bool checkAnswer(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ServerHelloKeyShare::decode");
    auto& state = protocol.state();
    state.serverKeyShare = extension.as<TLSV13Extension_KeyShare_ServerHello>().server_share;
    // The own group is that of the latest offer. If the client sent an empty offer and was not
    // asked to retry, it is None, and a share of any real group is refused. The share is stored as
    // it came, so in the post-quantum mode it is still encrypted here.
    if (state.serverKeyShare.group != state.keyExchange.getNamedGroup()) {
        protocol.fail(Alert::HandshakeFailure, Error::CoreBadMessage);
    }
    return true;
}

// The server's side

/// The client's supported_groups, each group once.
std::vector<NamedGroup> clientGroups(const tls13HandshakeState& state) {
    const auto* extension = state.clientHello.extensions.find(ExtensionType::SupportedGroups);
    // Without supported_groups the result is empty: `checkShares` then refuses any share, and
    // `commonGroup` finds nothing.
    if (!extension) return {};
    std::vector<NamedGroup> groups = extension->as<TLSV13Extension_Supported_Groups>().named_group_list;
    CodeSet<NamedGroup> seen;
    // `insert` gives false for a repeat, so the first place of each group counts: X25519, X448,
    // X25519 becomes X25519, X448. Were repeats kept, `checkShares` would let two shares of one
    // group through.
    std::erase_if(groups, [&](NamedGroup group) { return !seen.insert(group); });
    return groups;
}

/// The shares must be of different groups from supported_groups, in that order (RFC 8446, 4.2.8).
void checkShares(tls13ProtocolProcessor& protocol, const std::vector<Share>& shares) {
    const auto groups = clientGroups(protocol.state());
    auto next = groups.begin();
    for (const Share& share : shares) {
        // The search goes on from behind the last match and never turns back. With the groups
        // X25519, X448, the shares X448, X25519 fail: X448 uses up the list, and X25519 is no
        // longer found. A second share of the same group fails likewise. `fail` throws, so the end
        // is never stepped over.
        next = std::find(next, groups.end(), share.group);
        if (next == groups.end()) protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
        ++next;
    }
}

/// The first of the client's groups that the server allows.
NamedGroup commonGroup(tls13ProtocolProcessor& protocol) {
    const auto groups = clientGroups(protocol.state());
    const auto allowed = protocol.handle().environment().d_supportedGroupsAllowedList.getNamedGroupListValues();
    // The client's order decides. If it lists X25519, X448 and the server allows X448, X25519, the
    // result is X25519.
    const auto common = std::ranges::find_first_of(groups, allowed);
    if (common == groups.end()) protocol.fail(Alert::HandshakeFailure, Error::CoreUnsupported);
    return *common;
}

/// Spares the environment's later connections a group that the crypto provider lacks.
void removeUnsupportedGroup(ZELSSLEnvHandle& environment, NamedGroup group) {
    ZEL_TRACE_INFO("Removing unsupported group:", groupName(group));
    for (auto* list : {&environment.d_supportedGroupsList, &environment.d_supportedGroupsAllowedList}) {
        list->remove(group);
        // X25519 and X448 go together: a provider that lacks one is taken to lack the other.
        if (group == NamedGroup::X25519) list->remove(NamedGroup::X448);
        if (group == NamedGroup::X448) list->remove(NamedGroup::X25519);
    }
}

/// False if the provider lacks the group. The peer's value has no say in that, or one hello could take a group
/// away from everybody.
bool tryServerShare(tls13ProtocolProcessor& protocol, NamedGroup group) {
    try {
        // If `makeShare` throws, the assignment does not happen and `serverKeyShare` keeps its
        // empty group, the sign that a retry is needed.
        protocol.state().serverKeyShare = makeShare(protocol.state(), group);
        return true;
    } catch (const ZELSSLException& exception) {
        // Any other error is a real failure and ends the handshake, without touching the lists.
        // After a removal, `commonGroup` reads the shortened list and so does not ask the client
        // for the lacking group.
        if (Result::fromCode(exception.getError()) != Error::CoreUnsupported) throw;
        removeUnsupportedGroup(protocol.handle().environment(), group);
        return false;
    }
}

bool choose(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloKeyShare::decode");
    auto& state = protocol.state();
    const auto shares = extension.as<TLSV13Extension_KeyShare_ClientHello>().client_shares;
    if (shares.empty()) {
        // True makes the extension count as present, so `checkMissing` stays quiet, while
        // `serverKeyShare` remains without a group and leads to the retry.
        if (state.clientHello.extensions.contains(ExtensionType::SupportedGroups)) return true;
        ZEL_TRACE_ERROR("Must be a key_share and a supported_groups extn, if there was no preshared_key extn");
        protocol.fail(Alert::MissingExtension, Error::CoreBadMessage);
    }
    checkShares(protocol, shares);

    const auto allowed = protocol.handle().environment().d_supportedGroupsAllowedList.getNamedGroupListValues();
    // The client's order of shares decides here too. `agreeWithPeerShare` needs the own key pair,
    // so it follows `tryServerShare`.
    for (const Share& share : shares) {
        if (allowed.contains(share.group) && tryServerShare(protocol, share.group)) {
            protocol.agreeWithPeerShare(share.key_exchange);
            return true;
        }
    }
    // A retry is of use only if there is a group to ask for.
    commonGroup(protocol);
    return true;
}

void requestRetry(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13HelloRetryRequestKeyShare::encode");
    // Kept in the state because `takeRequested` looks for a share of exactly this group in the
    // second hello.
    protocol.state().requestedGroup = commonGroup(protocol);
    list.add(TLSV13Extension_KeyShare_HelloRetryRequest{protocol.state().requestedGroup});
}

bool takeRequested(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloRetryKeyShare::decode");
    auto& state = protocol.state();
    auto shares = extension.as<TLSV13Extension_KeyShare_ClientHello>().client_shares;
    // An empty list was fine in the first hello, but a server cannot ask for a retry twice.
    if (shares.empty()) protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
    const auto* protection = makeShareProtection(protocol);
    if (protection) {
        for (Share& share : shares) share.key_exchange = protection->decrypt(share.key_exchange);
    }
    checkShares(protocol, shares);

    const auto share = std::ranges::find(shares, state.requestedGroup, &Share::group);
    if (share == shares.end()) protocol.fail(Alert::HandshakeFailure, Error::CoreUnsupported);
    // Unlike in `choose`, an unsupported group ends the handshake here, as there is nothing left
    // to fall back on. The own share is encrypted last, and `answer` later sends it in that form.
    state.serverKeyShare = makeShare(state, share->group);
    protocol.agreeWithPeerShare(share->key_exchange);
    if (protection) state.serverKeyShare.key_exchange = protection->encrypt(state.serverKeyShare.key_exchange);
    return true;
}

void answer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ServerHelloKeyShare::encode");
    list.addAs<TLSV13Extension_KeyShare_ServerHello>(protocol.state().serverKeyShare);
}

}  // namespace

// Each row pairs the two ends of one message: for a ClientHello the client runs the encoder and
// the server the decoder, for the server's messages it is the reverse.
const tls13ExtnProcessor tls13ClientHelloKeyShare{ExtensionType::KeyShare, offer, choose, refuseMissing};
const tls13ExtnProcessor tls13HelloRetryRequestKeyShare{ExtensionType::KeyShare, requestRetry, checkRetryRequest,
                                                        requireShareUnlessCookie};
const tls13ExtnProcessor tls13ClientHelloRetryKeyShare{ExtensionType::KeyShare, offerAgain, takeRequested};
const tls13ExtnProcessor tls13ServerHelloKeyShare{ExtensionType::KeyShare, answer, checkAnswer, refuseMissing};

}  // namespace zel
