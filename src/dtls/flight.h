#pragma once

#include "dtls/record.h"

namespace zel {

/// The six flights of a handshake (RFC 6347, 4.2.4), and the server's request for a new one. The odd ones are the
/// client's.
enum class Flight {
    HelloRequest,
    ClientHello,
    HelloVerifyRequest,
    HelloWithCookie,
    ServerKeys,
    ClientFinished,
    ServerFinished
};

/// The next flight of the same side.
constexpr Flight nextFlight(Flight flight) {
    return Flight{toWire(flight) + 2};
}
bool belongsToFlight(HandshakeType type, Flight flight);
bool endsFlight(HandshakeType type);

/// Collects this side's messages until they make a flight, and keeps the last flight for sending it again.
class DTLSFlight {
public:
    DTLSFlight(DTLSWriteRecord& writer, Flight first) : writer_(writer), flight_(first) {}

    /// Gives the message the next number. Throws for one that has no place in the flight.
    void addMessage(HandshakeType type, ByteView body);
    /// The new epoch begins when the flight is sent.
    void addChangeCipherSpec(RecordProtection protection);
    uint16_t lastSequenceNumber() const { return static_cast<uint16_t>(nextSequence_ - 1); }
    /// For a new handshake, whose messages are numbered from 0 (RFC 6347, 4.2.2). A HelloRequest that was sent for it
    /// is its first message, and is kept for sending again until the peer answers.
    void startHandshake(Flight first, bool followsHelloRequest);
    /// When the peer leaves out a flight that it may send, such as the cookie exchange of a renegotiation.
    void skipTo(Flight next) { flight_ = next; }

    /// The one that is being collected.
    Flight getFlight() const { return flight_; }
    bool isReadyToSend() const { return ready_; }
    /// Writes the flight, a datagram for each fragment. What the transport does not take counts as lost on the way.
    Result send();
    /// Writes the last flight again: cut anew, and each message in the epoch that it first had.
    Result ReSendPreviousHandshakeMessageFlight();
    void clearPreviousFlight() { previous_ = std::vector<Item>(); }

private:
    struct Item {
        /// Nothing for ChangeCipherSpec.
        std::optional<HandshakeType> type;
        uint16_t epoch;
        uint16_t sequence;
        Bytes body;
    };

    Result SendHandshakeFlight(const Item& item);

    DTLSWriteRecord& writer_;
    Flight flight_;
    uint16_t nextSequence_ = 0;
    uint16_t epoch_ = 0;
    bool ready_ = false;
    std::vector<Item> current_;
    std::vector<Item> previous_;
    RecordProtection pendingProtection_;
};

}  // namespace zel
