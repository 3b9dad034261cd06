/*
 * Selects the SSL, TLS or DTLS version of a connection and owns the protocol object that runs it.
 * The manager starts with the highest enabled version; once the peer's offer is known, setProtocol
 * narrows the enabled mask to one version and swaps the object if needed. Replaced objects stay on
 * a stack, whose size also limits how often a connection may switch. createConnection ties the two
 * together: the connection owns the manager, which refers back to it.
 */
#include "manager/protocol_manager.h"

#include "common/trace.h"
#include "dtls/dtls_handle.h"
#include "dtls/protocol.h"
#include "ssl2/clear_messages.h"
#include "tls12/engine/protocol.h"
#include "tls12/hello/client_hello.h"
#include "tls13/tls13_protocol.h"
#include "wire/dissector.h"

namespace zel {
namespace {

/// How often one connection may change its protocol object.
constexpr size_t kRenegotiationLimit = 10;
constexpr uint8_t kStreamMajor = traitsOf(Protocol::Ssl3).wire.major;
constexpr uint8_t kSsl2Major = 2;
constexpr ProtocolVersion kSsl2Hello = traitsOf(Protocol::Ssl2).wire;

// Pairs a version with the function that builds its object. SSL 2 shares the class of SSL 3, so
// two rows may build the same type.
struct ProtocolClass {
    Protocol protocol;
    std::unique_ptr<SSLProtocol> (*make)(SSLHandle&);
};

template <class Class>
std::unique_ptr<SSLProtocol> make(SSLHandle& handle) {
    return std::make_unique<Class>(handle);
}

/// The preferred version first.
constexpr ProtocolClass kProtocolClasses[] = {
    {Protocol::Dtls12, make<DTLSV12Protocol>}, {Protocol::Dtls10, make<DTLSV10Protocol>},
    {Protocol::Tls13, make<TLSV13Protocol>},   {Protocol::Tls12, make<TLSV12Protocol>},
    {Protocol::Tls11, make<TLSV11Protocol>},   {Protocol::Tls10, make<TLSV10Protocol>},
    {Protocol::Ssl3, make<SSLV3Protocol>},     {Protocol::Ssl2, make<SSLV3Protocol>},
};

// The first row whose version is in the mask wins, so a mask of TLS 1.0 and TLS 1.2 gives TLS 1.2.
// A mask that matches no row throws.
std::unique_ptr<SSLProtocol> makeHighest(SSLHandle& handle, ProtocolMask mask, const char* failure) {
    for (const ProtocolClass& row : kProtocolClasses)
        if (mask.has(row.protocol)) return row.make(handle);
    throw ZELSSLException(ZEL_ERROR_NO_CIPHERS, failure);
}

std::optional<Protocol> chooseDatagramVersion(const SSLHandle& handle, zelsslProtocolDissector::DTLSVersion offered) {
    for (const Protocol protocol : {Protocol::Dtls12, Protocol::Dtls10}) {
        // DTLS minor numbers fall as versions rise, 255 for 1.0 and 253 for 1.2, so they are
        // compared through logicalMinor rather than as sent.
        const uint8_t minor = zelsslProtocolDissector::DTLSVersion(traitsOf(protocol).wire).logicalMinor();
        const bool fits = handle.isServer ? offered.logicalMinor() >= minor : offered.logicalMinor() == minor;
        if (fits && handle.enabledProtocols.has(protocol)) return protocol;
    }
    return std::nullopt;
}

/// A server takes its highest version that is not above the offer. A client takes only the version named.
std::optional<Protocol> chooseVersion(const SSLHandle& handle, ProtocolVersion offered) {
    const ProtocolMask enabled = handle.enabledProtocols;
    if (enabled.hasDatagram()) return chooseDatagramVersion(handle, offered);
    // The minor is kept, so a server judges {4, 3} as {3, 3}. A client gets no such leniency.
    if (handle.isServer && offered.major > kStreamMajor) offered.major = kStreamMajor;
    if (offered.major != kStreamMajor) {
        if (offered.minor == kSsl2Hello.minor && enabled.has(Protocol::Ssl2)) return Protocol::Ssl2;
        return std::nullopt;
    }
    for (const VersionTraits& version : kVersions) {
        // TLS 1.3 is never chosen from this version field. For a server the first fit is returned,
        // so kVersions has to list higher versions first: with TLS 1.2 and 1.0 enabled, an offer
        // of {3, 2} skips minor 3 and takes minor 1. A client would refuse the same offer.
        if (version.datagram || version.atLeast(Protocol::Tls13) || !enabled.has(version.protocol)) continue;
        const uint8_t minor = version.atLeast(Protocol::Ssl3) ? version.wire.minor : 0;
        if (handle.isServer ? offered.minor >= minor : offered.minor == minor) return version.protocol;
    }
    return std::nullopt;
}

}  // namespace

SSLProtocolManager::SSLProtocolManager(SSLHandle& connection) : handle_(connection) {
    ZEL_TRACE_FUNCTION("SSLProtocolManager::Create");
    currentProtocol_ = makeHighest(handle_, handle_.enabledProtocols, "No protocol could be enabled");
}

void SSLProtocolManager::setProtocol(ProtocolVersion offered) {
    ZEL_TRACE_FUNCTION("SSLProtocolManager::setProtocol");
    const std::optional<Protocol> chosen = chooseVersion(handle_, offered);
    // refuseVersion always leaves by an exception, so chosen holds a value below.
    if (!chosen) refuseVersion(offered);
    handle_.enabledProtocols = ProtocolMask::of(*chosen);
    handle_.agreed.version = &traitsOf(*chosen);
    // SSL 2 runs on the SSL 3 object, while the mask and the agreed version still say SSL 2.
    pushProtocol(*chosen == Protocol::Ssl2 ? Protocol::Ssl3 : *chosen);
}

void SSLProtocolManager::refuseVersion(ProtocolVersion offered) {
    ZEL_TRACE_INFO("Version mis-match, receiving ", offered.major, offered.minor, " but only support (mask) ",
                   static_cast<int32_t>(handle_.enabledProtocols.bits()));
    // A peer with major 2 on a stream would not understand an alert, so it gets an SSL 2 error
    // message instead. Whether that could be sent does not matter, as the exception follows
    // anyway.
    if (offered.major != kSsl2Major || currentProtocol_->traits().datagram)
        currentProtocol_->fail(Alert::HandshakeFailure, Error::NoCiphers, "no matching");
    static_cast<void>(SendError(handle_, Ssl2Error::NoCipher));
    throw ZELSSLException(Error::NoCiphers, "no matching");
}

void SSLProtocolManager::pushProtocol(Protocol protocol) {
    ZEL_TRACE_FUNCTION("SSLProtocolManager::pushProtocol");
    // Staying with the same version replaces nothing and does not count towards the limit.
    if (currentProtocol_->traits().protocol == protocol) {
        ZEL_TRACE_INFO("switching to same class");
        return;
    }
    replaceProtocol(ProtocolMask::of(protocol));
    // Ten replaced objects are allowed and the eleventh fails. Those put there by
    // resetInitialProtocol count too, though the limit is tested only here.
    if (protocolStack_.size() > kRenegotiationLimit) {
        ZEL_TRACE_INFO("too many renegotiations");
        currentProtocol_->fail(Alert::HandshakeFailure, Error::BadMessage, "bad decode");
    }
}

void SSLProtocolManager::resetInitialProtocol(ProtocolMask mask) {
    ZEL_TRACE_FUNCTION("SSLProtocolManager::resetInitialProtocol");
    replaceProtocol(mask);
}

void SSLProtocolManager::replaceProtocol(ProtocolMask mask) {
    // The new object is made before the old one is moved away, so if this throws, the connection
    // still has its current protocol.
    std::unique_ptr<SSLProtocol> next = makeHighest(handle_, mask, "No protccol could be enabled");
    protocolStack_.push_back(std::move(currentProtocol_));
    currentProtocol_ = std::move(next);
}

std::optional<ProtocolVersion> SSLProtocolManager::getTLSSupportedVersionExtn(const ClientHelloFields* clientHello) {
    ZEL_TRACE_FUNCTION("SSLProtocolManager::getTLSSupportedVersionExtn()");
    // The search reads the whole block, where the hello's handler would stop at the first fault.
    if (!clientHello || clientHello->extensions.isBroken())
        throw ZELException(PlatformError::AsnOutOfBounds, "Dissectors failed bounds check");
    const std::optional<ByteView> extension = clientHello->extensions.find(ExtensionType::SupportedVersions);
    // No extension is not an error and leaves the choice to the caller, whereas a list without a
    // match fails the handshake below.
    if (!extension) return std::nullopt;

    // The client's order decides, and what follows the one chosen is not read.
    for (zelsslData versions(decodeWire<zelsslDissector_Vector<1, ByteView>>(*extension)); !versions.atEnd();) {
        const auto offered = versions.read<ProtocolVersion>();
        // TLS 1.3 is not among the candidates. If a client lists 1.3, 1.1, 1.2 and the settings
        // allow 1.1 and 1.2, the answer is 1.1.
        for (const Protocol protocol : {Protocol::Tls12, Protocol::Tls11, Protocol::Tls10, Protocol::Ssl3})
            if (handle_.settings().d_protocolMask.has(protocol) && offered == traitsOf(protocol).wire) return offered;
    }
    currentProtocol_->fail(Alert::HandshakeFailure, Error::NoCiphers, "no matching protocols");
}

std::shared_ptr<SSLHandle> createConnection(ProtocolMask enabled, ZELSSLSocHandle& socket, bool isServer) {
    ZEL_TRACE_FUNCTION(enabled.hasDatagram() ? "DTLSHandle::Create" : "SSLHandle::Create");
    const std::shared_ptr<SSLHandle> connection = enabled.hasDatagram()
                                                      ? std::make_shared<DTLSHandle>(enabled, socket, isServer)
                                                      : std::make_shared<SSLHandle>(enabled, socket, isServer);
    // The manager's constructor reads the connection's enabled versions and builds a protocol on
    // it, so the connection has to exist first.
    connection->protocolManager = std::make_unique<SSLProtocolManager>(*connection);
    return connection;
}

}  // namespace zel
