/*
 * Sends heartbeat messages: `SendHeartBeatRequest` builds a request with a fixed 32-byte payload,
 * and `SendHeartBeat` queues any message as a Heartbeat record and flushes it at once.
 */
#include "common/trace.h"
#include "environment/context.h"
#include "tls12/engine/protocol.h"
#include "tls12/engine/stream_state.h"
#include "wire/tls12/record.h"

namespace zel {

using zelsslProtocolDissector::SSLV3HeartBeat;

Result TLSV10Protocol::SendHeartBeat(SSLV3HeartBeat message) {
    ZEL_TRACE_FUNCTION("TLSV10Protocol::SendHeartBeat");
    // A response gets fresh random padding here, replacing whatever the message came with; a
    // request must bring its own.
    if (message.type == SSLV3HeartBeat::Type::Response)
        message.padding = handle.context.factory().randomBytes(SSLV3HeartBeat::kMinPadding);
    ZEL_TRY(stream().flight.addRecord(ContentType::Heartbeat, encodeWire(message)));
    return handle.transport.flush();
}

Result TLSV10Protocol::SendHeartBeatRequest() {
    ZEL_TRACE_FUNCTION("TLSV10Protocol::SendHeartBeat");
    constexpr size_t kPayloadLength = 32;
    return SendHeartBeat({SSLV3HeartBeat::Type::Request, Bytes(kPayloadLength, 'a'),
                          handle.context.factory().randomBytes(SSLV3HeartBeat::kMinPadding)});
}

}  // namespace zel
