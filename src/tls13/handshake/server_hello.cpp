/*
 * Writes the server's answer to a ClientHello and reads it on the client's side, with
 * EncryptedExtensions after it. One decode() tells a ServerHello from a HelloRetryRequest and
 * reports Retry, Fallback or Accepted to its caller. On the way to Accepted it settles the
 * version, then the cipher suite, then resumption, then the key share. The order matters, because
 * later steps read the handshake state, crypto processor and session that earlier ones have
 * written.
 */
#include "tls13/handshake/server_hello.h"

#include "common/trace.h"
#include "session/session.h"
#include "tls13/extensions/extension_blocks.h"
#include "tls13/handshake/ticket_offer.h"
#include "tls13/post_quantum/hello_mark.h"
#include "tls13/post_quantum/pqc_crypto_processor.h"

namespace zel {

using namespace zelsslTLS13;

// The cipher suite must be chosen before this runs, since it goes both into the hello and into the
// session.
Bytes tls13ServerHello::encode() {
    ZEL_TRACE_FUNCTION("tls13ServerHello::encode");
    TLSV13ServerHello hello;
    hello.random = makeHelloRandom(crypto.factory(), handle.settings().d_pqcDemoEnable);
    fillLegacyFields(hello);
    tls13ServerHelloExtns::encode(protocol, hello.extensions);
    recordInSession();
    state().sendCCS |= environment().d_tls13MiddleboxMode;
    return encodeHandshake(hello);
}

// Sets no random, unlike encode(), and leaves the session untouched: version and suite are
// recorded with the ServerHello.
Bytes tls13ServerHello::encodeRetryRequest() {
    ZEL_TRACE_FUNCTION("tls13HelloRetryRequest::encode");
    TLSV13HelloRetryRequest request;
    fillLegacyFields(request);
    tls13HelloRetryRequestExtns::encode(protocol, request.extensions);
    return encodeHandshake(request);
}

void tls13ServerHello::fillLegacyFields(TLSV13ServerHello& hello) const {
    hello.legacy_session_id_echo = state().clientHello.legacy_session_id;
    hello.cipher_suite = crypto.cipherSuite().code;
}

HelloOutcome tls13ServerHello::decode(tls13Message message) {
    const bool retried = state().helloRetryRequested;
    ZEL_TRACE_FUNCTION(retried ? "tls13ServerHelloRetry::decode" : "tls13ServerHello::decode");
    const auto hello = decodeWire<TLSV13ServerHello>(message.body());
    if (hello.isHelloRetryRequest()) {
        if (retried) fail(Alert::UnexpectedMessage, Error::CoreBadPeer);
        decodeRetryRequest(hello);
        return HelloOutcome::Retry;
    }
    noteMark(hello.random);
    // Runs before the version is known, so a first ServerHello that carries the sentinel is
    // refused whichever version it selects.
    if (!retried) refuseDowngrade(hello.random);

    tls13ClientResumption resumption(protocol);
    // The extensions settle the version, so they come before the checks below, which fit TLS 1.3
    // alone: takeCipherSuite() would refuse an earlier version's suite.
    if (tls13ServerHelloExtns::decode(protocol, hello.extensions) == VersionChoice::Earlier) {
        resumption.withdrawFromEarlierVersion();
        return HelloOutcome::Fallback;
    }
    // Also sets the cipher suite, whose hash takeAnswer() compares with that of the offered
    // ticket.
    checkLegacyFields(hello);
    if (hello.legacy_version != kLegacyVersion) fail(Alert::HandshakeFailure, Error::CoreBadPeer);
    resumption.takeAnswer();
    // Must follow takeAnswer(), which may put a new session in place of the offered one; recording
    // sooner would mark the discarded session.
    recordInSession();
    Bytes& share = state().serverKeyShare.key_exchange;
    // After a retry in post-quantum mode the share arrives encrypted, so it is decrypted in place
    // before the key agreement reads it.
    if (retried && protocol.isPostQuantum()) share = tls13PQCCryptoProcessor::of(protocol).keySchedule.decrypt(share);
    protocol.agreeWithPeerShare(share);
    state().sendCCS = environment().d_tls13MiddleboxMode;
    return HelloOutcome::Accepted;
}

void tls13ServerHello::decodeRetryRequest(const TLSV13ServerHello& request) {
    ZEL_TRACE_FUNCTION("tls13HelloRetryRequest::decode");
    tls13HelloRetryRequestExtns::decode(protocol, request.extensions);
    checkLegacyFields(request);
    if (request.legacy_version != kLegacyVersion) fail(Alert::IllegalParameter, Error::CoreBadMessage);
}

// A missing mark ends the mode, but a mark never starts it: only a HelloRetryRequest brings the Kyber exchange.
void tls13ServerHello::noteMark(const HelloRandom& random) const {
    ZELSSLConnSettings& settings = handle.settings();
    const bool marked = CryptoMASH(crypto.factory()).checkMarked(random);
    if (settings.d_pqcDemoEnable) {
        settings.d_pqcDemoNegotiated &= marked;
    } else {
        settings.d_pqcDemoFallback = marked;
    }
}

void tls13ServerHello::refuseDowngrade(const HelloRandom& random) const {
    // Takes one byte more than the sentinel: the sentinel itself and the byte after it. That byte
    // counts as a downgrade at 0 or 1, while a 2 there passes as ordinary random.
    const ByteView tail = ByteView(random).last(kDowngradeSentinel.size() + 1);
    if (asText(tail).starts_with(kDowngradeSentinel) && tail.back() <= 1) {
        fail(Alert::IllegalParameter, Error::CoreBadMessage);
    }
}

void tls13ServerHello::checkLegacyFields(const TLSV13ServerHello& hello) {
    if (hello.legacy_session_id_echo != state().clientHello.legacy_session_id) {
        fail(Alert::IllegalParameter, Error::CoreBadMessage);
    }
    takeCipherSuite(hello.cipher_suite);
    if (hello.legacy_compression_method != toWire(CompressionMethod::Null)) {
        fail(Alert::IllegalParameter, Error::CoreBadMessage);
    }
}

void tls13ServerHello::takeCipherSuite(uint16_t code) {
    ZEL_TRACE_FUNCTION(state().helloRetryRequested ? "tls13ServerHelloRetryCipherSuite::decode"
                                                   : "tls13ServerHelloCipherSuite::decode");
    // The HelloRetryRequest has fixed the suite, so the ServerHello after it may only repeat it.
    if (state().helloRetryRequested) {
        if (code != crypto.cipherSuite().code) fail(Alert::IllegalParameter, Error::CoreBadMessage);
        return;
    }
    if (handle.settings().d_cipherSuite.search_V3Suite(Protocol::Tls13, {&code, 1}) == kNoSuite) {
        ZEL_TRACE_ERROR("received cipherspec is not supported at this end: ", toHex(encodeWire(code)));
        fail(Alert::IllegalParameter, Error::CoreBadMessage);
    }
    crypto.setCipherSuite(tls13CipherSuite::decode(code));
}

// Used when writing and when reading a ServerHello. A server that later restores the session from
// a ticket reads this version and cipher back to decide whether it may resume.
void tls13ServerHello::recordInSession() {
    handle.agreed.version = &traitsOf(Protocol::Tls13);
    handle.agreed.negotiatedCipher = crypto.cipherSuite().code;
    handle.session->setVersion(handle.agreed.version->wire);
    handle.session->setCipher(handle.agreed.negotiatedCipher);
}

Bytes tls13EncryptedExtensions::encode() {
    ZEL_TRACE_FUNCTION("tls13EncryptedExtensions::encode");
    TLSV13EncryptedExtensions message;
    tls13EncryptedExtensionsExtns::encode(protocol, message.extensions);
    return encodeHandshake(message);
}

void tls13EncryptedExtensions::decode(tls13Message message) {
    ZEL_TRACE_FUNCTION("tls13EncryptedExtensions::decode");
    tls13EncryptedExtensionsExtns::decode(protocol, decodeWire<TLSV13EncryptedExtensions>(message.body()).extensions);
}

}  // namespace zel
