/*
 * Prints ClientHello and ServerHello bodies as readable transcript text. Both entry functions
 * write a heading, decode the body once, print its fields in wire order through shared helpers,
 * and last walk the extensions to give each a name and a readable value. Code points become words
 * through the lookups of names.h. No state is kept between calls. Output goes to the Display as it
 * is produced, so a body or extension that fails to decode throws after earlier text has been
 * written.
 */
#include "wire/tls12/hello_display.h"

#include <functional>

#include "wire/tls12/display.h"
#include "wire/tls12/extensions.h"
#include "wire/tls12/names.h"

namespace zel::zelsslProtocolDissector {
namespace {

void showVersionAndRandom(Display& out, std::string_view label, SSLVersion version, const SSLV3Random& random) {
    out.line(label);
    show(out, version);
    out.line(versionName(version));
    out.line("random ");
    showRandom(out, random);
}

void showSessionId(Display& out, ByteView sessionId) {
    out.bytesField("session_id ", sessionId);
    out.emptyLine();
}

}  // namespace

void showMessageHeading(Display& out, std::string_view name, std::string_view remark) {
    out.emptyLine();
    out.line("<", name, ">", remark);
}

void showExtensionCount(Display& out, const SSLV3ExtensionList& extensions) {
    out.line(" Extension Count: ", std::to_string(extensions.size()));
}

void showExtensionBlock(Display& out, const SSLV3ExtensionList& extensions) {
    // The bytes are encoded anew from the decoded list, not cut out of the message body.
    out.bytesField("Extensions", encodeWire(extensions));
    showExtensionCount(out, extensions);
}

std::string extensionText(const SSLV3SingleExtension& extension) {
    switch (extension.extension_type) {
        case ExtensionType::ServerName:
            // The views of host_name stay valid because the decoded extension lives until the end
            // of the return statement, when the string is built.
            return joined(extension.as<SSLV3Extension_SNI>().server_name_list,
                          [](const auto& entry) { return std::string_view(entry.host_name); });
        case ExtensionType::SignatureAlgorithms:
            return joined(extension.as<SSLV3Extension_SA>().algorithms, [](const auto& pair) {
                // Signature first, although the wire puts the hash first: hash 4 with signature 1
                // gives "rsa:sha256".
                return std::string(signatureName(pair.signature)).append(":").append(hashName(pair.hash));
            });
        case ExtensionType::SupportedGroups:
            return joined(extension.as<SSLV3Extension_ECURVES>().curves, zelsslNamedCurveTypeString);
        case ExtensionType::EcPointFormats:
            return joined(extension.as<SSLV3Extension_EPOINTS>().formats, pointFormatName);
        case ExtensionType::Alpn: return joined(extension.as<SSLV3Extension_ALPN>().names, std::identity());
        // Also taken by types that have a name but no case here, so their content shows as raw
        // hexadecimal.
        default: return toHex(extension.extension_data);
    }
}

void showClientHelloInFull(Display& out, ByteView body) {
    showMessageHeading(out, handshakeTypeName(HandshakeType::ClientHello));
    const auto hello = decodeWire<SSLV3ClientHello>(body);
    showVersionAndRandom(out, "client_version ", hello.client_version, hello.random);
    showSessionId(out, hello.session_id);
    // The suites appear twice: as raw bytes here, then by name in the same order.
    out.bytesField("cipher_suites ", hello.cipher_suites.elementBytes());
    out.line(joined(hello.cipher_suites, zelsslCipherSuiteTypeString));
    out.emptyLine();
    out.bytesField("compression_methods ", hello.compression_methods);
    out.emptyLine();
    showExtensionBlock(out, hello.extensions);
    for (const auto& extension : hello.extensions) {
        const ExtensionType type = extension.extension_type;
        // The number tells apart types that share the name "unknown"; type 16 gives
        // "application_layer_protocol_negotiation 16".
        out.line(" ", extensionName(type), " ", std::to_string(static_cast<int>(type)));
        out.line("  ", extensionText(extension));
    }
}

void showServerHelloInFull(Display& out, ByteView body) {
    showMessageHeading(out, handshakeTypeName(HandshakeType::ServerHello));
    const auto hello = decodeWire<SSLV3ServerHello>(body);
    showVersionAndRandom(out, "server_version ", hello.server_version, hello.random);
    out.emptyLine();
    showSessionId(out, hello.session_id);
    out.numberField("cipher_suite ", hello.cipher_suite);
    out.line(zelsslCipherSuiteTypeString(hello.cipher_suite));
    out.emptyLine();
    out.numberField("compression_method ", hello.compression_method);
    out.emptyLine();
    showExtensionBlock(out, hello.extensions);
    for (const auto& extension : hello.extensions) {
        // A server confirms the client's name with an empty server_name extension (RFC 6066). It
        // holds no list to decode, so extensionText must not see it and an empty value is shown.
        const bool acknowledgesName =
            extension.extension_type == ExtensionType::ServerName && extension.extension_data.empty();
        out.line(" ", extensionName(extension.extension_type));
        out.line("  ", acknowledgesName ? "" : extensionText(extension));
    }
}

}  // namespace zel::zelsslProtocolDissector
