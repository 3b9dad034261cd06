/*
 * Negotiates the application protocol in four steps, two for each side. The client offers its
 * names, the server chooses among them, the server's answer repeats the choice, and the client
 * checks it against its own list. The result lands in handle.agreed on both sides, and the
 * server's answer is built from there, so choose must run before answer.
 */
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

using zelsslProtocolDissector::SSLV3Extension_ALPN;

void agreeOn(SSLHandle& handle, std::string_view name) {
    handle.agreed.alpnProtocol = toBytes(asBytes(name));
    handle.agreed.alpnNegotiated = true;
}

void offer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloALPN::encode");
    SSLHandle& handle = protocol.handle();
    const auto names = handle.settings().d_alpnList.getAPIList();
    // With no names configured, alpnOffered is not set here, and checkAnswer refuses a reply that
    // was not asked for.
    if (names.empty()) return;
    list.add(SSLV3Extension_ALPN{std::vector<std::string>(names.begin(), names.end())});
    handle.handshake->alpnOffered = true;
}

std::vector<std::string> offeredNames(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    // Turns a malformed body into a decode_error alert. The callers rely on fail not returning.
    try {
        return extension.as<SSLV3Extension_ALPN>().names;
    } catch (const zelsslDissectorException&) {
        ZEL_TRACE_INFO("ALPN Length Not valid");
        protocol.fail(Alert::DecodeError, Error::BadMessage);
    }
}

bool choose(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13ClientHelloALPN::decode");
    const auto& own = protocol.handle().settings().d_alpnList;
    // A server without a list of its own ignores the offer and goes on without ALPN, whereas a
    // list with no match ends the handshake.
    if (own.empty()) return false;
    const auto choice = own.firstAmong(offeredNames(protocol, extension));
    if (!choice) {
        ZEL_TRACE_INFO("ALPN Request not matched.");
        protocol.fail(Alert::NoApplicationProtocol, Error::BadMessage);
    }
    agreeOn(protocol.handle(), *choice);
    return true;
}

void answer(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13EncryptedExtensionsALPN::encode");
    const SSLHandle& handle = protocol.handle();
    if (handle.agreed.alpnNegotiated) list.add(SSLV3Extension_ALPN{{std::string(asText(handle.agreed.alpnProtocol))}});
}

bool checkAnswer(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13EncryptedExtensionsALPN::decode");
    SSLHandle& handle = protocol.handle();
    if (!handle.handshake->alpnOffered) {
        ZEL_TRACE_INFO("ALPN Extension not requested");
        protocol.fail(Alert::UnsupportedExtension, Error::BadMessage);
    }
    const auto names = extension.as<SSLV3Extension_ALPN>().names;
    // Must come before the use of front(), which needs at least one name.
    if (names.empty()) throw ZELSSLException(Error::BadMessage, "ALPN Extn was empty");
    if (!handle.settings().d_alpnList.getAPIList().contains(names.front())) {
        throw ZELSSLException(Error::BadMessage, "ALPN Extn reply did not match any requested applicaitons");
    }
    agreeOn(handle, names.front());
    return true;
}

}  // namespace

const tls13ExtnProcessor tls13ClientHelloALPN{ExtensionType::Alpn, offer, choose};
const tls13ExtnProcessor tls13EncryptedExtensionsALPN{ExtensionType::Alpn, answer, checkAnswer};

}  // namespace zel
