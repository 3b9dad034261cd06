/*
 * Runs the TLS 1.3 handshake, and certificate authentication after it, as a state machine driven
 * by one table. `execute` finds the row for the awaited state and the message type, runs its
 * handler through `guarded`, and checks the state it leaves. Handlers decode a message, add it to
 * the transcript, set `state().expecting`, and queue what this side owes in return. Keys,
 * signatures and Finished hash the transcript as it stands at that moment, so the order of adding,
 * deriving and queuing is part of the protocol.
 */
#include "tls13/handshake/sequencer.h"

#include "common/trace.h"
#include "tls13/handshake/authentication.h"
#include "tls13/handshake/certificate.h"
#include "tls13/handshake/certificate_request.h"
#include "tls13/handshake/client_hello.h"
#include "tls13/handshake/new_session_ticket.h"
#include "tls13/handshake/server_hello.h"
#include "tls13/post_quantum/double_authentication.h"
#include "wire/tls13/names.h"

namespace zel {

/// The states that a step may leave behind, one bit each.
class ExpectingSet {
public:
    // `Expecting::Nothing` is 7, so a set of it alone is 1 << 7 = 128. An empty set does not
    // compile, for a fold over `|` needs an operand.
    template <class... States>
    constexpr explicit ExpectingSet(States... states) : bits_(((1U << static_cast<unsigned>(states)) | ...)) {}

    constexpr bool contains(Expecting state) const { return (bits_ >> static_cast<unsigned>(state) & 1U) != 0; }

private:
    unsigned bits_;
};

// A row is found by `when` and `type` together: `CertificateOrRequest` has two rows, one for each
// message that may come.
struct tls13Sequencer::Step {
    Expecting when;
    HandshakeType type;
    // A handler may return an error as well as throw; `Error::Tls13Fallback` comes back this way.
    Result (tls13Sequencer::*take)(tls13Message);
    /// Where the handler may leave the sequencer; `execute` holds it to that.
    ExpectingSet next;
    /// Empty where that side never meets the step.
    const char* clientFailure;
    // Use "" and never null for an unused text, because `stepPicture` reads its first character.
    const char* serverFailure;
    /// After the handshake.
    const char* lateFailure;
};

std::span<const tls13Sequencer::Step> tls13Sequencer::steps() {
    using enum Expecting;
    // The table is static, so the span and the row references taken from it stay valid. A state in
    // its own `next`, as in the two hello rows, is the wait for a second hello after a retry
    // request.
    static constexpr Step kSteps[] = {
        {ClientHello, HandshakeType::ClientHello, &tls13Sequencer::takeClientHello,
         ExpectingSet(ClientHello, Certificate, Finished), "", "Decoding client hello", ""},
        {ServerHello, HandshakeType::ServerHello, &tls13Sequencer::takeServerHello,
         ExpectingSet(ServerHello, EncryptedExtensions), "Decoding server hello", "", ""},
        {EncryptedExtensions, HandshakeType::EncryptedExtensions, &tls13Sequencer::takeEncryptedExtensions,
         ExpectingSet(CertificateOrRequest, Finished), "Decoding encrypted extn", "", ""},
        {CertificateOrRequest, HandshakeType::CertificateRequest, &tls13Sequencer::takeCertificateRequest,
         ExpectingSet(Certificate, Nothing), "Decoding certificate", "", "Decoding certificate request failed"},
        {CertificateOrRequest, HandshakeType::Certificate, &tls13Sequencer::takeCertificate,
         ExpectingSet(CertificateVerify, Finished), "Decoding certificate", "", ""},
        {Certificate, HandshakeType::Certificate, &tls13Sequencer::takeCertificate,
         ExpectingSet(CertificateVerify, Finished), "Decoding certificate", "Decoding client certificate failed",
         "Decoding certificate failed"},
        {CertificateVerify, HandshakeType::CertificateVerify, &tls13Sequencer::takeCertificateVerify,
         ExpectingSet(Finished), "Decoding certificate verify", "Decoding certificate verfiy failed",
         "Decoding certificate verify failed"},
        // The server's handler for the client's Finished also covers the tickets that follow it.
        {Finished, HandshakeType::Finished, &tls13Sequencer::takeFinished, ExpectingSet(Nothing), "Decoding finished",
         "Encoding new session ticket failed", "Decoding finished failed"},
    };
    return kSteps;
}

// Without a matching row the message is out of turn, and `fail` leaves by throwing, so a reference
// is returned only for a real row.
const tls13Sequencer::Step& tls13Sequencer::stepFor(HandshakeType type) const {
    for (const Step& step : steps()) {
        if (step.when == state().expecting && step.type == type) return step;
    }
    // The alert is the same either way and only the local code differs: while EncryptedExtensions
    // is awaited, another ServerHello gives `CoreBadMessage`, but a Finished gives `CoreBadPeer`.
    const bool wouldRewriteTranscript = type == HandshakeType::ServerHello || type == HandshakeType::MessageHash;
    fail(Alert::UnexpectedMessage, wouldRewriteTranscript ? Error::CoreBadMessage : Error::CoreBadPeer);
}

// Writes one line for each transition of the chosen side, with `[*]` as the end. Rows also carry
// what happens after the handshake, so the client's picture includes CertificateOrRequest --> [*].
std::string stepPicture(bool server) {
    static constexpr std::string_view kStateNames[] = {
        "ClientHello", "ServerHello", "EncryptedExtensions", "CertificateOrRequest", "Certificate", "CertificateVerify",
        "Finished",    "[*]",
    };
    // Catches a state added without a name, but not one in the wrong order: the names must follow
    // the order of `Expecting`.
    static_assert(std::size(kStateNames) == static_cast<size_t>(Expecting::Nothing) + 1);
    std::string picture;
    for (const tls13Sequencer::Step& step : tls13Sequencer::steps()) {
        if (*(server ? step.serverFailure : step.clientFailure) == '\0') continue;
        for (size_t next = 0; next < std::size(kStateNames); ++next) {
            if (!step.next.contains(static_cast<Expecting>(next))) continue;
            picture += concat(kStateNames[static_cast<size_t>(step.when)], " --> ", kStateNames[next], ": ",
                              zelsslTLS13::handshakeTypeName(step.type), '\n');
        }
    }
    return picture;
}

// The one place where a step's failure gets its code. The library's own exceptions pass as they are. Whatever else
// fails, a malformed message above all, becomes an unknown error with the step's text, unless the step keeps what the
// platform said.
template <class Work>
auto tls13Sequencer::guarded(const char* failureText, Work&& work, PlatformFailure platform) {
    // Only exceptions are translated here; an error that `work` returns goes through unchanged.
    try {
        return work();
    } catch (const ZELSSLException&) {
        throw;
    } catch (const ZELException& exception) {
        cms_traceException(exception);
        if (platform == PlatformFailure::KeepsItsCode) {
            // Thrown from within a handler, this is not caught by the `std::exception` clause
            // below, so the code survives.
            throw ZELSSLException(cms_exceptionToError(exception), exception.what());
        }
    } catch (const std::exception&) {  // Ignored: it becomes the unknown error below.
    }
    throw ZELSSLException(Error::Unknown, failureText);
}

template <class Processor>
Bytes tls13Sequencer::encode(const char* failureText) {
    return guarded(failureText, [this] { return Processor(protocol).encode(); });
}

// Both processors must give compatible return types, since one conditional expression yields the
// result.
template <class Ordinary, class PostQuantum>
auto tls13Sequencer::decode(tls13Message message) {
    return protocol.isPostQuantum() ? PostQuantum(protocol).decode(message) : Ordinary(protocol).decode(message);
}

// The message must stay at the front of the flight until this returns, as the handlers read its
// bytes; the callers pop it afterwards.
Result tls13Sequencer::execute(tls13Message message) {
    ZEL_TRACE_FUNCTION(protocol.isPostHandshake() ? "tls13Sequencer::executePostHandshake" : "tls13Sequencer::execute");
    const Step& step = stepFor(message.type());
    const char* failure = protocol.isPostHandshake() ? step.lateFailure
                          : handle.isServer          ? step.serverFailure
                                                     : step.clientFailure;
    const Result result = guarded(failure, [&] { return (this->*step.take)(message); });
    // The pictures of the table show only these ways on, so they must be all there are.
    if (result.ok() && !step.next.contains(state().expecting)) {
        // This is outside `guarded`, so it keeps its own code and text. A returned error skips the
        // check, because such a step may stop halfway.
        throw ZELSSLException(Error::InvalidState, "step left for a state that its table row lacks");
    }
    return result;
}

// The hellos

void tls13Sequencer::sendClientHello() {
    // A retry request sets the flag before this is called again, so the second hello has its own
    // text. The awaited state remains ServerHello both times.
    const char* failure = state().helloRetryRequested ? "Encoding client hello retry failed" : "Encoding client_hello";
    flight().push_back(encode<tls13ClientHello>(failure));
    flight().queuedSend();
}

Result tls13Sequencer::takeClientHello(tls13Message message) {
    const HelloOutcome outcome = tls13ClientHello(protocol).decode(message);
    // Leaves before the hello enters the transcript: `fallback` hands over the transcript and the
    // received input separately, and counts on an empty transcript on a server.
    if (outcome == HelloOutcome::Fallback) return Error::Tls13Fallback;
    // The keys change after the hellos, and no record may hold messages from both sides of a key
    // change (RFC 8446 section 5.1).
    flight().requireRecordBoundary();
    state().transcript.add(message.bytes);
    if (outcome == HelloOutcome::Retry) {
        sendHelloRetryRequest();
    } else {
        sendServerFlight();
    }
    return {};
}

void tls13Sequencer::sendHelloRetryRequest() {
    const Bytes request = guarded("Encoding client hello retry failed",
                                  [this] { return tls13ServerHello(protocol).encodeRetryRequest(); });
    // Must come before `push_back` adds the request to the transcript, or the request would be
    // hashed away with the first hello.
    noteHelloRetryRequest();
    state().firstClientHello = std::move(state().clientHello);
    flight().push_back(request);
    flight().queuedSend();
}

Result tls13Sequencer::takeServerHello(tls13Message message) {
    const HelloOutcome outcome = tls13ServerHello(protocol).decode(message);
    if (outcome == HelloOutcome::Fallback) return Error::Tls13Fallback;
    flight().requireRecordBoundary();
    // At this point the transcript holds just the client's first hello. Both sides must replace it
    // before adding the request, or their later hashes would differ.
    if (outcome == HelloOutcome::Retry) noteHelloRetryRequest();
    state().transcript.add(message.bytes);
    if (outcome == HelloOutcome::Retry) {
        sendClientHello();
    } else {
        installHandshakeKeys();
        state().expecting = Expecting::EncryptedExtensions;
    }
    return {};
}

// RFC 8446 section 4.4.1 puts a synthetic message in place of the first ClientHello: with SHA-256,
// a 4-byte header and a 32-byte hash, 36 bytes in all.
void tls13Sequencer::noteHelloRetryRequest() {
    state().transcript.replaceByMessageHash(crypto.cipherSuite().hash);
    state().helloRetryRequested = true;
}

// Needs the shared secret, and a transcript that ends with ServerHello; both sides call it at
// exactly that point.
void tls13Sequencer::installHandshakeKeys() {
    // The early secret counts only in a resumption, so one from a key that was not accepted stays
    // out of the schedule.
    const ByteView earlySecret = isResumed() ? state().earlySecret.view() : ByteView();
    tls13CryptoKeySchedule& schedule = state().keySchedule.emplace(crypto.factory(), crypto.cipherSuite(), earlySecret);
    schedule.makeHandshakeSecrets(state().keyExchange.sharedSecret(), transcriptHash());
    crypto.advanceReadKeys(KeyPhase::Handshake, schedule.handshakeTraffic(), schedule.expander());
    crypto.advanceWriteKeys(KeyPhase::Handshake, schedule.handshakeTraffic(), schedule.expander());
}

// A post-handshake authentication has a fresh state without a schedule, so its steps must not come
// here.
tls13CryptoKeySchedule& tls13Sequencer::keySchedule() const {
    std::optional<tls13CryptoKeySchedule>& schedule = state().keySchedule;
    if (!schedule) throw ZELSSLException(Error::InvalidState, "no handshake keys");
    return *schedule;
}

// The server's flight

void tls13Sequencer::sendServerFlight() {
    flight().push_back(encode<tls13ServerHello>("Encoding server hello failed"));
    // ServerHello travels in the clear, so it is queued before the write keys change.
    flight().queuedSend();
    installHandshakeKeys();
    flight().queueChangeCipherSpec();

    flight().push_back(encode<tls13EncryptedExtensions>("Encoding encrypted extns failed"));
    // A resumed session is authenticated by its pre-shared key, so neither side sends a
    // certificate. The value also decides below which message is awaited.
    const bool asksForCertificate = handle.clientAuthRequested && !isResumed();
    if (asksForCertificate) flight().push_back(encode<tls13CertificateRequest>("Encoding certificate request failed"));
    if (!isResumed()) authenticate([this](ByteView message) { flight().push_back(message); });
    sendFinished();

    tls13CryptoKeySchedule& schedule = keySchedule();
    // The application secrets cover the transcript up to the server's own Finished. Only writing
    // moves on here; reading keeps the handshake keys until the client's Finished has been
    // checked.
    schedule.makeMasterSecrets(transcriptHash());
    crypto.advanceWriteKeys(KeyPhase::Application, schedule.applicationTraffic(), schedule.expander());
    state().expecting = asksForCertificate ? Expecting::Certificate : Expecting::Finished;
}

// Makes the own Certificate and, unless that is empty, CertificateVerify. `send` adds each to the transcript.
template <class Send>
void tls13Sequencer::authenticate(Send&& send) {
    const char* failure = "Encoding certificate failed";
    send(protocol.isPostQuantum() ? encode<tls13PQCCertificate>(failure) : encode<tls13Certificate>(failure));
    if (!state().localCertificateSent) return;
    // A server reports why its key would not sign, which may be a token that has gone.
    const PlatformFailure platform = handle.isServer ? PlatformFailure::KeepsItsCode : PlatformFailure::Unknown;
    // The signature covers the transcript including Certificate, so `send` must have taken that
    // message before this one is made.
    send(guarded(
        "Encoding certificate verify failed",
        [this] {
            return protocol.isPostQuantum() ? tls13PQCCertificateVerify(protocol).encode()
                                            : tls13CertificateVerify(protocol).encode();
        },
        platform));
}

// Finished has a record of its own.
void tls13Sequencer::sendFinished() {
    // Queues what is pending first, so that Finished does not share its record. Finished is queued
    // before returning, because callers change the write keys next.
    flight().queuedSend();
    flight().push_back(encode<tls13Finished>("Encoding finished failed"));
    flight().queuedSend();
}

Result tls13Sequencer::takeEncryptedExtensions(tls13Message message) {
    tls13EncryptedExtensions(protocol).decode(message);
    accept(message, isResumed() ? Expecting::Finished : Expecting::CertificateOrRequest);
    return {};
}

Result tls13Sequencer::takeCertificateRequest(tls13Message message) {
    tls13CertificateRequest(protocol).decode(message);
    // In the handshake the server's Certificate is still to come, and the answer waits for
    // `sendClientFlight`. Later the request stands alone and is answered at once, after `accept`
    // has put it in the transcript that the answer signs.
    accept(message, protocol.isPostHandshake() ? Expecting::Nothing : Expecting::Certificate);
    if (protocol.isPostHandshake()) answerCertificateRequest();
    return {};
}

// The peer's proof

Result tls13Sequencer::takeCertificate(tls13Message message) {
    // The inner parentheses keep the macro from splitting its argument at the template's comma. A
    // returned error leaves transcript and state as they were.
    ZEL_TRY((decode<tls13Certificate, tls13PQCCertificate>(message)));
    // An empty Certificate brings no key, so there is no signature to wait for.
    accept(message, state().peerPublicKey ? Expecting::CertificateVerify : Expecting::Finished);
    return {};
}

Result tls13Sequencer::takeCertificateVerify(tls13Message message) {
    // Decoding comes before `accept`, because the peer's signature covers the transcript without
    // this message. The same holds for Finished.
    decode<tls13CertificateVerify, tls13PQCCertificateVerify>(message);
    accept(message, Expecting::Finished);
    return {};
}

Result tls13Sequencer::takeFinished(tls13Message message) {
    ZEL_TRACE_INFO("finished has been received");
    // After the handshake, Finished changes no keys, so other messages may share its record.
    if (!protocol.isPostHandshake()) flight().requireRecordBoundary();
    tls13Finished(protocol).decode(message);
    accept(message, Expecting::Nothing);
    if (protocol.isPostHandshake()) return {};

    tls13CryptoKeySchedule& schedule = keySchedule();
    // The server did this in `sendServerFlight`. The client can do it only now that `accept` has
    // added the server's Finished, and must do it before its own flight extends the transcript.
    if (!handle.isServer) schedule.makeMasterSecrets(transcriptHash());
    crypto.advanceReadKeys(KeyPhase::Application, schedule.applicationTraffic(), schedule.expander());
    if (!handle.isServer) sendClientFlight();
    if (environment().d_newSessionTicketEnable) {
        // This secret covers the transcript through the client's Finished, which `accept` added on
        // a server and `sendClientFlight` on a client. Both sides need it, one to issue tickets
        // and the other to use them.
        crypto.resumptionMasterSecret = schedule.makeResumptionMasterSecret(transcriptHash());
        if (handle.isServer) guarded("Encoding new session ticket failed", [this] { sendTickets(); });
    }
    return {};
}

void tls13Sequencer::accept(tls13Message message, Expecting next) {
    state().transcript.add(message.bytes);
    state().expecting = next;
}

// What follows the peer's Finished

void tls13Sequencer::sendClientFlight() {
    // Without a request no Certificate is sent at all; with one, a client that has no certificate
    // still sends an empty one.
    if (state().certificateRequestContext) authenticate([this](ByteView message) { flight().push_back(message); });
    flight().queueChangeCipherSpec();
    sendFinished();
    tls13CryptoKeySchedule& schedule = keySchedule();
    // Comes last, because the client's whole flight, Finished included, goes out under the
    // handshake keys.
    crypto.advanceWriteKeys(KeyPhase::Application, schedule.applicationTraffic(), schedule.expander());
}

void tls13Sequencer::sendTickets() {
    Bytes tickets;
    // A resumed session gets one ticket whatever the setting: a setting of 2 gives two after a
    // full handshake and one after a resumption, and 0 still gives one after a resumption.
    for (uint64_t left = isResumed() ? 1 : environment().d_sessionTicketNumber; left > 0; --left) {
        const auto message = tls13NewSessionTicket(protocol).encode();
        if (!message) continue;
        protocol.history().addPostHandshake(*message);
        append(tickets, *message);
    }
    protocol.getRecordProcessor().queuedWrite(ContentType::Handshake, tickets);
}

void tls13Sequencer::answerCertificateRequest() {
    // Nothing follows our close_notify, and a server that never reads must not fill the queue.
    if (protocol.getAlertProcessor().isAlertSent()) return;
    tls13RecordProcessor& records = protocol.getRecordProcessor();
    if (!records.admitAnswer()) fail(Alert::UnexpectedMessage, Error::CoreBadMessage);

    std::vector<Bytes> messages;
    // Takes the place of the flight's `push_back` here: the transcript and the history get the
    // message before it is moved into the list.
    const auto keep = [&](Bytes message) {
        state().transcript.add(message);
        protocol.history().addPostHandshake(message);
        messages.push_back(std::move(message));
    };
    // Certificate and CertificateVerify do not depend on the write keys, so they are made ahead of
    // the joint write.
    authenticate(keep);
    // Finished depends on the write keys, which a writing thread must not change before it is queued.
    records.queuedWriteTogether([&] {
        keep(encode<tls13Finished>("Encoding finished failed"));
        // Moving empties the list, so this callback serves for one run.
        return std::move(messages);
    });
    // The answer is only queued so far. While a flush is owed `exchangeSettled` is false, so
    // `readApplicationData` does not clear `readEventPending_`.
    records.oweFlush();
}

}  // namespace zel
