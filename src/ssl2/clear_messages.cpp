#include "ssl2/clear_messages.h"

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "wire/dissector.h"

namespace zel {

Bytes frameClearMessage(ByteView message) {
    return encodeWire(static_cast<uint16_t>(kSsl2ShortHeaderBit | message.size()), message);
}

Result SendClearMsg(SSLHandle& handle, ByteView message) {
    ZEL_TRACE_FUNCTION("SendClearMsg");
    handle.transport.lockQueue().add(frameClearMessage(message));
    const Result written = handle.transport.flush();
    return written.ok() || handle.isUsingNonBlockingHandshakes() ? written : Error::Io;
}

Result SendError(SSLHandle& handle, Ssl2Error code) {
    ZEL_TRACE_FUNCTION("SendError");
    return SendClearMsg(handle, encodeWire(Ssl2MessageType::Error, code));
}

}  // namespace zel
