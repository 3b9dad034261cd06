#pragma once

#include "common/protocol.h"
#include "common/result.h"
#include "platform/base/bytes.h"

namespace zel {

class HandshakeInput;
class tls13ProtocolProcessor;
struct tls13Plaintext;

/// A view of one whole handshake message.
struct tls13Message {
    ByteView bytes;

    HandshakeType type() const { return HandshakeType{bytes[0]}; }
    ByteView body() const { return bytes.subspan(kHandshakeHeaderLength); }
};

/// Carries handshake messages between the records and the sequencer, during the handshake and after it.
class tls13FlightProcessor {
public:
    explicit tls13FlightProcessor(tls13ProtocolProcessor& protocol);

    /// Reads records until a whole message is there.
    Result receive();
    /// Takes a record that cannot be delivered as application data, and releases it.
    Result accumulate(const tls13Plaintext& record);

    bool hasMessage() const;
    /// No part of a message is waiting.
    bool isIncomingEmpty() const;
    /// The next message. It stays, and so can be handled again, until `pop_front`.
    tls13Message front() const;
    void pop_front();
    /// Keys change after the next message, so nothing may share its record (RFC 8446 section 5.1).
    void requireRecordBoundary();

    /// Adds an own message to the transcript and to the flight.
    void push_back(ByteView message);
    /// Protects and queues the messages added so far; they share their records.
    void queuedSend();
    /// Queues the compatibility ChangeCipherSpec, if one is due.
    void queueChangeCipherSpec();

private:
    void addFragment(ByteView fragment);
    void dropChangeCipherSpec(ByteView fragment);

    tls13ProtocolProcessor& protocol_;
    HandshakeInput& input_;
};

}  // namespace zel
