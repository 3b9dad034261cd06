/*
 * Builds the two-byte header of unpadded SSL 2.0 records, queues such records unencrypted, and
 * turns the code in a peer's ERROR message into a local failure.
 */
#include "ssl2/clear_messages.h"

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "wire/dissector.h"

namespace zel {

Bytes frameClearMessage(ByteView message) {
    return encodeWire(static_cast<uint16_t>(kSsl2ShortHeaderBit | message.size()), message);
}

// Only a nonblocking handshake sees the flush's own failure, such as a retry; otherwise a failed
// flush becomes Io.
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

Result resultOfErrorMessage(ByteView message) {
    if (message.size() < kSsl2ErrorLength) return Error::BadPeer;
    switch (decodeWire<Ssl2Error>(message.subspan(kSsl2TypeLength))) {
        case Ssl2Error::NoCipher: return Error::CoreNoCiphers;
        case Ssl2Error::NoCertificate: return Error::CoreNoCertificate;
        case Ssl2Error::BadCertificate: return Error::CoreBadCertificate;
        case Ssl2Error::UnsupportedCertificateType: return Error::CoreUnsupportedCertificateType;
        case Ssl2Error::BadMessage: return Error::CoreBadPeer;
    }
    return Error::BadPeer;
}

// Reads header[2], so the caller must pass at least three bytes. A start of 0x80 0x2E 0x01 passes:
// the flag bit is set and type 1 is ClientHello.
bool beginsV2Hello(ByteView header) {
    const Ssl2MessageType type{header[kSsl2HeaderLength]};
    return (readBigEndian(header.first(kSsl2HeaderLength)) & kSsl2ShortHeaderBit) != 0 &&
           (type == Ssl2MessageType::ClientHello || type == Ssl2MessageType::ServerHello);
}

}  // namespace zel
