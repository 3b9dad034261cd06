#pragma once

#include <span>
#include <string>

#include "tls13/handshake/message_processor.h"

namespace zel {

/// The body of a Mermaid `stateDiagram-v2` of one side's steps: a line `From --> To: message` for each way a step
/// may go, where `[*]` is the end. docs/development.md shows it.
std::string stepPicture(bool server);

/// Knows the order of the messages, in the handshake and in post-handshake authentication: what may come next, what
/// answers it, and when keys change. It keeps its place in `tls13HandshakeState::expecting`.
class tls13Sequencer : public tls13HandshakeMessageProcessor {
public:
    using tls13HandshakeMessageProcessor::tls13HandshakeMessageProcessor;

    void sendClientHello();
    /// Handles one received message and queues what answers it. After a validation event the message is to be given
    /// again; `Error::Tls13Fallback` leaves it to an earlier version.
    Result execute(tls13Message message);

private:
    friend std::string stepPicture(bool server);

    struct Step;
    static std::span<const Step> steps();
    const Step& stepFor(HandshakeType type) const;
    /// What a step says of a failure of the platform's.
    enum class PlatformFailure : uint8_t { Unknown, KeepsItsCode };
    template <class Work>
    auto guarded(const char* failureText, Work&& work, PlatformFailure platform = PlatformFailure::Unknown);
    template <class Processor>
    Bytes encode(const char* failureText);
    /// For the messages that have another form in the post-quantum mode.
    template <class Ordinary, class PostQuantum>
    auto decode(tls13Message message);

    Result takeClientHello(tls13Message message);
    Result takeServerHello(tls13Message message);
    Result takeEncryptedExtensions(tls13Message message);
    Result takeCertificateRequest(tls13Message message);
    Result takeCertificate(tls13Message message);
    Result takeCertificateVerify(tls13Message message);
    Result takeFinished(tls13Message message);
    void accept(tls13Message message, Expecting next);

    void sendHelloRetryRequest();
    void sendServerFlight();
    void sendClientFlight();
    template <class Send>
    void authenticate(Send&& send);
    void sendFinished();
    void sendTickets();
    void answerCertificateRequest();

    void noteHelloRetryRequest();
    void installHandshakeKeys();
    /// The schedule that `installHandshakeKeys` made.
    tls13CryptoKeySchedule& keySchedule() const;
    bool isResumed() const { return state().selectedIdentity.has_value(); }
    tls13FlightProcessor& flight() const { return protocol.getFlightProcessor(); }
};

}  // namespace zel
