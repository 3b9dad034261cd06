/*
 * Negotiates the protocol version through the supported_versions extension. A server reads the
 * hello's extension in decodeSupportedVersions, which tells its caller whether to go on with TLS
 * 1.3 or an earlier version. For a retried hello it checks that the offer has not changed. The
 * server's answer names TLS 1.3 alone, and the client accepts nothing else before it records the
 * version as agreed.
 */
#include "tls13/extensions/extension_blocks.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

// A reference to the traits themselves, because agreed.version keeps this address beyond the call
// that sets it.
constexpr const VersionTraits& kTls13 = traitsOf(Protocol::Tls13);

/// As configured on the socket: a version that was left without suites still counts.
ShortList<ProtocolVersion> localVersions(const SSLHandle& handle) {
    ShortList<ProtocolVersion> versions;
    // Running from newest to oldest gives the order of the client's offer: with 1.3 and 1.2
    // enabled it is 0x0304, 0x0303.
    for (const Protocol version : {Protocol::Tls13, Protocol::Tls12, Protocol::Tls11, Protocol::Tls10}) {
        if (handle.settings().d_protocolMask.has(version)) versions.push_back(traitsOf(version).wire);
    }
    return versions;
}

std::vector<ProtocolVersion> versionsIn(const TLSV13SingleExtension& offer) {
    return offer.as<TLSV13Extension_SupportedVersions_ClientHello>().versions;
}

void offer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloSupportedVersions::encode");
    const auto versions = localVersions(protocol.handle());
    if (versions.empty()) throw ZELSSLException(Error::InvalidState, "No supported version from the api.");
    list.addAs<TLSV13Extension_SupportedVersions_ClientHello>(
        ListView<1, ProtocolVersion>{{versions.data(), versions.size()}});
}

/// The client's order decides.
ProtocolVersion choose(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloSupportedVersions::decode");
    const auto offered = versionsIn(extension);
    // Finds the first offered version that is enabled here, not the highest. An offer of 0x0303,
    // 0x0304 to a server with both gives 0x0303, and decodeSupportedVersions then reports Earlier.
    const auto choice = std::ranges::find_first_of(offered, localVersions(protocol.handle()));
    // The dereference below relies on fail not returning.
    if (choice == offered.end()) protocol.fail(Alert::ProtocolVersion, Error::CoreUnsupported);
    return *choice;
}

void answer(tls13ProtocolProcessor&, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ServerHelloSupportedVersions::encode");
    list.add(TLSV13Extension_SupportedVersions_ServerHello{kTls13.wire});
}

bool checkAnswer(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ServerHelloSupportedVersions::decode");
    if (extension.as<TLSV13Extension_SupportedVersions_ServerHello>().selected_version != kTls13.wire)
        protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
    protocol.handle().agreed.version = &kTls13;
    return true;
}

}  // namespace

// The reader is null because decodeSupportedVersions reads this extension itself.
const tls13ExtnProcessor tls13ClientHelloSupportedVersions{ExtensionType::SupportedVersions, offer, nullptr};
const tls13ExtnProcessor tls13ServerHelloSupportedVersions{ExtensionType::SupportedVersions, answer, checkAnswer,
                                                           refuseMissing};

VersionChoice tls13ClientHelloExtns::decodeSupportedVersions(tls13ProtocolProcessor& protocol) {
    const auto& state = protocol.state();
    ZEL_TRACE_FUNCTION(state.helloRetryRequested ? "tls13ClientHelloRetryExtns::decodeSupportedVersions"
                                                 : "tls13ClientHelloExtns::decodeSupportedVersions");
    constexpr ExtensionType kType = ExtensionType::SupportedVersions;
    const auto& list = state.clientHello.extensions;
    const auto* offered = list.find(kType);
    // The versions must match those of the first hello in order as well as in content. That hello
    // has to hold the extension, since without it the answer would have been Earlier.
    if (state.helloRetryRequested) {
        // A retried hello that dropped the extension is refused with the rest of its list.
        if (offered && versionsIn(*offered) != versionsIn(*state.firstClientHello.extensions.find(kType)))
            protocol.fail(Alert::IllegalParameter, Error::CoreBadMessage);
    } else {
        // Returns before duplicates are counted, so a repeated extension is refused here only once
        // TLS 1.3 is chosen.
        if (!offered || choose(protocol, *offered) != kTls13.wire) return VersionChoice::Earlier;
        protocol.handle().agreed.version = &kTls13;
    }
    if (std::ranges::count(list, kType, &TLSV13SingleExtension::extension_type) > 1) {
        throw ZELSSLException(Error::InvalidState, "More than one supported versions extn in extn block");
    }
    return VersionChoice::Tls13;
}

}  // namespace zel
