#include "wire/dtls/display.h"

#include "wire/tls12/display.h"
#include "wire/tls12/names.h"

namespace zel::zelsslProtocolDissector {

std::string_view getTypeName(HandshakeType type) {
    return type == HandshakeType::HelloVerifyRequest ? "hello_verify_request" : handshakeTypeName(type);
}

std::string sequenceNumberText(DTLSSequenceNumber number) {
    return concat(number.value >> 32, ':', static_cast<uint32_t>(number.value));
}

void show(Display& out, const DTLSV10Record& record) {
    showContentType(out, record.type);
    out.child("DTLSVersion", [&] { show(out, record.version); });
    out.numberChild(record.epoch);
    out.child("DTLSSequenceNumber", [&] { out.line(sequenceNumberText(record.sequence_number)); });
    out.numberChild(static_cast<uint16_t>(record.fragment.size()));
    if (record.type != ContentType::ApplicationData) out.bytesChild("zelsslDissector_Opaque", record.fragment);
}

void show(Display& out, const DTLSV10Handshake& message) {
    out.numberField("msg_type ", message.msg_type);
    out.line(getTypeName(message.msg_type));
    out.numberField("length ", message.length.value);
    out.numberField("message_seq ", message.message_seq);
    out.numberField("fragment_offset ", message.fragment_offset.value);
    out.numberField("fragment_length ", message.length.value);
    out.bytesField("body ", message.body);
}

void show(Display& out, const DTLSV10ClientHello& hello) {
    out.line("client_version ");
    show(out, hello.client_version);
    out.line("random ");
    showRandom(out, hello.random);
    out.bytesField("session_id ", hello.session_id);
    out.bytesField("cookie ", hello.cookie);
    out.bytesField("cipher_suites ", hello.cipher_suites.elementBytes());
    out.bytesField("compression_methods ", hello.compression_methods);
    out.bytesField("extensions ", encodeWire(hello.extensions));
}

void show(Display& out, const DTLSV10HelloVerifyRequest& request) {
    out.line("server_version ");
    show(out, request.server_version);
    out.bytesField("cookie ", request.cookie);
}

}  // namespace zel::zelsslProtocolDissector
