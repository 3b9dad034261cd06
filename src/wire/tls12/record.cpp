/*
 * Decodes and encodes the record header and the small payloads: change_cipher_spec, alert and
 * heartbeat. Fields are read first and judged afterwards, and a bad value ends in throwMalformed,
 * so an object whose decode threw may already hold the rejected values.
 */
#include "wire/tls12/record.h"

namespace zel::zelsslProtocolDissector {
namespace {

constexpr uint8_t kMajorVersion = 3;

// Works only if the reader holds a single fragment, as a following record would count as excess.
void requireEnd(const zelsslData& in) {
    if (!in.atEnd()) throwMalformed("incorrect length");
}

void checkLevel(AlertLevel level) {
    if (level != AlertLevel::Warning && level != AlertLevel::Fatal) throwMalformed("level wrong");
}

void checkPadding(ByteView padding) {
    if (padding.size() < SSLV3HeartBeat::kMinPadding) throwMalformed("bad padding length");
}

}  // namespace

void SSLVersion::decode(zelsslData& in) {
    in.require(sizeof(uint16_t));
    in.decode(major, minor);
}

void SSLV3RecordHeader::decode(zelsslData& in) {
    in.require(kRecordHeaderLength);
    in.decode(type, version, length);
    if (version.major != kMajorVersion || type < ContentType::ChangeCipherSpec || type > ContentType::Heartbeat) {
        // An unknown content type ends here too, despite the text.
        throwMalformed("TLS_VERSION_MAJOR_V1 != version.major.get()");
    }
}

void SSLV3ChangeCipherSpec::decode(zelsslData& in) {
    if (in.read<uint8_t>() != kValue) throwMalformed("type wrong");
    requireEnd(in);
}

void SSLV3Alert::decode(zelsslData& in) {
    in.decode(level, description);
    checkLevel(level);
    requireEnd(in);
}

void SSLV3Alert::encode(zelsslWriter& out) const {
    // Checked before anything is written, so a bad level leaves no partial output.
    checkLevel(level);
    out.encode(level, description);
}

void SSLV3HeartBeat::decode(zelsslData& in) {
    in.decode(type, payload, padding);
    if (type != Type::Request && type != Type::Response) throwMalformed("type wrong");
    checkPadding(padding);
}

void SSLV3HeartBeat::encode(zelsslWriter& out) const {
    checkPadding(padding);
    out.encode(type, payload, padding);
}

}  // namespace zel::zelsslProtocolDissector
