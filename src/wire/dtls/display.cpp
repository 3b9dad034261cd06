#include "wire/dtls/display.h"

#include "wire/tls12/display.h"
#include "wire/tls12/names.h"

namespace zel::zelsslProtocolDissector {
namespace {

template <WireInteger Number>
void showNumber(Display& out, std::string_view label, Number value) {
    out.line(label);
    out.number(value);
}

void showBytes(Display& out, std::string_view label, ByteView value) {
    out.line(label);
    out.bytes(value);
}

}  // namespace

std::string_view getTypeName(HandshakeType type) {
    return type == HandshakeType::HelloVerifyRequest ? "hello_verify_request" : handshakeTypeName(type);
}

std::string sequenceNumberText(DTLSSequenceNumber number) {
    return concat(number.value >> 32, ':', static_cast<uint32_t>(number.value));
}

void show(Display& out, const DTLSV10Record& record) {
    out.child("SSLV3ContentType", [&] {
        out.number(record.type);
        out.line(contentTypeName(record.type));
    });
    out.child("DTLSVersion", [&] { show(out, record.version); });
    out.numberChild(record.epoch);
    out.child("DTLSSequenceNumber", [&] { out.line(sequenceNumberText(record.sequence_number)); });
    out.numberChild(static_cast<uint16_t>(record.fragment.size()));
    if (record.type != ContentType::ApplicationData) out.bytesChild("zelsslDissector_Opaque", record.fragment);
}

void show(Display& out, const DTLSV10Handshake& message) {
    showNumber(out, "msg_type ", message.msg_type);
    out.line(getTypeName(message.msg_type));
    showNumber(out, "length ", message.length.value);
    showNumber(out, "message_seq ", message.message_seq);
    showNumber(out, "fragment_offset ", message.fragment_offset.value);
    showNumber(out, "fragment_length ", message.length.value);
    showBytes(out, "body ", message.body);
}

void show(Display& out, const DTLSV10ClientHello& hello) {
    out.line("client_version ");
    show(out, hello.client_version);
    out.line("random ");
    showRandom(out, hello.random);
    showBytes(out, "session_id ", hello.session_id);
    showBytes(out, "cookie ", hello.cookie);
    showBytes(out, "cipher_suites ", hello.cipher_suites.elementBytes());
    showBytes(out, "compression_methods ", hello.compression_methods);
    showBytes(out, "extensions ", encodeWire(hello.extensions));
}

void show(Display& out, const DTLSV10HelloVerifyRequest& request) {
    out.line("server_version ");
    show(out, request.server_version);
    showBytes(out, "cookie ", request.cookie);
}

}  // namespace zel::zelsslProtocolDissector
