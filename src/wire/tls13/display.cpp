#include "wire/tls13/display.h"

#include "wire/tls13/names.h"

namespace zel::zelsslTLS13 {

void showExtensionBytes(Display& out, const TLSV13ExtensionList& extensions) {
    out.bytes(encodeWire(extensions));
}

void show(Display& out, const TLSV13EncryptedExtensions& message) {
    out.line("encrypted extensions");
    showExtensionBytes(out, message.extensions);
}

void show(Display& out, const TLSV13CertificateRequest& message) {
    out.line("certificate_request_context");
    out.bytes(message.certificate_request_context);
    out.line("extensions ");
    showExtensionBytes(out, message.extensions);
}

void show(Display& out, const TLSV13Certificate& message) {
    out.line("certificate_request_context");
    out.bytes(message.certificate_request_context);
    out.line("certificate_Enrties ");
    out.line("certificate_entries");
    out.bytes(message.certificate_list.elementBytes());
    for (const auto& entry : message.certificate_list) {
        out.child("zelsslDissector_Composite", [&] { zelsslProtocolDissector::showCertificate(out, entry.cert_data); });
    }
}

void show(Display& out, const TLSV13CertificateVerify& message) {
    out.line("algorithm");
    out.number(message.algorithm);
    out.line("signature ");
    out.bytes(message.signature);
}

void show(Display& out, const TLSV13PQCCertificate& message) {
    out.line("PQCcertificate");
    show(out, message.pqc);
    out.line("certificate ");
    show(out, message.classical);
}

void show(Display& out, const TLSV13PQCCertificateVerify& message) {
    out.line("PQCverifyData");
    show(out, message.pqc);
    out.line("verifyData ");
    show(out, message.classical);
}

void show(Display& out, const TLSV13Finished& message) {
    out.line("verify_data");
    out.bytes(message.verify_data);
}

void show(Display& out, const TLSV13NewSessionTicket& message) {
    out.line("ticket_lifetime");
    out.number(message.ticket_lifetime);
    out.line("ticket_age_add");
    out.number(message.ticket_age_add);
    out.line("ticket_nonce");
    out.bytes(message.ticket_nonce);
    out.line("ticket");
    out.bytes(message.ticket);
    out.line("extensions");
    showExtensionBytes(out, message.extensions);
}

void show(Display& out, const TLSV13KeyUpdate& message) {
    out.line("request_update: ", keyUpdateRequestName(message.request_update));
    out.number(message.request_update);
}

}  // namespace zel::zelsslTLS13
