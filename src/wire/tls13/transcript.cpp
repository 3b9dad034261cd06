/*
 * Shows a run of TLS 1.3 handshake messages as text. The decoding is left to the TLS 1.2
 * transcript dissector, which fills `elements`; showTranscript then hands single messages back to
 * showMessage, together with the whole transcript. A message with a body type of its own is framed
 * and decoded alone, while hellos and encrypted extensions make showAllOfKind walk the transcript
 * again.
 */
#include "wire/tls13/transcript.h"

#include "wire/tls12/hello_display.h"
#include "wire/tls13/display.h"
#include "wire/tls13/names.h"

namespace zel::zelsslTLS13 {
namespace {

/// The drafts of TLS 1.3 gave HelloRetryRequest a type of its own.
constexpr HandshakeType kDraftHelloRetryRequest{6};

// Both types count as one kind, so in showAllOfKind either of them brings out the messages of
// both.
bool isServerHello(HandshakeType type) {
    return type == HandshakeType::ServerHello || type == kDraftHelloRetryRequest;
}

void showFrame(Display& out, const TLSV13Handshake& message, std::string_view remark) {
    zelsslProtocolDissector::showMessageHeading(out, handshakeTypeName(message.msg_type), remark);
    show(out, message);
}

// The frame is written before the body is decoded, so a body that throws leaves its heading and
// frame in `out`.
template <class Body>
void showDecoded(Display& out, const TLSV13Handshake& message) {
    showFrame(out, message, kDecryptedRemark);
    show(out, decodeWire<Body>(message.body));
}

// Each message that negotiates brings all of its kind with it, so after a retry the hellos appear twice.
void showAllOfKind(Display& out, HandshakeType kind, const TLSV13HandshakeTransscriptDissector& transcript) {
    for (const auto& [type, body] : transcript.elements.messages) {
        if (isServerHello(kind) && isServerHello(type)) {
            // The name comes from the message found, not from `kind`, so one of type 6 is shown
            // under its own.
            showServerHelloInFull(out, body, handshakeTypeName(type), transcript.isMarked);
        } else if (type == kind && type == HandshakeType::ClientHello) {
            showClientHelloInFull(out, body, transcript.isMarked);
        } else if (type == kind && type == HandshakeType::EncryptedExtensions) {
            showEncryptedExtensionsInFull(out, body);
        }
    }
}

void showMessage(Display& out, const TLSV13Handshake& message, const TLSV13HandshakeTransscriptDissector& transcript) {
    switch (message.msg_type) {
        case HandshakeType::HelloRequest: return showFrame(out, message, "");
        case HandshakeType::ServerHelloDone: return showFrame(out, message, kDecryptedRemark);
        case HandshakeType::NewSessionTicket: return showDecoded<TLSV13NewSessionTicket>(out, message);
        case HandshakeType::Certificate: return showDecoded<TLSV13Certificate>(out, message);
        case HandshakeType::CertificateRequest: return showDecoded<TLSV13CertificateRequest>(out, message);
        case HandshakeType::CertificateVerify: return showDecoded<TLSV13CertificateVerify>(out, message);
        case HandshakeType::Finished: return showDecoded<TLSV13Finished>(out, message);
        case HandshakeType::KeyUpdate: return showDecoded<TLSV13KeyUpdate>(out, message);
        // A type for which showAllOfKind has no branch, such as end_of_early_data, adds nothing
        // here.
        default: return showAllOfKind(out, message.msg_type, transcript);
    }
}

}  // namespace

void TLSV13HandshakeTransscriptDissector::decode(zelsslData& in) {
    in.decode(elements);
    // With neither an SSL 2.0 hello nor a single message, the unreadable rest is dropped as well,
    // so input of another kind leaves nothing found.
    if (!elements.sslv2Hello && elements.messages.empty()) elements.indecipherable = {};
}

void show(Display& out, const TLSV13HandshakeTransscriptDissector& transcript) {
    showTranscript(out, transcript.elements, [&](const auto& message) { showMessage(out, message, transcript); });
}

}  // namespace zel::zelsslTLS13
