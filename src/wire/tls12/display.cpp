/*
 * Writes the formats of TLS 1.2 and earlier into a Display as labelled text. The owned and the
 * borrowed form of a hello go through one shared template, so both read alike; the `show`
 * overloads only bring suites and extensions into the same shape first. Bigger formats reuse the
 * smaller ones: a record header shows its content type and version through functions here, and a
 * certificate message dumps its raw list before it shows each certificate in turn.
 */
#include "wire/tls12/display.h"

#include "wire/tls12/names.h"

namespace zel::zelsslProtocolDissector {
namespace {

/// The fields that both hellos start with.
template <class Hello>
void showRandomAndSessionId(Display& out, const Hello& hello) {
    out.line("random ");
    showRandom(out, hello.random);
    out.bytesField("session_id ", hello.session_id);
}

/// `extensions` without the block's length.
template <class Hello>
void showServerHello(Display& out, const Hello& hello, ByteView extensions) {
    out.line("server_version ");
    show(out, hello.server_version);
    showRandomAndSessionId(out, hello);
    out.numberField("cipher_suite ", hello.cipher_suite);
    out.emptyLine();
    out.numberField("compression_method ", hello.compression_method);
    out.emptyLine();
    out.bytesField("extensions ", extensions);
}

/// `extensions` without the block's length.
template <class Hello>
void showClientHello(Display& out, const Hello& hello, ByteView suites, ByteView extensions) {
    out.line("client_version ");
    show(out, hello.client_version);
    showRandomAndSessionId(out, hello);
    out.bytesField("cipher_suites ", suites);
    out.bytesField("compression_methods ", hello.compression_methods);
    out.bytesField("extensions ", extensions);
}

}  // namespace

void show(Display& out, const SSLVersion& version) {
    out.number(version.major);
    out.number(version.minor);
    out.line(versionName(version));
}

void showContentType(Display& out, ContentType type) {
    out.child("SSLV3ContentType", [&] {
        out.number(type);
        out.line(contentTypeName(type));
    });
}

void show(Display& out, const SSLV3RecordHeader& header) {
    showContentType(out, header.type);
    out.child("SSLVersion", [&] { show(out, header.version); });
    out.numberChild(header.length);
}

void show(Display& out, const SSLV3Alert& alert) {
    out.numberChild(alert.level);
    out.numberChild(alert.description);
    out.line(alertLevelName(alert.level), " : ", alertDescriptionName(alert.description));
}

void show(Display& out, const SSLV3Handshake& message) {
    out.child("msg_type", [&] {
        out.number(message.msg_type);
        out.line(handshakeTypeName(message.msg_type));
    });
    // The frame keeps no length field of its own, so the 24-bit length is taken from the body's
    // size.
    out.child("zelsslDissector_24Bits", [&] { out.number(static_cast<uint32_t>(message.body.size())); });
    out.child("body", [&] {
        out.indent();
        out.bytes(message.body);
    });
}

void showRandom(Display& out, const SSLV3Random& random) {
    // The two reads depend on their order: the number takes the first 4 bytes, and the opaque part
    // is whatever is left, 28 bytes.
    zelsslData in(random);
    out.numberChild(in.read<uint32_t>());
    out.bytesChild("zelsslDissector_Opaque", in.readRemaining());
}

void show(Display& out, const SSLV3ClientHello& hello) {
    // Naming the base class SSLV3ExtensionList matters: the encoder of SSLV3HelloExtensions would
    // put the 2-byte block length in front.
    showClientHello(out, hello, hello.cipher_suites.elementBytes(), encodeWire<SSLV3ExtensionList>(hello.extensions));
}

void show(Display& out, const SSLV3ClientHelloFields& hello) {
    const ByteView block = hello.extensions;
    // The borrowed block still starts with its length, so 7 bytes show as the 5 behind it. An
    // empty block has no length to skip, and `subspan` past its end would be undefined.
    showClientHello(out, hello, hello.cipher_suites, block.empty() ? block : block.subspan(kExtensionBlockLengthSize));
}

void show(Display& out, const SSLV3ServerHello& hello) {
    showServerHello(out, hello, encodeWire<SSLV3ExtensionList>(hello.extensions));
}

void show(Display& out, const SSLV3ServerHelloFields& hello, ByteView extensions) {
    // `hello.extensions` is left aside because it holds everything after the compression method,
    // the block's length included.
    showServerHello(out, hello, extensions);
}

void show(Display& out, const SSLV2ClientHello& hello) {
    // Encoded once, for both the length and the bytes. Each spec takes 3 bytes, so two specs show
    // a length of 6.
    const Bytes cipherSpecs = encodeWire(hello.cipher_specs);
    const auto showLength = [&](std::string_view label, ByteView value) {
        out.numberField(label, static_cast<uint16_t>(value.size()));
    };
    out.numberField("msg ", hello.msg);
    out.line("SSLV2ClientHello");
    out.line("client_version ");
    show(out, hello.client_version);
    showLength("cipher_specs_length ", cipherSpecs);
    showLength("session_ID_length ", hello.session_ID);
    showLength("challenge_length ", hello.challenge);
    out.bytesField("cipher_specs ", cipherSpecs);
    out.line(joined(hello.cipher_specs, cipherSpecName));
    out.bytesField("session_ID ", hello.session_ID);
    out.bytesField("challenge ", hello.challenge);
}

void show(Display& out, const SSLV3Certificate& message) {
    const Bytes list = message.certificate_list.elementBytes();
    // Room is made before the first dump, so that the text need not grow step by step while it is
    // written.
    reserveForCertificates(out, list.size());
    out.bytes(list);
    showCertificates(out, message.certificate_list);
}

void reserveForCertificates(Display& out, size_t bytes) {
    // An estimate for all the text together: a list of 3000 bytes reserves 36000 characters.
    constexpr size_t kCharactersPerByte = 12;
    out.reserve(kCharactersPerByte * bytes);
}

void showCertificates(Display& out, const std::vector<SSLV3ASN1Cert>& certificates) {
    for (const ByteView der : certificates) out.child("SSLV3ASN1Cert", [&] { showCertificate(out, der); });
}

}  // namespace zel::zelsslProtocolDissector
