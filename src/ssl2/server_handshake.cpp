/*
 * Carries out the server's side of an SSL 2.0 handshake, from a client hello that has already been
 * read to the server's finished message. `settleSession` either resumes a cached session or begins
 * a new one, and `session.isNew` then governs whether a cipher is chosen, a master key received
 * and a certificate asked for. Handshake messages go in the clear until `ProduceKeys` has run, and
 * the server's later ones are protected. The steps share members instead of passing arguments, so
 * `run` must keep their order: the connection id, both challenges and the session are set by one
 * step and read by later ones.
 */
#include "certificates/peer_chain.h"
#include "common/trace.h"
#include "environment/context.h"
#include "record/rsa_secret.h"
#include "ssl2/handshake.h"
#include "ssl2/handshake_base.h"

namespace zel {
namespace {

/// Of the connection id and of the certificate challenge.
constexpr size_t kRandomLength = 16;
constexpr uint8_t kMd5WithRsaAuthentication = 1;

// What comes before the three lengths of a message, and the least that it can be with them.
constexpr size_t kClientHelloPrefix = 3;
// Each length takes two bytes, so a hello with three empty fields has 3 + 3 * 2 = 9 bytes. The
// master key message comes to 4 + 6 = 10 in the same way.
constexpr size_t kMinClientHello = 9;
constexpr size_t kMasterKeyPrefix = 4;
constexpr size_t kMinMasterKey = 10;

class ServerHandshake : Ssl2Handshake {
public:
    ServerHandshake(SSLHandle& connection, Ssl2Records& layer) : Ssl2Handshake(connection, layer) {}

    Result run(ByteView clientHello);

private:
    Result takeClientHello(ByteView message);
    void settleSession(ByteView offeredId);
    Result SendServerHello();
    Result receiveMasterKey();
    Result SendServerVerify();
    Result SendRequestCertificate();
    Result receiveClientAnswers();
    Result checkClientFinished(ByteView body) const;
    Result CheckClientCertificate(ByteView body);
    Result takeError(ByteView message) const;
    Result SendServerFinished();
    Result refuseMalformed(const char* reason);

    // A view into the client's hello, whose bytes must therefore last until `SendServerHello` has
    // chosen a cipher.
    ByteView offeredCiphers_;
    /// Empty unless a certificate was asked for.
    Bytes certificateChallenge_;
};

Result ServerHandshake::run(ByteView clientHello) {
    connectionId = handle.context.factory().randomBytes(kRandomLength);
    ZEL_TRY(takeClientHello(clientHello));
    if (const Result sent = SendServerHello(); sent.failed())
        return failure("Server--Sending Server Hello failed", sent);
    // A resumed session brings its master secret along. A new one must receive it before
    // `ProduceKeys`, as the keys are made from it.
    if (session.isNew) ZEL_TRY(receiveMasterKey());
    if (const Result made = ProduceKeys(); made.failed()) return failure("Server--Unable to generate keys", made);
    ZEL_TRY(SendServerVerify());
    if (session.isNew && handle.clientAuthRequested) ZEL_TRY(SendRequestCertificate());
    ZEL_TRY(receiveClientAnswers());

    // A client that has the id may come back with it at once.
    complete();
    return SendServerFinished();
}

Result ServerHandshake::takeClientHello(ByteView message) {
    // The bound also keeps the step over the prefix inside the message.
    if (message.size() < kMinClientHello) return refuseMalformed("Server--client-hello msg too short");
    const auto fields = splitFields<3>(message.subspan(kClientHelloPrefix));
    if (!fields) return refuseMalformed("Server--client-hello msg len fault");
    const auto [ciphers, sessionId, clientChallenge] = *fields;
    // An empty session id is no fault, since a client with nothing to resume sends one.
    if (ciphers.empty() || clientChallenge.empty()) return refuseMalformed("Server--cipher spec length = zero");
    if (sessionId.size() > kMaxSessionIdLength) return refuseMalformed("Server--client-hello msg len fault");

    offeredCiphers_ = ciphers;
    challenge = clientChallenge;
    settleSession(sessionId);
    return {};
}

void ServerHandshake::settleSession(ByteView offeredId) {
    // An abbreviated handshake asks for no certificate, so one that is required must be in the session already.
    const bool needsCertificate = handle.clientAuthRequired && !handle.settings().d_allowUnauthenticatedResume;
    const std::unique_ptr<ZelSSLSession> cached = findV2Session(handle, offeredId);
    // A cached session without the needed certificate is passed over, not refused: the client gets
    // a full handshake, in which a certificate can still be asked for.
    if (cached && !(needsCertificate && cached->peerCertChain.empty())) return resume(*cached);
    beginNewSession();
    session.generateSessionID(handle.context.factory());
}

Result ServerHandshake::SendServerHello() {
    ZEL_TRACE_FUNCTION("SendServerHello");
    if (ownCertificate().empty()) {
        static_cast<void>(sendError(Ssl2Error::NoCertificate));
        return Error::CoreNoCertificate;
    }
    // A resumed session keeps the cipher it was made with, whatever the client offers now.
    if (session.isNew) ZEL_TRY(chooseCipher(offeredCiphers_));

    const uint8_t sessionIdHit = !session.isNew;
    // On a hit the certificate and cipher fields have length 0, as the client knows both from the
    // earlier handshake. The connection id is new either way, 16 bytes drawn for this handshake.
    const Bytes fields = sessionIdHit ? joinFields(ByteView(), ByteView(), connectionId)
                                      : joinFields(ownCertificate(), session.cipherSpec, connectionId);
    return records.sendClear(encodeWire(Ssl2MessageType::ServerHello, sessionIdHit, kX509CertificateType,
                                        handle.agreed.version->wire, fields));
}

Result ServerHandshake::receiveMasterKey() {
    // There are no keys yet, so the record is read as it is. Refusing an empty one here is what
    // lets `front()` be called below.
    if (records.SSLV2_ReadRecord().failed() || records.message().empty())
        return failure("Server--Receiving Client master key failed", Error::CoreNoCiphers);
    const ByteView message = records.message();
    if (message.size() < kMinMasterKey) ZEL_TRACE_INFO("Server--Client master key record is too short");
    if (Ssl2MessageType{message.front()} != Ssl2MessageType::ClientMasterKey)
        return refuseMalformed("Server--Client master key record expected and not found");

    // Clear bytes that the cipher does not call for would displace secret ones, and give those away one by one.
    const auto fields = splitFields<3>(message.subspan(std::min(kMasterKeyPrefix, message.size())));
    const auto [clearKey, encryptedKey, keyArgument] = fields.value_or(std::array<ByteView, 3>());
    if (!fields || clearKey.size() != cipherSpec.clearKeySize || keyArgument.size() != cipherSpec.ivSize)
        return refuseMalformed("Server--client master key record msg len fault");

    // A key that does not decrypt stays random, and shows only when the client cannot finish.
    session.keyArg = toSecret(keyArgument);
    // The order matters: random bytes fill the whole key, then the clear part and the decrypted
    // part are laid over them. With a `keySize` of 16 and a `clearKeySize` of 11, the clear bytes
    // take places 0 to 10 and the RSA secret 11 to 15.
    session.masterSecret = handle.context.factory().randomSecret(cipherSpec.keySize);
    copyBytes(clearKey, session.masterSecret.begin());
    decryptRsaSecret(handle.keyRecord->GetPrivateKey(), encryptedKey,
                     MutableByteView(session.masterSecret).subspan(clearKey.size()));
    // Success means that the message was well formed, not that the key decrypted. An error at this
    // point would tell the peer whether its encrypted block had valid padding.
    return {};
}

// Returns the client's challenge under the new keys, which shows the client that the server holds
// the master secret.
Result ServerHandshake::SendServerVerify() {
    ZEL_TRACE_FUNCTION("SendServerVerify");
    const Result sent = sendProtected(encodeWire(Ssl2MessageType::ServerVerify, challenge));
    return sent.ok() ? sent : failure("Server--Send Server verify msg failed", sent);
}

Result ServerHandshake::SendRequestCertificate() {
    ZEL_TRACE_FUNCTION("SendRequestCertificate");
    // Being filled is also the mark by which `receiveClientAnswers` knows that an answer is owed.
    certificateChallenge_ = handle.context.factory().randomBytes(kRandomLength);
    return sendProtected(
        encodeWire(Ssl2MessageType::RequestCertificate, kMd5WithRsaAuthentication, certificateChallenge_));
}

/// CLIENT-FINISHED and the answer to a certificate request may come in either order.
Result ServerHandshake::receiveClientAnswers() {
    bool finished = false;
    bool certificateOwed = !certificateChallenge_.empty();
    // With a certificate owed, a CLIENT-FINISHED that comes first sets `finished` and the loop
    // reads once more; with none owed, it ends the loop.
    while (!finished || certificateOwed) {
        if (records.SSLV2_ReadMessage().failed()) return failure("Server--Error receiving Client finished", Error::Io);
        const ByteView message = records.message();
        if (message.empty()) return failure("Server--Client finished msg too short", Error::BadPeer);
        switch (Ssl2MessageType{message.front()}) {
            case Ssl2MessageType::ClientFinished:
                ZEL_TRY(checkClientFinished(message.subspan(kSsl2TypeLength)));
                finished = true;
                break;
            case Ssl2MessageType::ClientCertificate:
                ZEL_TRY(CheckClientCertificate(message.subspan(kSsl2TypeLength)));
                certificateOwed = false;
                break;
            case Ssl2MessageType::Error:
                // Getting past this line means that the client has no certificate and need not
                // have one, so the request counts as answered.
                ZEL_TRY(takeError(message));
                certificateOwed = false;
                break;
            // A message of another type changes neither condition, and the next one is read.
            default: break;
        }
    }
    return {};
}

// The id went out in the clear in the server's hello. Getting it back in a protected record shows
// that the client has made the same keys.
Result ServerHandshake::checkClientFinished(ByteView body) const {
    if (body.size() != connectionId.size())
        return failure("Server--Client finished has incorrect connectionIDLen", Error::BadPeer);
    if (!sameBytes(body, connectionId))
        return failure("Server--Clientfinished connectionIDLen != server cached value", Error::BadPeer);
    return {};
}

// The certificate must first pass validation; then the response must be a signature, made with
// that certificate's key, over this handshake's challenge and the server's own certificate. The
// challenge keeps a response from an earlier handshake from fitting this one.
Result ServerHandshake::CheckClientCertificate(ByteView body) {
    ZEL_TRACE_FUNCTION("CheckClientCertificate");
    const auto fields = body.empty() ? std::nullopt : splitFields<2>(body.subspan(sizeof kX509CertificateType));
    if (!fields) return failure("Server--client certificate msg len fault", Error::BadPeer);
    const auto [certificate, response] = *fields;
    if (cms_validateCert(handle, certificate).failed()) {
        static_cast<void>(sendError(Ssl2Error::BadCertificate));
        return Error::BadCert;
    }

    const PublicKeyPtr key = Certificate::parse(handle.context.factory(), certificate)->publicKey();
    if (!key->verify(kMd5WithRsa, certificateProof(certificateChallenge_, ownCertificate()), response))
        return Error::CoreBadCert;
    // Stored only after both checks, because `settleSession` takes a chain that is not empty as
    // proof that the client was authenticated.
    session.peerCertChain = toBytes(certificate);
    return {};
}

/// The one error that a handshake can survive says that the client has no certificate.
Result ServerHandshake::takeError(ByteView message) const {
    const Result error = resultOfErrorMessage(message);
    if (error != Error::CoreNoCertificate) return failure("Server--Client ABORTED handshake", error);
    return handle.clientAuthRequired ? Error::BadCert : Result();
}

Result ServerHandshake::SendServerFinished() {
    ZEL_TRACE_FUNCTION("SendServerFinished");
    const Result sent = sendProtected(encodeWire(Ssl2MessageType::ServerFinished, session.sessionID));
    return sent.ok() ? sent : failure("Server--Send server finished msg failed", sent);
}

// For faults in the two clear messages, the hello and the master key. The outcome of sending the
// error is dropped, since the handshake fails with `BadPeer` in either case.
Result ServerHandshake::refuseMalformed(const char* reason) {
    ZEL_TRACE_INFO(reason);
    static_cast<void>(sendError(Ssl2Error::BadMessage));
    return Error::BadPeer;
}

}  // namespace

// The object lasts for this one call, so a handshake that failed cannot be picked up where it
// stopped: another call draws a new connection id and starts from the hello.
Result V2ServerHandshake(SSLHandle& handle, Ssl2Records& records, ByteView clientHello) {
    ZEL_TRACE_FUNCTION("V2ServerHandshake");
    return ServerHandshake(handle, records).run(clientHello);
}

}  // namespace zel
