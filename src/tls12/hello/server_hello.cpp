// The client's handling of ServerHello and ServerHelloDone.

#include "tls12/hello/server_hello.h"
#include "environment/context.h"
#include "tls12/engine/protocol.h"
#include "tls12/extensions/hello_extensions.h"
#include "tls12/hello/hello_support.h"

namespace zel {
namespace {

using namespace zelsslProtocolDissector;

/// Traces the hello as bytes and then field by field, as a full decode would show it. That decode refuses an extension
/// block that does not divide into whole extensions, but not bytes after it.
void traceServerHello(ByteView body, const ServerHelloFields* hello) {
    if (!tracing(kTraceMessages)) return;
    ZEL_TRACE(kTraceMessages, "V3 Server Hello: ", dumpMessage(HandshakeType::ServerHello, body), '\n');
    // A missing hello and an extension block that does not divide evenly end in the same warning.
    // This affects the trace alone; RcvServerHello makes its own decision.
    const std::optional<ByteView> extensions = hello ? hello->extensions.wholeList() : std::nullopt;
    if (!extensions) {
        ZEL_TRACE_ERROR("Warning: Dissector Fail - possible corrupt data or attack");
        return;
    }
    const SSLV3ServerHelloFields fields{.server_version = {hello->version},
                                        .random = hello->random,
                                        .session_id = hello->sessionId,
                                        .cipher_suite = hello->suite,
                                        .compression_method = toWire(hello->compression),
                                        .extensions = hello->extensions.bytes()};
    Display shown(Display::kFlat);
    show(shown, fields, *extensions);
    ZEL_TRACE(kTraceMessages, shown.text());
}

/// Whether the server's session id takes up the session that was offered.
bool serverResumes(const ZelSSLSession& offered, ByteView id) {
    // A server resumes by echoing the offered id. An empty id or a different one means a full
    // handshake.
    if (id.empty()) {
        ZEL_TRACE_INFO(offered.isNew ? "A new session" : "Server does not want to resume");
        return false;
    }
    ZEL_TRACE_INFO("Server supplied a SID");
    ZEL_TRACE_INFO(offered.isNew ? "Client NOT using a cached session" : "client using a cached session");
    // Nothing was offered, so the id merely names the session that the server is creating.
    if (offered.isNew) return false;
    if (!sameBytes(id, offered.sessionID)) {
        ZEL_TRACE_INFO("SID does not match this client session", hexdump("HEX", id));
        return false;
    }
    ZEL_TRACE_INFO("Resuming a Session");
    return true;
}

// The order matters: the cache entry is deleted by means of the old session, which startNewSession
// then replaces. The new session needs the certificate digest recorded again.
void dropDeclinedSession(SSLHandle& handle) {
    handle.context.sidCache().Delete(*handle.session);
    handle.startNewSession();
    rememberLocalCertificate(handle);
}

// Relies on the agreed version and on `abbreviated`, which RcvServerHello sets beforehand.
Result acceptSuite(SSLHandle& handle, SSLV3SingleCipherSuite suite) {
    ZelSSLSession& session = *handle.session;
    const VersionTraits& version = *handle.agreed.version;
    if (handle.handshake->agreed.abbreviated) {
        // A resumed session is bound to its suite and version: one made with TLS 1.2 cannot
        // continue under TLS 1.1, even with the same suite.
        if (suite != session.cipher() || !session.hasVersion(version.wire)) {
            ZEL_TRACE_ERROR("selected cipherspec doesn't match what's in the cache");
            return Error::BadPeer;
        }
    } else if (handle.settings().d_cipherSuite.search_V3Suite(version.protocol, {&suite, 1}) == kNoSuite) {
        ZEL_TRACE_ERROR("received cipherspec is not supported at this end");
        return Error::BadPeer;
    }
    // For a resumed session this repeats values that were just checked; a new session gets its
    // suite and version here.
    session.setCipher(suite);
    session.setVersion(version.wire);
    return setPendingSuite(handle, suite);
}

Result acceptCompression(SSLHandle& handle, CompressionMethod method) {
    const bool deflateAllowed = handle.environment().d_clientDeflate && !handle.session->longTermSupport;
    // Null is accepted in every case and Deflate only under the conditions above. The method was
    // cast from the wire byte without a check, so an unknown value gets this far and is refused
    // here.
    if (method != CompressionMethod::Null && (method != CompressionMethod::Deflate || !deflateAllowed)) {
        ZEL_TRACE_INFO("Bad compression method selected");
        return Error::BadPeer;
    }
    handle.handshake->agreed.pendingCompression = method;
    return {};
}

}  // namespace

std::optional<ServerHelloFields> decodeServerHello(ByteView body) {
    // Extensions are only wrapped here, and parseReplyExtensions goes through them later. A body
    // that does not decode gives nothing.
    const auto fields = tryDecodeWire<SSLV3ServerHelloFields>(body);
    if (!fields) return std::nullopt;
    return ServerHelloFields{.version = fields->server_version,
                             .random = fields->random,
                             .sessionId = fields->session_id,
                             .suite = fields->cipher_suite,
                             .compression = static_cast<CompressionMethod>(fields->compression_method),
                             .extensions = ReceivedExtensions(fields->extensions)};
}

Result SSLV3Protocol::RcvServerHello(ByteView body) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::RcvServerHello");
    // Takes the decoded hello and clears the pointer, so the same decode cannot serve a second
    // message.
    const ServerHelloFields* hello = std::exchange(handshake().receivedServerHello, nullptr);
    traceServerHello(body, hello);
    // The id's length byte can express up to 255, so the limit is enforced before the id is
    // compared or stored.
    if (!hello || hello->sessionId.size() > kMaxSessionIdLength) return Error::BadPeer;

    HandshakeState& state = handshake();
    state.serverRandom = hello->random;
    // Must run before the server's id is stored in the session below. Afterwards the comparison
    // would be between that id and itself, and would always match.
    handle.handshake->agreed.abbreviated = serverResumes(*handle.session, hello->sessionId);
    // A session was offered but the server declined it. It is replaced first, so that the server's
    // id goes into the new session and not into the old one.
    if (!handle.handshake->agreed.abbreviated && !handle.session->isNew) dropDeclinedSession(handle);
    // A resumed session has its id's room already.
    handle.session->sessionID.assign(hello->sessionId.begin(), hello->sessionId.end());

    // With tickets in play, a fault in the extensions is reported before one in the suite or the compression method.
    const bool extensionsFirst = state.ticketOffered;
    if (extensionsFirst) parseReplyExtensions(handle, hello->extensions);
    if (hello->sessionId.empty() && handle.handshake->agreed.ticketExtensionAccepted)
        ZEL_TRACE_INFO("Server using tickets but no SID");
    ZEL_TRY(acceptSuite(handle, hello->suite));
    const KeyExchange keyExchange = handle.handshake->agreed.pendingCipherSpec.keyExchange;
    // Valid only after acceptSuite has filled the pending suite. With plain RSA key exchange, for
    // example, the flag set by SendClientHello is cleared here.
    if (keyExchange != KeyExchange::EcdheEcdsa && keyExchange != KeyExchange::EcdheRsa) state.eccInUse = false;
    ZEL_TRY(acceptCompression(handle, hello->compression));
    if (!extensionsFirst) parseReplyExtensions(handle, hello->extensions);

    // The hash algorithm comes from the pending suite, so this too has to wait for acceptSuite.
    if (handle.handshake->agreed.ltsNegotiated && !makeHelloHash(handle)) {
        ZEL_TRACE_ERROR("Invalid hash algorithm for LTS");
        return Error::Unsupported;
    }
    // An abbreviated handshake has no certificate or key exchange messages, so the key exchange
    // phase ends at once. Otherwise the server's further messages follow, and RcvServerDone ends
    // it.
    if (handle.handshake->agreed.abbreviated) {
        ZEL_TRACE_INFO("Resuming session");
        return endKeyExchange();
    }
    ZEL_TRACE_INFO("New session");
    // Results of an earlier validation must not be taken for those of the certificate that this
    // handshake brings.
    resetValidationRecord(handle);
    return {};
}

Result SSLV3Protocol::RcvServerDone(ByteView) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::RcvServerDone");
    // TLS fixes the order Certificate, ClientKeyExchange, CertificateVerify. The last one signs
    // the messages before it and proves possession of the certificate's key, so it is left out
    // when no client certificate is present.
    if (handle.clientAuthRequested) ZEL_TRY(SendCertificate());
    ZEL_TRY(SendClientKeyExchange());
    if (handle.clientAuthRequested && handshake().clientCertificatePresent) ZEL_TRY(SendCertificateVerify());
    return endKeyExchange();
}

}  // namespace zel
