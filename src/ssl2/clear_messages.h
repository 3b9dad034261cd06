#pragma once

#include "common/result.h"
#include "platform/base/bytes.h"

// The SSL 2.0 records that travel before there are keys. The later versions use them too, for the hello in SSL 2.0
// format and its refusal.

namespace zel {

struct SSLHandle;

enum class Ssl2MessageType : uint8_t { Error = 0, ClientHello = 1 };
enum class Ssl2Error : uint16_t { NoCipher = 1 };

constexpr size_t kSsl2HeaderLength = 2;
/// Set in the first header byte of a record without padding; the other fifteen bits are its length.
constexpr uint16_t kSsl2ShortHeaderBit = 0x8000;

/// The message behind its record header.
Bytes frameClearMessage(ByteView message);
/// Writes the message as one record.
Result SendClearMsg(SSLHandle& handle, ByteView message);
Result SendError(SSLHandle& handle, Ssl2Error code);

}  // namespace zel
