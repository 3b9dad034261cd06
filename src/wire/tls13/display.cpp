/*
 * Writes the fields of decoded TLS 1.3 handshake messages, other than the hellos, to a `Display`
 * in wire order. The overloads keep no state and append to `out`, so the order of calls is the
 * order of the text. Messages that carry an extension block show it as one dump of its re-encoded
 * entries, and the post-quantum pairs run the ordinary message's overload once for each half.
 */
#include "wire/tls13/display.h"

#include "wire/tls13/names.h"

namespace zel::zelsslTLS13 {
namespace {

/// The extensions of a block, which the trace shows without the block's length.
Bytes withoutLength(const TLSV13ExtensionList& extensions) {
    // The parameter's type is what drops the length: callers pass a `TLSV13HelloExtensions`, whose
    // own encode puts a 2-byte prefix in front, while the base's encode writes the entries alone.
    return displayedWire(extensions);
}

}  // namespace

void show(Display& out, const TLSV13EncryptedExtensions& message) {
    out.bytesField("encrypted extensions", withoutLength(message.extensions));
}

void show(Display& out, const TLSV13CertificateRequest& message) {
    out.bytesField("certificate_request_context", message.certificate_request_context);
    out.bytesField("extensions ", withoutLength(message.extensions));
}

void show(Display& out, const TLSV13Certificate& message) {
    out.bytesField("certificate_request_context", message.certificate_request_context);
    const Bytes entries = message.certificate_list.elementBytes();
    zelsslProtocolDissector::reserveForCertificates(out, entries.size());
    out.line("certificate_Enrties ");
    out.bytesField("certificate_entries", entries);
    // Only the certificate is taken apart here; an entry's extensions appear just in the dump
    // above.
    for (const auto& entry : message.certificate_list) {
        out.child("zelsslDissector_Composite", [&] { zelsslProtocolDissector::showCertificate(out, entry.cert_data); });
    }
}

void show(Display& out, const TLSV13CertificateVerify& message) {
    out.numberField("algorithm", message.algorithm);
    out.bytesField("signature ", message.signature);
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
    out.bytesField("verify_data", message.verify_data);
}

void show(Display& out, const TLSV13NewSessionTicket& message) {
    out.numberField("ticket_lifetime", message.ticket_lifetime);
    out.numberField("ticket_age_add", message.ticket_age_add);
    out.bytesField("ticket_nonce", message.ticket_nonce);
    out.bytesField("ticket", message.ticket);
    out.bytesField("extensions", withoutLength(message.extensions));
}

void show(Display& out, const TLSV13KeyUpdate& message) {
    // Any value decodes, so the number follows the name and still identifies a request other than
    // 0 or 1.
    out.line("request_update: ", keyUpdateRequestName(message.request_update));
    out.number(message.request_update);
}

}  // namespace zel::zelsslTLS13
