#pragma once

#include "tls12/engine/protocol.h"

namespace zel {

struct DTLSHandle;
struct HelloWithCookie;
namespace zelsslProtocolDissector {
struct DTLSHeartBeat;
struct DTLSV10Handshake;
}  // namespace zelsslProtocolDissector

/// DTLS 1.0 (RFC 4347): the handshake of the stream engine over datagrams that get lost, repeated and reordered. Every
/// handshake is a full one. The first has a cookie exchange; a renegotiation, whose client has shown its address
/// already, has none from this server, but may have one from another. The connection is a `DTLSHandle`.
class DTLSV10Protocol : public TLSV12Protocol {
public:
    using TLSV12Protocol::TLSV12Protocol;
    const VersionTraits& traits() const override { return traitsOf(Protocol::Dtls10); }

    using TLSV12Protocol::Handshake;
    Result Handshake(HandshakeKind how) override;
    /// A server sends HelloRequest, and the renegotiation then runs inside reads, as does one that the peer begins.
    Result ReHandshake() override;
    Result Close() override;
    Transfer Receive(MutableByteView buffer) override;
    Transfer Peek(MutableByteView buffer) override;
    size_t pendingBytes() const override;
    /// One record: data is never split.
    Transfer Send(ByteView data) override;
    size_t recordPayloadLimit() const override;
    Result SendAlert(AlertLevel level, Alert description) override;

    /// Sends a response only. The engine itself sends none, and refuses heartbeat records.
    Result SendHeartBeat(const zelsslProtocolDissector::DTLSHeartBeat& message);

private:
    DTLSHandle& GetDTLSHandle() const;

    // What the engine's handlers call (handshake.cpp)
    void SaveV3Msg(bool sentByUs, HandshakeType type, ByteView body) override;
    Result WriteHskMsg(HandshakeType type, ByteView body) override;
    Result WriteChangeCipherSpec() override;
    void settleVersion(ByteView helloBody, const ClientHelloFields* clientHello) override;
    void beginRenegotiation() override;

    // From whole messages to flights (handshake.cpp)
    Result advanceHandshake();
    Result takeMessage(const zelsslProtocolDissector::DTLSV10Handshake& message);
    Result sendFlightIfReady();
    Result RcvChangeCipherSpec();
    Result IncrementReadEpoch();
    Result SendHelloRequest();
    Result answerNewHandshake(uint64_t sequence, ByteView fragment, uint16_t first);
    std::string DisplayState(const zelsslProtocolDissector::DTLSV10Handshake& message) const;

    // The cookie exchange (cookie_exchange.cpp)
    Result SendHelloVerifyRequest(ByteView helloBody);
    Result RcvHelloVerifyRequest(ByteView body);
    bool hasValidCookie(ByteView helloBody, HelloWithCookie& hello);

    // The receive loops (receive.cpp)
    Result ReceiveHandshake() override;
    Result retransmitIfDue();
    Result receiveData();
    Result ReadMsg();
    Result takeRecord();
    Result takePreviousEpochRecord();
    Result renewHandshakeWindow();
    Result takeHandshakeRecord(uint64_t sequence, ByteView fragment);

    // operations.cpp
    Transfer finishInterruptedWrite();
    Result writeFailure(Result failure) const;
    Result ProcessAlertMsg(ByteView fragment);
};

/// DTLS 1.2 (RFC 6347).
class DTLSV12Protocol : public DTLSV10Protocol {
public:
    using DTLSV10Protocol::DTLSV10Protocol;
    const VersionTraits& traits() const override { return traitsOf(Protocol::Dtls12); }
};

}  // namespace zel
