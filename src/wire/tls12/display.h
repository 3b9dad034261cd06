#pragma once

// How the formats of SSL 2.0 to TLS 1.2 read in the trace: `display(format, level)` gives the text.

#include "wire/display.h"
#include "wire/tls12/certificate.h"
#include "wire/tls12/handshake.h"
#include "wire/tls12/hello.h"

namespace zel::zelsslProtocolDissector {

void show(Display& out, const SSLVersion& version);
void show(Display& out, const SSLV3RecordHeader& header);
void show(Display& out, const SSLV3Alert& alert);
/// The frame, with the body as bytes.
void show(Display& out, const SSLV3Handshake& message);
void show(Display& out, const SSLV3ClientHello& hello);
/// The same text as the hello in full; its extension block must divide into whole extensions.
void show(Display& out, const SSLV3ClientHelloFields& hello);
void show(Display& out, const SSLV3ServerHello& hello);
/// The same text as the hello in full, given the extensions that its block holds, without the block's length.
void show(Display& out, const SSLV3ServerHelloFields& hello, ByteView extensions);
void show(Display& out, const SSLV2ClientHello& hello);
void show(Display& out, const SSLV3Certificate& message);

/// The record's content type, by number and name.
void showContentType(Display& out, ContentType type);
/// The random as its two fields.
void showRandom(Display& out, const SSLV3Random& random);
/// One certificate's bytes and its summary.
void showCertificate(Display& out, ByteView der);
/// Makes room for the text of a certificate message whose list takes `bytes`: it is dumped whole, and then
/// certificate by certificate beside their summaries.
void reserveForCertificates(Display& out, size_t bytes);
/// What SSLV3Certificate shows behind the bytes of its whole list.
void showCertificates(Display& out, const std::vector<SSLV3ASN1Cert>& certificates);

}  // namespace zel::zelsslProtocolDissector
