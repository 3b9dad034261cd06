#include "wire/dtls/record.h"

namespace zel::zelsslProtocolDissector {

size_t DTLSV10Record::sizeOfFirst(ByteView input) {
    if (input.size() < kHeaderLength) return kHeaderLength;
    return kHeaderLength + readBigEndian(input.first(kHeaderLength).last(sizeof(uint16_t)));
}

void DTLSV10Record::decode(zelsslData& in) {
    in.require(sizeOfFirst(in.remaining()));
    in.decode(type, version, epoch, sequence_number);
    fragment = in.readVector(sizeof(uint16_t));
    if (type == ContentType{}) throwMalformed("record type zero");
}

void DTLSV10Record::encodeHeader(zelsslWriter& out) const {
    out.encode(type, version, epoch, sequence_number);
    out.writeInteger(fragment.size(), sizeof(uint16_t));
}

void DTLSV10Record::encode(zelsslWriter& out) const {
    encodeHeader(out);
    out.write(fragment);
}

void DTLSV10HandshakeFragment::decode(zelsslData& in) {
    in.decode(msg_type, length, message_seq, fragment_offset);
    const auto fragment_length = in.read<zelsslDissector_24Bits>();
    in.require(fragment_length);
    body = in.readOpaque(fragment_length);
}

void DTLSV10HandshakeFragment::encodeHeader(zelsslWriter& out) const {
    const zelsslDissector_24Bits fragment_length(static_cast<uint32_t>(body.size()));
    out.encode(msg_type, length, message_seq, fragment_offset, fragment_length);
}

void DTLSV10HandshakeFragment::encode(zelsslWriter& out) const {
    encodeHeader(out);
    out.write(body);
}

DTLSV10HandshakeFragment DTLSV10Handshake::fragment(size_t offset, size_t limit) const {
    return {msg_type, length, message_seq, static_cast<uint32_t>(offset),
            body.subspan(offset, std::min(limit, body.size() - offset))};
}

}  // namespace zel::zelsslProtocolDissector
