#pragma once

#include "common/result.h"
#include "platform/base/bytes.h"

// The SSL 2.0 records that travel before there are keys. The later versions use them too, for the hello in SSL 2.0
// format and its refusal.

namespace zel {

struct SSLHandle;

enum class Ssl2MessageType : uint8_t {
    Error,
    ClientHello,
    ClientMasterKey,
    ClientFinished,
    ServerHello,
    ServerVerify,
    ServerFinished,
    RequestCertificate,
    ClientCertificate,
};

enum class Ssl2Error : uint16_t {
    NoCipher = 1,
    NoCertificate = 2,
    BadCertificate = 4,
    UnsupportedCertificateType = 6,
    BadMessage = 16,
};

/// Every message begins with its type; the body follows.
constexpr size_t kSsl2TypeLength = sizeof(Ssl2MessageType);
constexpr size_t kSsl2ErrorLength = kSsl2TypeLength + sizeof(Ssl2Error);
constexpr size_t kSsl2HeaderLength = 2;
/// Set in the first header byte of a record without padding; the other fifteen bits are its length.
constexpr uint16_t kSsl2ShortHeaderBit = 0x8000;

/// The message behind its record header.
Bytes frameClearMessage(ByteView message);
/// Writes the message as one record.
Result SendClearMsg(SSLHandle& handle, ByteView message);
Result SendError(SSLHandle& handle, Ssl2Error code);
/// The failure that a peer's ERROR message stands for. Anybody can forge one, so no code gives success or a retry.
Result resultOfErrorMessage(ByteView message);
/// Whether the five bytes that were read as a record header begin a CLIENT-HELLO or a SERVER-HELLO.
bool beginsV2Hello(ByteView header);

}  // namespace zel
