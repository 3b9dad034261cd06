/*
 * Turns the raw bodies of the hellos and of EncryptedExtensions into text with their code points
 * named. Each entry point decodes the body, writes the fixed fields, shows the extensions raw, and
 * then walks them again for a name and a readable value. That value comes from a chain of
 * switches: the message's own function takes the types whose form depends on the message, and the
 * rest fall through to shared functions and at last to the TLS 1.2 `extensionText`. Extension data
 * is decoded only when its turn comes, so a malformed one throws after earlier text has reached
 * `out`.
 */
#include "wire/tls13/hello_display.h"

#include "wire/tls12/hello_display.h"
#include "wire/tls13/display.h"
#include "wire/tls13/names.h"

namespace zel::zelsslTLS13 {
namespace {

using zelsslProtocolDissector::showExtensionBlock;
using zelsslProtocolDissector::showExtensionCount;
using zelsslProtocolDissector::showMessageHeading;

// Dumps into a `Display` of its own, so that the result can be joined into a larger string and
// still reads like any other dump.
std::string bytesText(ByteView value) {
    Display out;
    out.bytes(value);
    return std::move(out).take();
}

std::string keyShareText(const TLSV13Extension_KeyShare_Entry& share) {
    return std::string(groupName(share.group)) + " : " + bytesText(share.key_exchange);
}

/// The extensions that read the same in all three messages.
std::string commonText(const TLSV13SingleExtension& extension) {
    switch (extension.extension_type) {
        case ExtensionType::SignatureAlgorithms:
            // The data is a 2-byte length in bytes, then 2-byte codes: 00 04 04 03 08 04 gives two
            // names, for 0x0403 and 0x0804.
            return joined(extension.as<TLSV13Extension_Signature_Schemes>().supported_signature_algorithms,
                          signatureSchemeName);
        case ExtensionType::SupportedGroups:
            return joined(extension.as<TLSV13Extension_Supported_Groups>().named_group_list, groupName);
        default: return zelsslProtocolDissector::extensionText(extension);
    }
}

/// The extensions that read the same in all hellos.
std::string helloText(const TLSV13SingleExtension& extension, MarkTest isMarked) {
    switch (extension.extension_type) {
        case ExtensionType::PostQuantumKeyShare:
            return "TLSV13Extension_PQCKeyShare\n" +
                   bytesText(extension.as<TLSV13Extension_PQCKeyShare>().pqc_key_exchange);
        case ExtensionType::Cookie: {
            // Held in a variable of its own, so the view handed to `isMarked` does not depend on
            // how long the decoded extension lives.
            const Bytes cookie = extension.as<TLSV13Extension_Cookie>().cookie;
            // The cookie's bytes are left out of this text; they show only in the raw block. The
            // null check must come first, since a caller may pass no test.
            return isMarked && isMarked(cookie) ? "<pqc_request>" : "";
        }
        default: return commonText(extension);
    }
}

// Key shares and versions are lists in a ClientHello but single values in a ServerHello, so both
// must be caught before `helloText`. For TLS 1.3 alone, the versions data is 02 03 04 here, with a
// length byte, and 03 04 in the answer.
std::string clientHelloText(const TLSV13SingleExtension& extension, MarkTest isMarked) {
    switch (extension.extension_type) {
        case ExtensionType::KeyShare:
            return joined(extension.as<TLSV13Extension_KeyShare_ClientHello>().client_shares, keyShareText);
        case ExtensionType::SupportedVersions:
            return joined(extension.as<TLSV13Extension_SupportedVersions_ClientHello>().versions, versionName);
        default: return helloText(extension, isMarked);
    }
}

std::string serverHelloText(const TLSV13SingleExtension& extension, bool isRetry, MarkTest isMarked) {
    switch (extension.extension_type) {
        case ExtensionType::KeyShare: {
            // A retry request names only a group, as in 00 1D, with no key behind it. Reading that
            // as a key share entry would run out of input at the key's length, so `isRetry` has to
            // be right before the data is decoded.
            if (!isRetry) return keyShareText(extension.as<TLSV13Extension_KeyShare_ServerHello>().server_share);
            const NamedGroup group = extension.as<TLSV13Extension_KeyShare_HelloRetryRequest>().selected_group;
            return std::string(groupName(group)) + " : " + hexNumber(static_cast<uint16_t>(group), 4) + "\n";
        }
        case ExtensionType::SupportedVersions:
            return std::string(
                versionName(extension.as<TLSV13Extension_SupportedVersions_ServerHello>().selected_version));
        default: return helloText(extension, isMarked);
    }
}

std::string encryptedExtensionText(const TLSV13SingleExtension& extension) {
    switch (extension.extension_type) {
        // A server acknowledges the name with empty data, so the verdict rests on emptiness alone
        // and nothing is decoded.
        case ExtensionType::ServerName: return extension.extension_data.empty() ? "Valid" : "Invalid";
        case ExtensionType::KeyShare:
        // Read in the ServerHello form. The null mark test has no effect, as neither type gets as
        // far as `helloText`.
        case ExtensionType::SupportedVersions: return serverHelloText(extension, false, nullptr);
        default: return commonText(extension);
    }
}

// Identities and binders pair up by position, but each list is written whole, and their counts are
// not compared.
void showOfferedPsks(Display& out, const TLSV13Extension_PreSharedKey_ClientHello& offer) {
    const auto showList = [&](std::string_view label, const std::string& items) {
        out.line("  ", label, items.empty() ? "" : " ", items);
    };
    showList("identity_list:", joined(offer.identities, [](const auto& psk) {
                 return bytesText(psk.identity) + " : " + hexNumber(psk.obfuscated_ticket_age, 8) + "\n";
             }));
    showList("binder_list:", joined(offer.binders, bytesText));
}

// A template because the two hello types share these field names but no base class.
template <class Hello>
void showVersionAndRandom(Display& out, const Hello& hello, MarkTest isMarked) {
    if (isMarked && isMarked(hello.random)) out.line("<PQC_request>");
    out.line("legacy_version ");
    out.number(hello.legacy_version.major);
    out.number(hello.legacy_version.minor);
    out.line(versionName(hello.legacy_version));
    out.line(versionName(hello.legacy_version));
    out.bytesField("random ", hello.random);
}

}  // namespace

void showClientHelloInFull(Display& out, ByteView body, MarkTest isMarked) {
    // The heading goes out before decoding, so it stays in `out` even if the body turns out to be
    // malformed.
    showMessageHeading(out, handshakeTypeName(HandshakeType::ClientHello));
    const auto hello = decodeWire<TLSV13ClientHello>(body);
    showVersionAndRandom(out, hello, isMarked);
    out.bytesField("legacy_session_id ", hello.legacy_session_id);
    out.emptyLine();
    out.bytesField("cipher_suites ", hello.cipher_suites.elementBytes());
    out.line(cipherSuiteNames(hello.cipher_suites));
    out.emptyLine();
    out.bytesField("legacy_compression_methods ", hello.legacy_compression_methods);
    out.emptyLine();
    showExtensionBlock(out, hello.extensions);
    for (const auto& extension : hello.extensions) {
        const ExtensionType type = extension.extension_type;
        out.line(" ", extensionName(type), " ", std::to_string(static_cast<int>(type)));
        // The offer takes two labelled lists, so it writes its own lines instead of returning one
        // text.
        if (type == ExtensionType::PreSharedKey) {
            showOfferedPsks(out, extension.as<TLSV13Extension_PreSharedKey_ClientHello>());
        } else {
            out.line("  ", clientHelloText(extension, isMarked));
        }
    }
}

void showServerHelloInFull(Display& out, ByteView body, std::string_view typeName, MarkTest isMarked) {
    // Decoding precedes the heading here, because only the random tells a retry request from a
    // ServerHello.
    const auto hello = decodeWire<TLSV13ServerHello>(body);
    showMessageHeading(out, hello.isHelloRetryRequest() ? "hello_retry_request" : typeName);
    showVersionAndRandom(out, hello, isMarked);
    out.emptyLine();
    out.bytesField("legacy_session_id_echo ", hello.legacy_session_id_echo);
    out.emptyLine();
    out.numberField("cipher_suite ", hello.cipher_suite);
    out.line(cipherSuiteName(hello.cipher_suite));
    out.emptyLine();
    out.numberField("legacy_compression_methods ", hello.legacy_compression_method);
    out.emptyLine();
    showExtensionBlock(out, hello.extensions);
    for (const auto& extension : hello.extensions) {
        out.line(" ", extensionName(extension.extension_type));
        out.line("  ", serverHelloText(extension, hello.isHelloRetryRequest(), isMarked));
    }
}

void showEncryptedExtensionsInFull(Display& out, ByteView body) {
    showMessageHeading(out, handshakeTypeName(HandshakeType::EncryptedExtensions), kDecryptedRemark);
    // An empty body passes as a block without extensions.
    const auto extensions = decodeWire<TLSV13HelloExtensions>(body);
    out.line("Extensions");
    // This pass shows types and raw data without decoding any extension, so all of them are in
    // `out` before the second pass can throw.
    for (const auto& extension : extensions) {
        out.child("TLSV13SingleExtension", [&] {
            out.numberChild(extension.extension_type);
            out.bytesChild("zelsslDissector_Length2ByteVector", extension.extension_data);
        });
    }
    showExtensionCount(out, extensions);
    for (const auto& extension : extensions) {
        out.line(" ", extensionName(extension.extension_type));
        out.line("  ", encryptedExtensionText(extension));
    }
}

}  // namespace zel::zelsslTLS13
