#pragma once

#include <optional>

#include "common/exception.h"
#include "common/protocol.h"
#include "common/result.h"
#include "platform/base/bytes.h"

namespace zel {

struct SSLHandle;
struct ClientHelloFields;

/// How a handshake starts.
enum class HandshakeKind { ClientWithV2Hello, Server, ServerAskingForCertificate, ServerRequiringCertificate, Client };

/// One protocol version, as the C interface drives it. Would-block and the I/O events are returned, never thrown.
class SSLProtocol {
public:
    explicit SSLProtocol(SSLHandle& connection) : handle(connection) {}
    virtual ~SSLProtocol() = default;
    SSLProtocol(const SSLProtocol&) = delete;
    SSLProtocol& operator=(const SSLProtocol&) = delete;

    virtual const VersionTraits& traits() const = 0;

    virtual Result Handshake(HandshakeKind how) = 0;
    /// Continues a handshake that stopped at an event; the socket's state says which.
    virtual Result Handshake() = 0;
    virtual Result ReHandshake() = 0;
    /// Sends close_notify, without waiting for the peer's.
    virtual Result Close() = 0;

    virtual Transfer Receive(MutableByteView buffer) = 0;
    /// As `Receive`, but the bytes stay to be delivered again.
    virtual Transfer Peek(MutableByteView buffer) = 0;
    /// How much application data `Receive` can deliver without reading the transport.
    virtual size_t pendingBytes() const = 0;
    /// Sending no data finishes a blocked write.
    virtual Transfer Send(ByteView data) = 0;

    /// The most application data that one record carries.
    virtual size_t recordPayloadLimit() const = 0;

    virtual Result SendAlert(AlertLevel level, Alert description) = 0;
    /// Refuses what the peer sent: sends the fatal alert, then throws.
    [[noreturn]] void fail(Alert alert, Result code, std::string text,
                           std::source_location where = std::source_location::current()) {
        static_cast<void>(SendAlert(AlertLevel::Fatal, alert));
        throw ZELSSLException(code, std::move(text), where);
    }
    /// The same for a failure that is returned.
    Result refuse(Alert alert, Result code) {
        static_cast<void>(SendAlert(AlertLevel::Fatal, alert));
        return code;
    }

    // TLS 1.3 only
    virtual Result KeyUpdate() { throw ZELSSLException(Error::Internal, ""); }
    virtual Result SendTicket() { throw ZELSSLException(Error::Internal, ""); }
    virtual Result SendPostHskCertificateRequest() { throw ZELSSLException(Error::Internal, ""); }
    /// The post-handshake certificate requests that the client has not answered yet.
    virtual size_t openCertificateRequests() { throw ZELSSLException(Error::Internal, ""); }
    virtual Bytes GetHandshakeTraffic() { throw ZELSSLException(Error::Internal, ""); }

protected:
    SSLHandle& handle;
};

/// What a connection and its protocol objects need of the protocol manager, which owns those objects.
class ProtocolSelector {
public:
    virtual ~ProtocolSelector() = default;

    virtual SSLProtocol& getProtocol() = 0;
    /// Switches to the version that answers the peer's hello, which is given in wire form; sends an alert and throws
    /// when there is none. A replaced object lives on, for it is still running.
    virtual void setProtocol(ProtocolVersion offered) = 0;
    /// Server: the version that a ClientHello's supported_versions extension selects, if it has one. `clientHello` is
    /// the hello as decoded, null if it does not decode. Sends an alert and throws when that names no enabled version.
    virtual std::optional<ProtocolVersion> getTLSSupportedVersionExtn(const ClientHelloFields* clientHello) = 0;
    /// Starts again with the highest version of `mask`.
    virtual void resetInitialProtocol(ProtocolMask mask) = 0;
};

}  // namespace zel
