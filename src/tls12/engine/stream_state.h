#pragma once

#include <vector>

#include "session/session.h"
#include "ssl2/records.h"
#include "tls12/engine/flight.h"
#include "tls12/engine/record_reader.h"
#include "tls12/engine/record_writer.h"

namespace zel {

/// The records of an SSL 3.0 to TLS 1.2 connection, in both directions.
struct StreamState {
    explicit StreamState(SSLHandle& connection)
        : reader(connection), writer(connection, reader), flight(connection, writer) {}

    RecordReader reader;
    RecordWriter writer;
    TLSV10HandshakeFlight flight;

    /// A thread is in the receive loop; while it waits in the transport another may hold the socket.
    bool receiving = false;
    /// A hello in SSL 2.0 format that is still arriving.
    Bytes v2Record;
    /// Server: the first hello had that format.
    bool receivedV2Hello = false;
    /// Client: its hello had that format, and offered this SSL 2.0 session, if any.
    bool sentV2Hello = false;
    std::unique_ptr<ZelSSLSession> offeredV2Session;
    /// Takes the place of the reader and the writer once the hellos have settled on SSL 2.0.
    std::unique_ptr<Ssl2Records> ssl2;

    /// With I/O events: application data that was written during a handshake, oldest first.
    std::vector<SecretBytes> outputFragments;
    /// With I/O events: the length of a write that was taken, and is yet to be reported.
    size_t pendingWriteCount = 0;
    bool closeNotifySent = false;
};

}  // namespace zel
