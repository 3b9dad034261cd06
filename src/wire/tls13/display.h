#pragma once

// How the TLS 1.3 messages read in the trace: `display(message, level)` gives the text.

#include "wire/tls12/display.h"
#include "wire/tls13/messages.h"

namespace zel::zelsslTLS13 {

void show(Display& out, const TLSV13EncryptedExtensions& message);
void show(Display& out, const TLSV13CertificateRequest& message);
void show(Display& out, const TLSV13Certificate& message);
void show(Display& out, const TLSV13CertificateVerify& message);
void show(Display& out, const TLSV13PQCCertificate& message);
void show(Display& out, const TLSV13PQCCertificateVerify& message);
void show(Display& out, const TLSV13Finished& message);
void show(Display& out, const TLSV13NewSessionTicket& message);
void show(Display& out, const TLSV13KeyUpdate& message);

}  // namespace zel::zelsslTLS13
