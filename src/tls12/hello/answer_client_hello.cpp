// The server's handling of a ClientHello, and its first flight.

#include "environment/context.h"
#include "tls12/engine/protocol.h"
#include "tls12/engine/stream_state.h"
#include "tls12/extensions/hello_extensions.h"
#include "tls12/hello/client_hello.h"
#include "tls12/hello/hello_support.h"

namespace zel {
namespace {

using namespace zelsslProtocolDissector;

/// Whether a hello in its own form is fit to be answered; traces what is wrong with it when not.
bool isWellFormed(ByteView body, const ClientHelloFields* hello) {
    // Both early cases give the same result and differ in their trace. The null test below has to
    // come first, because the flaw is read through the pointer.
    if (body.size() < sizeof(ProtocolVersion)) {
        ZEL_TRACE_INFO("Client hello has wrong length.");
        return false;
    }
    if (!hello || hello->flaw == HelloFlaw::LongSessionId) {
        ZEL_TRACE_INFO("Client hello badly formated");
        return false;
    }
    if (hello->flaw == HelloFlaw::ExtraData) {
        ZEL_TRACE_ERROR("Client hello has extra data following extensions");
        return false;
    }
    return true;
}

/// Traces the hello as bytes and then field by field, as a full decode would show it. That decode refuses a list of
/// suites that does not divide into whole ones, and an extension that runs past its block.
void traceClientHello(ByteView body, const ClientHelloFields* hello) {
    // Leaves before the dump is built when message tracing is off.
    if (!tracing(kTraceMessages)) return;
    ZEL_TRACE(kTraceMessages, "V3 Client Hello: ", dumpMessage(HandshakeType::ClientHello, body), '\n');
    // With suites of two bytes, a list of 5 leaves a remainder of 1 and is reported here. This
    // affects the trace alone; whether the hello is answered is decided by isWellFormed.
    if (!hello || hello->suites.size() % sizeof(SSLV3SingleCipherSuite) != 0 || hello->extensions.isBroken()) {
        ZEL_TRACE_ERROR("Warning: Dissector Fail - possible corrupt data or attack");
        return;
    }
    const SSLV3ClientHelloFields fields{.client_version = {hello->version},
                                        .random = hello->random,
                                        .session_id = hello->sessionId,
                                        .cipher_suites = hello->suites,
                                        .compression_methods = hello->compressionMethods,
                                        .extensions = hello->extensions.bytes()};
    ZEL_TRACE(kTraceMessages, display(fields));
}

/// Notes where the hello's extension block lies in a stream's transcript, which ends with the body. Only on a stream
/// do the hello's views point into `body`.
void noteAnsweredExtensions(HandshakeState& state, ByteView body, const ReceivedExtensions& extensions) {
    const ByteView block = extensions.bytes();
    // An empty block has no position in the body to subtract, so it is placed at the body's end.
    // With a transcript of 300 bytes, a body of 200 and a block that starts 150 bytes into it, the
    // span begins at 300 - 200 + 150 = 250.
    const size_t inBody = block.empty() ? body.size() : static_cast<size_t>(block.data() - body.data());
    state.answeredHelloExtensions =
        TranscriptSpan{state.transcript.bytes().size() - body.size() + inBody, block.size()};
}

/// The client's first method that is known decides, as far as the server allows it.
Result chooseCompression(SSLHandle& handle, ByteView offered) {
    if (offered.empty()) return {};
    const auto first =
        std::ranges::find_if(offered, [](uint8_t id) { return id <= toWire(CompressionMethod::Deflate); });
    // Unknown methods are skipped, and a list with nothing but unknown ones is refused. An empty
    // list has already passed above.
    if (first == offered.end()) {
        ZEL_TRACE_ERROR("client hello badly formated,- no usable compression spec");
        return handle.protocol().refuse(Alert::HandshakeFailure, Error::BadPeer);
    }
    // The client's order counts: deflate before null selects deflate, and null before deflate
    // selects null. If the server has compression off, or the session is an LTS one, the pending
    // method stays as it was.
    if (handle.environment().d_serverDeflate && !handle.provenSession().longTermSupport)
        handle.handshake->agreed.pendingCompression = static_cast<CompressionMethod>(*first);
    return {};
}

/// RFC 7507.
void checkFallback(SSLHandle& handle, const ClientHelloFields& hello) {
    if (!handle.environment().d_fallbackScsvServer || !CipherSuite::offerHas(hello.suites, kFallbackScsv)) return;
    ZEL_TRACE_INFO("fallback_SCSV_indication_detected");
    const bool datagram = handle.agreed.version->datagram;
    // Derived from the connection's own protocol mask, so a version that is disabled here does not
    // make an older hello look like a fallback.
    const uint16_t highest = getHighestVersion(handle.settings().d_protocolMask, datagram).toWire();
    // The numbers of DTLS fall as its versions rise.
    if (datagram ? hello.version.toWire() > highest : hello.version.toWire() < highest)
        handle.protocol().fail(Alert::InappropriateFallback, Error::BadMessage, "inappropriate_fallback");
}

/// RFC 5746: the signalling suite belongs in a first handshake only.
void checkRenegotiationScsv(SSLHandle& handle, const ClientHelloFields& hello) {
    if (!handle.environment().d_extendedRenegotiationIndicationEnable) return;
    if (!CipherSuite::offerHas(hello.suites, kRenegotiationInfoScsv)) return;
    // Noted for settleRenegotiationIndication, which answers the suite as an empty RI. With the
    // indication disabled the function has returned above, so the suite has no effect.
    handle.handshake->renegotiationScsvReceived = true;
    if (!handle.agreed.secureRenegotiation && !handle.renegotiating) return;
    handle.protocol().fail(Alert::HandshakeFailure, Error::BadMessage,
                           concat("TLS_RENEGO_PROTECTION_REQUEST_CipherSpec is illegal ",
                                  handle.agreed.secureRenegotiation ? "as we are in RI protected mode"
                                                                    : "during unprotected renegotiation"));
}

// Reads what answering the extensions has left in the handshake and the session, so it must run
// after parseRequestExtensions.
void requireCriticalExtensions(SSLHandle& handle) {
    const ZELSSLConnSettings& settings = handle.settings();
    const HandshakeState& handshake = *handle.handshake;
    const ZelSSLSession& session = *handle.session;
    // The conditions are all evaluated when the table is built, and the first one in table order
    // that holds decides the error. The last two rows concern resumption: a session that was made
    // with LTS or EMS needs the same extension in the new hello, whether or not the settings call
    // it critical.
    const struct {
        bool missing;
        int code;
        const char* text;
    } requirements[] = {
        {handle.environment().d_extendedRenegotiationCriticalServer && !handle.agreed.secureRenegotiation,
         toWire(Error::NoRenegotiationIndication),
         "Did not get RI or SCSV from Client and we are configured as a critical RI server"},
        {settings.d_extendedMasterSecretServerEnable && settings.d_extendedMasterSecretCritical &&
             !handshake.extendedMasterSecretOffered,
         ZEL_ERROR_NO_EXTENDEDMASTERSECRET_EXTENSION,
         "Did not get EMS from Client and we are configured as a critical EMS server"},
        {settings.d_encryptThenMacServerEnable && settings.d_encryptThenMacCritical &&
             !handshake.encryptThenMacRequested,
         ZEL_ERROR_NO_ENCRYPTTHENMAC_EXTENSION,
         "Did not get ETM from Client and we are configured as a critical ETM server"},
        {settings.d_longTermSupportCritical && !session.longTermSupport, ZEL_ERROR_NO_LONG_TERM_SUPPORT_EXTENSION,
         "LTS not being negotiated and we are configured as a critical LTS server"},
        {handle.handshake->agreed.abbreviated && session.longTermSupport && !handshake.ltsOffered,
         ZEL_ERROR_NO_LONG_TERM_SUPPORT_EXTENSION, "Did not get LTS extension from Client when resuming LTS handshake"},
        {handle.handshake->agreed.abbreviated && session.extendedMasterSecret && !handshake.extendedMasterSecretOffered,
         ZEL_ERROR_NO_EXTENDEDMASTERSECRET_EXTENSION,
         "Did not get EMS extension from Client when resuming EMS handshake"},
    };
    for (const auto& [missing, code, text] : requirements)
        if (missing) handle.protocol().fail(Alert::HandshakeFailure, Result::fromCode(code), text);
}

// A plain server session leaves the pass-through flag untouched. The two types with client
// authentication set it from the environment, and any other type is an error.
Result applySessionType(SSLHandle& handle) {
    const int type = handle.settings().d_sessionType;
    if (type == ZEL_SERVER_SESSION) return {};
    if (type != ZEL_SERVER_SESSION_WITH_CL_AUTH && type != ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL)
        return Error::IncorrectSessionType;
    handle.clientAuthPassThrough = handle.environment().d_clientAuthType == ZEL_CLIENT_AUTH_PASSTHRU;
    return {};
}

/// Only block ciphers have an encrypt-then-MAC form (RFC 7366, 3).
void withdrawEncryptThenMac(SSLHandle& handle, Bytes& reply) {
    // Must run after chooseKeyAndSuite, since the cipher type is unknown until then, while the
    // reply was built earlier. So the extension is cut out of the finished reply, and both flags
    // are cleared along with it to keep the record protection in step with what the client is
    // told. A CBC suite keeps the extension; an AEAD suite such as AES-GCM loses it.
    HandshakeChoices& agreed = handle.handshake->agreed;
    if (!agreed.encryptThenMacNegotiated || agreed.pendingCipherSpec.cipherType == CipherType::Block) return;
    pruneReplyExtensions(reply, ExtensionType::EncryptThenMac);
    agreed.encryptThenMacNegotiated = false;
    handle.session->encryptThenMAC = false;
}

void makeServerRandom(SSLHandle& handle) {
    HelloRandom& random = handle.handshake->serverRandom;
    // The whole value is filled first, because the marker below overwrites its tail.
    handle.context.factory().randomBytes(random);
    if (!handle.handshake->tls13Fallback || !handle.agreed.version->atLeast(Protocol::Tls10)) return;
    // Marks a fallback from TLS 1.3 in the last eight bytes, as RFC 8446 has it. Of the 32 bytes,
    // the seven of the sentinel go to positions 24 to 30, and the last byte becomes 1 for TLS 1.2
    // and 0 for TLS 1.1 or 1.0. SSL 3 has returned above and keeps a fully random value.
    copyBytes(asBytes(kDowngradeSentinel), random.end() - kDowngradeSentinel.size() - 1);
    random.back() = handle.agreed.version->atLeast(Protocol::Tls12) ? 1 : 0;
}

}  // namespace

// Bytes left over after the fields do not make the decoding fail. They are passed on and become a
// flaw, so that isWellFormed can trace them separately from a hello that cannot be read.
std::optional<ClientHelloFields> decodeClientHello(ByteView body) {
    zelsslData in(body);
    const auto fields = in.tryRead<SSLV3ClientHelloFields>();
    if (!fields) return std::nullopt;
    return toClientHelloFields(*fields, in.remaining());
}

ClientHelloFields toClientHelloFields(const SSLV3ClientHelloFields& fields, ByteView trailing) {
    // A session id that is too long takes precedence over extra data, so a hello with both is
    // reported as badly formatted.
    const HelloFlaw flaw = fields.session_id.size() > kMaxSessionIdLength ? HelloFlaw::LongSessionId
                           : trailing.empty()                             ? HelloFlaw::None
                                                                          : HelloFlaw::ExtraData;
    return ClientHelloFields{.version = fields.client_version,
                             .random = fields.random,
                             .sessionId = fields.session_id,
                             .suites = fields.cipher_suites,
                             .v2CipherSpecs = {},
                             .compressionMethods = fields.compression_methods,
                             .extensions = ReceivedExtensions(fields.extensions),
                             .flaw = flaw};
}

// True lets the second hello go on to its handler, and false means that it differs from the first
// in its version or its extensions.
bool mayReplaceFirstHello(const SSLHandle& handle, ByteView body, const ClientHelloFields* second) {
    // In a renegotiation the old keys vouch for both hellos. A malformed one is left to its handler.
    if (handle.renegotiating) return true;
    if (!isWellFormed(body, second)) return true;
    const HandshakeState& state = *handle.handshake;
    if (second->version != state.clientHelloVersion) return false;
    // A hello in the V2 format has no room for extensions, so one that follows it must not bring
    // any.
    if (handle.stream->receivedV2Hello) return !second->extensions.present();

    // Only a first hello that was fit to answer has its block noted.
    if (!state.answeredHelloExtensions) return false;
    // The block is compared byte for byte with the copy in the transcript, so the span holds good
    // only while the transcript still contains the first hello at that place. Two hellos without
    // extensions compare equal as empty ranges.
    const auto [offset, size] = *state.answeredHelloExtensions;
    return sameBytes(second->extensions.bytes(), state.transcript.bytes().subspan(offset, size));
}

Result SSLV3Protocol::RcvClientHello(ByteView body) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::RcvClientHello");
    // Takes the decoded hello and clears the pointer, so a later message cannot pick it up again.
    // The trace comes before the check, so that a malformed hello is shown as well.
    const ClientHelloFields* hello = std::exchange(handshake().receivedClientHello, nullptr);
    traceClientHello(body, hello);
    if (!isWellFormed(body, hello)) return Error::BadPeer;
    // A datagram never starts over, and its transcript holds the hello with the cookie.
    if (!traits().datagram) noteAnsweredExtensions(handshake(), body, hello->extensions);
    return answerClientHello(*hello);
}

// The steps build on each other: the session is settled first, then the extensions are answered
// for it, then the key and suite are chosen from what they left, and only then is the ServerHello
// sent.
Result SSLV3Protocol::answerClientHello(const ClientHelloFields& hello) {
    HandshakeState& state = handshake();
    state.clientHelloVersion = hello.version;
    state.clientRandom = hello.random;
    ZEL_TRY(chooseCompression(handle, hello.compressionMethods));
    checkFallback(handle, hello);
    checkRenegotiationScsv(handle, hello);

    settleServerSession(handle, hello);
    ZelSSLSession& session = *handle.session;
    // A resumed session brings its own compression method, which replaces the one chosen from the
    // hello a few lines above.
    if (handle.handshake->agreed.abbreviated) handle.handshake->agreed.pendingCompression = session.compressionMethod;

    // Must be set before the extensions are parsed, because a client block without named curves
    // switches it off again.
    state.eccInUse = handle.settings().d_cipherSuite.hasECCCipherSuite(handle.enabledProtocols);
    Bytes reply = parseRequestExtensions(handle, hello.extensions);
    requireCriticalExtensions(handle);
    ZEL_TRY(applySessionType(handle));
    // Comes after the extensions, which may have narrowed the key labels, noted the client's
    // signature pairs and switched the EC suites off.
    ZEL_TRY(chooseKeyAndSuite(handle, hello));
    withdrawEncryptThenMac(handle, reply);

    // A session that lives in a ticket has no id. Echoing the client's says that its ticket was taken (RFC 5077, 3.4).
    if (handle.handshake->agreed.newSessionTicketPending) session.sessionID.clear();
    // The id may have been cleared just above, so this has to be read afterwards. A full handshake
    // that will issue a ticket sends an empty id; a resumption without an id of its own sends back
    // the client's.
    const bool resumesTicket = handle.handshake->agreed.abbreviated && session.sessionID.empty();
    ZEL_TRY(SendServerHello(resumesTicket ? hello.sessionId : session.sessionID, reply));
    // A resumption already has its master secret, so it skips the certificate and key messages and
    // goes straight on to the end of the key exchange.
    if (handle.handshake->agreed.abbreviated) {
        ZEL_TRACE_INFO("Resuming session");
        return endKeyExchange();
    }
    ZEL_TRACE_INFO("New session");
    resetValidationRecord(handle);
    return sendServerKeys();
}

Result SSLV3Protocol::SendServerHello(ByteView sessionId, ByteView extensions) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SendServerHello");
    HandshakeState& state = handshake();
    // The random has to be made before the body is encoded, since the body takes a copy of it.
    makeServerRandom(handle);
    // The session id gets a length byte of its own. The extension bytes are appended as they are,
    // so an empty argument adds nothing to the message.
    const Bytes body = encodeWire(traits().wire, state.serverRandom, zelsslDissector_Vector<1, ByteView>(sessionId),
                                  static_cast<SSLV3SingleCipherSuite>(handle.agreed.negotiatedCipher),
                                  handle.handshake->agreed.pendingCompression, extensions);
    ZEL_TRACE(kTraceMessages, "Send ServerHello: ", dumpMessage(HandshakeType::ServerHello, body));
    ZEL_TRY(SendHandshake(HandshakeType::ServerHello, body));

    // Done after the ServerHello has been sent, because the hash covers both hellos. A failure
    // here ends the handshake although the message is already out.
    if (handle.handshake->agreed.ltsNegotiated && !makeHelloHash(handle)) {
        ZEL_TRACE_INFO("Invalid hash algorithm for LTS: ", PrfHash::Sha256);
        return Error::Unsupported;
    }
    if (handle.handshake->agreed.ltsNegotiated) {
        ZEL_TRACE(kTraceMessages,
                  "SendServerHello: server_hello_hash_data: ", dumpMessage(HandshakeType::ServerHello, body));
        ZEL_TRACE(kTraceMessages,
                  "SendServerHello: shp->client_server_hello_hash: ", hexdump("HEX", state.client_server_hello_hash));
    }
    // Reached only when the sending and, for LTS, the hash have succeeded; an error above leaves
    // the state as it was.
    ChangeState(ConnectionState::Negotiate);
    return {};
}

// Sends the rest of the first flight in the order that TLS prescribes, and the first failure stops
// it. With a suite that rests on a pre-shared key alone there is no certificate, so neither one is
// sent nor is the client asked for its own.
Result SSLV3Protocol::sendServerKeys() {
    const SSLCipherSpec& suite = handle.handshake->agreed.pendingCipherSpec;
    if (!suite.usesPreSharedKeyOnly()) ZEL_TRY(SendCertificate());
    ZEL_TRY(SendServerKeyExchange());
    if (!suite.usesPreSharedKeyOnly() && handle.clientAuthRequested) ZEL_TRY(SendCertificateRequest());

    ZEL_TRACE_FUNCTION("SSLV3Protocol::SendServerDone");
    // The message has no body; it tells the client that the server's flight is complete.
    return SendHandshake(HandshakeType::ServerHelloDone, {});
}

}  // namespace zel
