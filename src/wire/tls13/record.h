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

/// The content types that a TLS 1.3 record may carry.
struct TLSV13ContentType {
    static bool isValid(ContentType type) {
        ZEL_TRACE_LEAF_FUNCTION("TLSV13ContentType::isValid");
        return type >= ContentType::ChangeCipherSpec && type <= ContentType::ApplicationData;
    }
};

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
        if (!TLSV13ContentType::isValid(type)) throwMalformed("Record Type is not valid");
    }
    void encode(zelsslWriter& out) const {
        ZEL_TRACE_ENCODE(out, "TLSV13RecordHeader::encode");
        out.encode(type, legacy_record_version, length);
    }
};

/// TLSPlaintext or TLSCiphertext, whose fragment it borrows. The data path frames its records without it, and runs
/// it only for the trace.
struct TLSV13Record : TLSV13RecordHeader {
    ByteView fragment;

    /// A fragment that has not all arrived is DissectorError::NeedMore.
    void decode(zelsslData& in) {
        ZEL_TRACE_FUNCTION("TLSV13Record::decode");
        TLSV13RecordHeader::decode(in);
        in.require(length);
        fragment = in.readOpaque(length);
    }
    /// The header's length is the fragment's.
    void encode(zelsslWriter& out) const {
        ZEL_TRACE_ENCODE(out, "TLSV13Record::encode");
        if (fragment.size() > UINT16_MAX) throwSizeMismatch();
        TLSV13RecordHeader{type, legacy_record_version, static_cast<uint16_t>(fragment.size())}.encode(out);
        out.write(fragment);
    }
};

}  // namespace zel::zelsslTLS13
