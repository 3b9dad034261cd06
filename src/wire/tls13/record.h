#pragma once

#include "wire/tls12/handshake.h"
#include "wire/tls12/record.h"
#include "wire/trace.h"

namespace zel::zelsslTLS13 {

using TLSV13Version = zelsslProtocolDissector::SSLVersion;
using TLSV13Handshake = zelsslProtocolDissector::SSLV3Handshake;
using TLSV13HandshakeDissector = zelsslProtocolDissector::SSLV3HandshakeDissector;

/// What TLS 1.3 puts into every legacy version field.
inline constexpr ProtocolVersion kLegacyVersion = traitsOf(Protocol::Tls12).wire;

/// RFC 8446, 5.1. Neither the version nor the length is judged.
struct TLSV13RecordHeader {
    ContentType type{};
    TLSV13Version legacy_record_version = kLegacyVersion;
    zelsslDissector_16Bits length = 0;

    /// Short input is DissectorError::NeedMore; a type that TLS 1.3 does not have is Malformed.
    void decode(zelsslData& in) {
        ZEL_TRACE_FUNCTION("TLSV13RecordHeader::decode");
        in.require(kRecordHeaderLength);
        in.decode(type, legacy_record_version, length);
        if (type < ContentType::ChangeCipherSpec || type > ContentType::ApplicationData) {
            throwMalformed("Record Type is not valid");
        }
    }
    void encode(zelsslWriter& out) const {
        ZEL_TRACE_ENCODE(out, "TLSV13RecordHeader::encode");
        out.encode(type, legacy_record_version, length);
    }
};

}  // namespace zel::zelsslTLS13
