/*
 * Writes the client's hello and judges it on the server, for the first hello as well as for the
 * one after a HelloRetryRequest. The latest hello lives in the handshake state, so a retry keeps
 * its random, session ID and suites and renews only the extensions and the binder. On the server
 * the version is settled first, then the suite, the key share and at last a ticket. The outcome
 * tells the caller to go on, to ask for a retry or to fall back to an earlier version.
 */
#include "tls13/handshake/client_hello.h"

#include "common/trace.h"
#include "session/session.h"
#include "tls13/extensions/extension_blocks.h"
#include "tls13/handshake/ticket_acceptance.h"
#include "tls13/handshake/ticket_offer.h"
#include "tls13/post_quantum/hello_mark.h"

namespace zel {

using namespace zelsslTLS13;

namespace {

// Another client's random may have the mark by chance, and a GREASE extension of this type holds a byte at most.
bool asksForPostQuantumMode(const ZELKRYCompositeAlgorithmFactory& factory, const TLSV13ClientHello& hello) {
    const auto* share = hello.extensions.find(ExtensionType::PostQuantumKeyShare);
    return share && share->extension_data.size() > 1 && CryptoMASH(factory).checkMarked(hello.random);
}

}  // namespace

Bytes tls13ClientHello::encode() {
    ZEL_TRACE_FUNCTION(state().helloRetryRequested ? "tls13ClientHelloRetry::encode" : "tls13ClientHello::encode");
    tls13ClientResumption resumption(protocol);
    // A retried hello must repeat the random and session ID of the first, which
    // `checkAgainstFirstHello` compares on the server, so neither is made anew.
    if (!state().helloRetryRequested) {
        resumption.findSession();
        fillFirstHello();
    }
    resumption.stateTicketAge();
    // On a retry the state still holds the extensions of the first hello, and encoding on top of
    // them would send them twice.
    state().clientHello.extensions.clear();
    tls13ClientHelloExtns::encode(protocol);

    Bytes message = encodeHandshake(state().clientHello);
    // The binder is computed over the hello that carries it, so it can be written only into the
    // otherwise finished message. Changing the bytes after this would invalidate it.
    resumption.writeBinder(message);
    return message;
}

void tls13ClientHello::fillFirstHello() {
    TLSV13ClientHello& hello = state().clientHello;
    hello.random = makeHelloRandom(crypto.factory(), handle.settings().d_pqcDemoEnable);
    hello.legacy_session_id = makeSessionId();
    hello.cipher_suites = offerCipherSuites();
    hello.legacy_compression_methods = {toWire(CompressionMethod::Null)};
}

Bytes tls13ClientHello::makeSessionId() const {
    ZEL_TRACE_FUNCTION("tls13ClientHelloSessionID::encode");
    const ZelSSLSession& session = *handle.session;
    // A session from TLS 1.2 or earlier is offered by its own ID, so that a server which picks
    // such a version can resume it.
    if (!session.isNew && session.minorVersion <= kLegacyVersion.minor) return session.sessionID;
    // In middlebox mode the ID is random and only has to be non-empty, which makes the server's
    // `decode` mark a ChangeCipherSpec as due.
    return environment().d_tls13MiddleboxMode ? crypto.factory().randomBytes(kMaxSessionIdLength) : Bytes();
}

TLSV13CipherSuites tls13ClientHello::offerCipherSuites() const {
    ZEL_TRACE_FUNCTION("tls13ClientHelloCipherSuites::encode");
    const ZELSSLEnvHandle& env = environment();
    const bool renegotiationScsv =
        env.d_extendedRenegotiationIndicationEnable && env.d_extendedRenegotiationIndicationScsv;
    Bytes codes = ssl_GetV3SpecialCipherSuite(handle.enabledProtocols, renegotiationScsv, env.d_fallbackScsvClient);
    // The signalling values stand before the real suites. Both parts are wire bytes, so one decode
    // at the end turns them into the list.
    append(codes, handle.settings().d_cipherSuite.getSSLV3StyleCipherSpec(handle.enabledProtocols));
    return {decodeWire<zelsslDissector_List<0, TLSV13SingleCipherSuite>>(codes)};
}

HelloOutcome tls13ClientHello::decode(tls13Message message) {
    const bool retried = state().helloRetryRequested;
    ZEL_TRACE_FUNCTION(retried ? "tls13ClientHelloRetry:decode" : "tls13ClientHello::decode");
    zelsslData body(message.body());
    // `hello` refers to the copy in the state, which the extension decoders reach through
    // `protocol`.
    const TLSV13ClientHello& hello = state().clientHello = body.read<TLSV13ClientHello>();
    // An offer left from the first hello must not be taken for one in the retried hello.
    state().pskOffer.reset();

    // Without extensions a hello cannot offer TLS 1.3. That is fine for a first hello, but a
    // retried one follows a TLS 1.3 answer and can no longer fall back.
    if (hello.extensions.empty()) {
        if (retried) fail(Alert::UnexpectedMessage, Error::CoreBadPeer);
        return HelloOutcome::Fallback;
    }
    // This comes before the stricter checks below, since a hello for an earlier version may, for
    // instance, list more compression methods than TLS 1.3 permits.
    if (tls13ClientHelloExtns::decodeSupportedVersions(protocol) == VersionChoice::Earlier) {
        return HelloOutcome::Fallback;
    }
    if (retried) {
        checkAgainstFirstHello();
    } else if (handle.settings().d_pqcDemoEnable) {
        // The mode is decided on the first hello only, and a retried one keeps that answer.
        handle.settings().d_pqcDemoNegotiated = asksForPostQuantumMode(crypto.factory(), hello);
    }
    chooseCipherSuite();
    static constexpr uint8_t kOnlyNull[] = {toWire(CompressionMethod::Null)};
    // The list has to be exactly one null byte. A list with null and another method is refused
    // too.
    if (!sameBytes(hello.legacy_compression_methods, kOnlyNull)) {
        fail(Alert::IllegalParameter, Error::CoreBadMessage);
    }
    const KeyShareChoice keyShare = tls13ClientHelloExtns::decode(protocol);
    if (!retried && !body.atEnd()) fail(Alert::DecodeError, Error::CoreBadPeer);
    if (hello.legacy_version != kLegacyVersion) fail(Alert::HandshakeFailure, Error::CoreBadPeer);

    // A ticket settles the suite even of a HelloRetryRequest, but only the hello that is answered can resume.
    tls13ServerResumption resumption(protocol);
    auto ticket = resumption.findAcceptableTicket(message);
    if (ticket) crypto.setCipherSuite(*ticket->suite);
    if (keyShare == KeyShareChoice::RetryNeeded) return HelloOutcome::Retry;
    if (ticket) resumption.resume(std::move(*ticket));

    // A non-empty session ID is how a client asks for compatibility mode, see RFC 8446 appendix
    // D.4.
    state().sendCCS = !hello.legacy_session_id.empty();
    return HelloOutcome::Accepted;
}

void tls13ClientHello::checkAgainstFirstHello() const {
    const TLSV13ClientHello& first = state().firstClientHello;
    const TLSV13ClientHello& second = state().clientHello;
    if (second.random != first.random) {
        throw ZELSSLException(Error::CoreBadPeer,
                              "The updated client hello random was not the same as the original client hello");
    }
    if (second.legacy_session_id != first.legacy_session_id) {
        throw ZELSSLException(Error::CoreBadPeer,
                              "The updated client hello sid was not the same as the original client hello");
    }
}

void tls13ClientHello::chooseCipherSuite() {
    ZEL_TRACE_FUNCTION("tls13ClientHelloCipherSuites::decode");
    const auto& offer = state().clientHello.cipher_suites;
    const SuiteId preferred = handle.settings().d_cipherSuite.search_V3Suite(Protocol::Tls13, offer);
    if (preferred == kNoSuite) {
        ZEL_TRACE_ERROR("Could not find matching cipher.");
        fail(Alert::HandshakeFailure, Error::CoreNoCiphers);
    }
    // The first hello fixes the suite. A retried one must lead to the same preference and still
    // offer the current suite, which a ticket may have changed. If the first hello gave A and its
    // ticket switched to B, the second must again give A and also list B.
    if (!state().helloRetryRequested) {
        state().preferredSuite = static_cast<uint16_t>(preferred);
        crypto.setCipherSuite(tls13CipherSuite::decode(preferred));
    } else if (preferred != state().preferredSuite || !CipherSuite::offerHas(offer, crypto.cipherSuite().code)) {
        ZEL_TRACE_ERROR("Client Hello Retry sent a different list of cipher suites from the original Client Hello.");
        fail(Alert::HandshakeFailure, Error::CoreNoCiphers);
    }
}

}  // namespace zel
