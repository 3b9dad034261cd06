#pragma once

#include "connection/ssl_handle.h"
#include "dtls/cookie.h"
#include "dtls/flight.h"
#include "dtls/reassembly.h"
#include "dtls/retransmit_timer.h"

namespace zel {

/// The connection behind a DTLS socket: all that datagrams add, and that outlasts a change of protocol object.
struct DTLSHandle : SSLHandle {
    DTLSHandle(ProtocolMask enabled, ZELSSLSocHandle& owner, bool server);

    /// Frees what only the handshake needed.
    void dropHandshakeBuffers();

    DTLSReadRecord readRecord{*this};
    /// The fragment of the read record is application data that has yet to be delivered.
    bool holdsData = false;
    /// The replay window of the current read epoch, with its handshake records that wait for their turn.
    zelDTLSSlidingWindow handshakeWindow;
    /// That of the epoch before, whose records the peer still repeats while it has not heard our last flight.
    zelDTLSSlidingWindow previousHandshakeWindow;
    /// Whole records of the next read epoch, which cannot be verified yet.
    zelDTLSSlidingWindow recordWindow;
    DTLSV10HandshakeReadProcessor readProcessor;
    Flight readFlight;
    /// Server: ChangeCipherSpec has overtaken the message that completes the key exchange.
    bool changeCipherSpecPending = false;
    /// Server: the peer's repeat of its last flight has been answered already at its ChangeCipherSpec.
    bool repeatAnswered = false;
    /// Server: a HelloRequest waits for its answer, and is sent again meanwhile.
    bool helloRequested = false;

    DTLSWriteRecord writeRecord{*this};
    DTLSFlight writeFlight;
    RetransmitTimer timer;
    /// On a stream: the data of a write that was taken, but was interrupted before it could report success.
    SecretBytes interruptedWrite;

    /// Client: its hello in the form of TLS, to be sent again with the cookie.
    Bytes savedClientHello;
    /// The cookie of the hello that counts.
    Bytes cookie;
    CookieSecrets cookieSecrets;
};

}  // namespace zel
