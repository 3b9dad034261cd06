#pragma once

#include <map>

#include "dtls/sliding_window.h"
#include "wire/dtls/record.h"

namespace zel {

/// Puts the peer's handshake messages together, one at a time and in the order of their numbers. Fragments chain only
/// at exact offsets. It never holds more than twice the length of the message that it is collecting.
class DTLSV10HandshakeReadProcessor {
public:
    /// Takes what belongs to the next message from the records that the window keeps, and lets go of those that hold
    /// nothing later. Gives the message once it is whole, and until `clear`.
    std::optional<zelsslProtocolDissector::DTLSV10Handshake> collect(zelDTLSSlidingWindow& window);

    /// The number of the message that is being collected, or handled.
    uint16_t readSequenceNumber() const { return sequence_; }
    /// Forgets all about that message.
    void clear();
    void advance() { restart(sequence_ + 1); }
    /// Collects the message of that number next.
    void restart(uint16_t sequence) {
        clear();
        sequence_ = sequence;
    }

private:
    bool pushBack(ByteView record);
    void add(const zelsslProtocolDissector::DTLSV10HandshakeFragment& fragment);
    void assemble();

    uint16_t sequence_ = 0;
    // As the first fragment gave them
    HandshakeType type_{};
    size_t length_ = 0;

    /// By offset.
    std::map<size_t, Bytes> fragments_;
    size_t storedBytes_ = 0;
    std::optional<Bytes> assembled_;
};

}  // namespace zel
