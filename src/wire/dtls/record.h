#pragma once

// The record and the handshake fragment of DTLS 1.0 and 1.2 (RFC 6347, 4.1 and 4.2.2). Both borrow their payload: from
// the input on decode, from the caller on encode.

#include "wire/tls12/record.h"

namespace zel::zelsslProtocolDissector {

/// On the wire, the one's complement of the version's numbers.
struct DTLSVersion : SSLVersion {
    using SSLVersion::SSLVersion;

    constexpr uint8_t logicalMajor() const { return static_cast<uint8_t>(~major); }
    constexpr uint8_t logicalMinor() const { return static_cast<uint8_t>(~minor); }
};

using DTLSSequenceNumber = zelsslDissector_Integer<6, uint64_t>;

struct DTLSV10Record {
    static constexpr size_t kHeaderLength = 13;
    static constexpr unsigned kSequenceBits = 48;

    ContentType type{};
    DTLSVersion version;
    zelsslDissector_16Bits epoch = 0;
    DTLSSequenceNumber sequence_number;
    ByteView fragment;

    /// The size of the record that `input` starts with; that of a header while even that is incomplete.
    static size_t sizeOfFirst(ByteView input);
    /// What stands for the sequence number of TLS in the MAC input and the additional data.
    uint64_t epochAndSequence() const { return uint64_t{epoch} << kSequenceBits | sequence_number; }

    /// An incomplete record is DissectorError::NeedMore, and nothing of it is consumed. Type 0 is Malformed.
    void decode(zelsslData& in);
    void encodeHeader(zelsslWriter& out) const;
    void encode(zelsslWriter& out) const;
};

struct DTLSV10HandshakeFragment {
    static constexpr size_t kHeaderLength = 12;

    HandshakeType msg_type{};
    /// Of the whole message's body.
    zelsslDissector_24Bits length;
    zelsslDissector_16Bits message_seq = 0;
    zelsslDissector_24Bits fragment_offset;
    ByteView body;

    void decode(zelsslData& in);
    void encodeHeader(zelsslWriter& out) const;
    void encode(zelsslWriter& out) const;
};

/// The fragments that one record carries.
using DTLSV10HandshakeDissector = zelsslDissector_List<0, DTLSV10HandshakeFragment>;

/// A whole message as a single fragment, which is also how the transcript holds it.
struct DTLSV10Handshake : DTLSV10HandshakeFragment {
    DTLSV10Handshake(HandshakeType type, uint16_t sequence, ByteView wholeBody)
        : DTLSV10HandshakeFragment{type, static_cast<uint32_t>(wholeBody.size()), sequence, 0, wholeBody} {}

    /// At most `limit` bytes of it, from `offset` on.
    DTLSV10HandshakeFragment fragment(size_t offset, size_t limit) const;
};

using DTLSV10ChangeCipherSpec = SSLV3ChangeCipherSpec;

/// DTLS exchanges no heartbeats: the message takes and gives no bytes.
struct DTLSHeartBeat : SSLV3HeartBeat {
    uint64_t counter = 0;

    void incrementSequence() { ++counter; }
    void decode(zelsslData&) {}
    void encode(zelsslWriter&) const {}
};

}  // namespace zel::zelsslProtocolDissector
