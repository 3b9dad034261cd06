#pragma once

// The record header and the payloads other than handshake messages and application data (RFC 5246, 6.2 and 7).

#include "common/protocol.h"
#include "wire/dissector.h"

namespace zel::zelsslProtocolDissector {

/// The version that starts a record or a hello: a ProtocolVersion for which short input is DissectorError::NeedMore.
struct SSLVersion : ProtocolVersion {
    constexpr SSLVersion(ProtocolVersion version = {}) : ProtocolVersion(version) {}

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const { out.encode(major, minor); }
};

struct SSLV3RecordHeader {
    ContentType type{};
    SSLVersion version;
    zelsslDissector_16Bits length = 0;

    /// Short input is DissectorError::NeedMore; a major version other than 3 or an unknown type is Malformed.
    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const { out.encode(type, version, length); }
};

/// Decodes from exactly one fragment: another value, or further bytes, are Malformed.
struct SSLV3ChangeCipherSpec {
    static constexpr uint8_t kValue = 1;

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const { out.encode(kValue); }
};

/// Decodes from exactly one fragment: an unknown level, or further bytes, are Malformed.
struct SSLV3Alert {
    AlertLevel level{};
    Alert description{};

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

/// RFC 6520. An unknown type or too little padding is Malformed.
struct SSLV3HeartBeat {
    enum class Type : uint8_t { Request = 1, Response = 2 };
    static constexpr size_t kMinPadding = 16;

    Type type{};
    zelsslDissector_Length2ByteVector payload;
    zelsslDissector_Opaque padding;

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

}  // namespace zel::zelsslProtocolDissector
