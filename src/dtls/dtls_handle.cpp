/*
 * Sets up the DTLS part of a connection for its role and drops the handshake's buffers when told
 * to.
 */
#include "dtls/dtls_handle.h"

#include "common/trace.h"
#include "environment/context.h"

namespace zel {

// The sides start mirrored: a server waits for ClientHello and collects HelloVerifyRequest, a
// client the reverse.
DTLSHandle::DTLSHandle(ProtocolMask enabled, ZELSSLSocHandle& owner, bool server)
    : SSLHandle(enabled, owner, server),
      readFlight(server ? Flight::ClientHello : Flight::HelloVerifyRequest),
      writeFlight(writeRecord, server ? Flight::HelloVerifyRequest : Flight::ClientHello),
      cookieSecrets(context.factory()) {
    ZEL_TRACE_FUNCTION("DTLSHandle::DTLSHandle");
    constexpr int kNotSet = -1;
    // Held by reference, so a default chosen here is also written back to the settings.
    int& mtu = settings().d_dtlsPmtu;
    if (mtu == kNotSet) mtu = DTLSRecord::kDefaultMtu;
    readRecord.SetMTU(mtu);
    writeRecord.SetMTU(mtu);
}

void DTLSHandle::dropHandshakeBuffers() {
    readRecord.discard();
    handshakeWindow.records().clear();
    previousHandshakeWindow.records().clear();
    savedClientHello = Bytes();
    lastTranscript = Bytes();
    // The server cannot know whether its last flight arrived.
    if (!isServer) writeFlight.clearPreviousFlight();
}

}  // namespace zel
