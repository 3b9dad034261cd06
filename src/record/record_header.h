#pragma once

#include "common/protocol.h"
#include "platform/base/bytes.h"

namespace zel {

/// The five bytes before every record of SSL 3.0 to TLS 1.3.
struct RecordHeader {
    ContentType contentType{};
    ProtocolVersion version;
    size_t length = 0;

    static constexpr RecordHeader parse(ByteView bytes) {
        return {ContentType{bytes[0]}, {bytes[1], bytes[2]}, readBigEndian(bytes.subspan(3, 2))};
    }

    constexpr void write(MutableByteView bytes) const {
        bytes[0] = toWire(contentType);
        bytes[1] = version.major;
        bytes[2] = version.minor;
        writeBigEndian(bytes.subspan(3, 2), length);
    }
};

}  // namespace zel
