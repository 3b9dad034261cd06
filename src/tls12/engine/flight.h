#pragma once

#include "tls12/engine/record_writer.h"

namespace zel {

/// What one side sends before it waits for the other. The messages of a flight share records where they may, and the
/// records wait in the transport's queue until the receive loop sends them, so no handler ever meets a blocked write.
class TLSV10HandshakeFlight {
public:
    TLSV10HandshakeFlight(SSLHandle& connection, RecordWriter& writer) : handle_(connection), writer_(writer) {}

    Result addMessage(HandshakeType type, ByteView body);
    Result addChangeCipherSpec(RecordProtection protection, CompressionMethod compression);
    /// Adds a record of another kind.
    Result addRecord(ContentType type, ByteView fragment);

    /// Whether queued records wait to be sent. Asked on every read, so it traces nothing.
    bool isReadyToSend() const { return ready_; }
    /// Writes all that is queued. If that is interrupted, the flight stays ready.
    Result send();

private:
    /// Settles, as a record of the flight is queued, whether the flight is complete with it.
    void settleReadiness(bool complete);
    /// Whether records wait for the last message of their flight, or only for the end of the handler that made them.
    bool holdsUntilComplete() const;
    Result queueGathered();

    SSLHandle& handle_;
    RecordWriter& writer_;
    Bytes gathered_;
    bool ready_ = false;
};

/// The longest fragment that the peer takes. A renegotiation can lower it at once, but raise it only at its end.
size_t maxFragmentLength(const SSLHandle& handle);

}  // namespace zel
