/*
 * Runs the client's half of an SSL 2.0 handshake as one fixed sequence, starting from the
 * SERVER-HELLO that the caller passes in. That hello decides the path: a hit copies the offered
 * session, while a miss checks the server's certificate, picks a cipher and sends a new master
 * key. Both paths then derive the keys, check that the server returns the challenge, and exchange
 * the finished messages. The steps hand their results on through the session, the cipher sizes and
 * the connection id in the base class, so their order matters.
 */
#include "certificates/peer_chain.h"
#include "common/trace.h"
#include "environment/context.h"
#include "ssl2/handshake.h"
#include "ssl2/handshake_base.h"

namespace zel {
namespace {

/// SERVER-HELLO without its variable fields.
constexpr size_t kFixedServerHello = 11;
/// The types of the message and of the authentication.
constexpr size_t kRequestCertificatePrefix = 2;

// One object serves one handshake. It keeps the challenge as a view and the offered session as a
// plain pointer, so both must outlive the call to run.
class ClientHandshake : Ssl2Handshake {
public:
    ClientHandshake(SSLHandle& connection, Ssl2Records& layer, ByteView sentChallenge, const ZelSSLSession* offered)
        : Ssl2Handshake(connection, layer), offered_(offered) {
        challenge = sentChallenge;
    }

    Result run(ByteView serverHello);

private:
    Result takeServerHello(ByteView message);
    Result takeServerCertificate(ByteView certificate);
    void GenerateMasterKey();
    Result SendClientMasterKey();
    Result receiveServerVerify();
    Result SendClientFinished();
    Result receiveServerFinished();
    Result SendClientCertificate(ByteView request);

    const ZelSSLSession* offered_;
    // Set by takeServerCertificate, so it stays null on a resumed session. SendClientMasterKey,
    // which needs it, runs for a new session only.
    PublicKeyPtr serverKey_;
};

// A resumed session skips the master key message, because both sides hold that secret already. For
// a new one the secret must exist before ProduceKeys hashes it, and the keys must be in place
// before receiveServerVerify, whose message arrives encrypted.
Result ClientHandshake::run(ByteView serverHello) {
    ZEL_TRY(takeServerHello(serverHello));
    if (session.isNew) {
        GenerateMasterKey();
        if (const Result sent = catchToResult([this] { return SendClientMasterKey(); }); sent.failed())
            return failure("Client--SendClientMasterKey error", sent);
    }
    if (const Result made = ProduceKeys(); made.failed()) return failure("Client--Could not produce keys", made);
    ZEL_TRY(receiveServerVerify());
    ZEL_TRY(SendClientFinished());
    ZEL_TRY(receiveServerFinished());
    complete();
    return {};
}

// The fixed part is 11 bytes: type, hit flag and certificate type take one each, the version two,
// and the three field lengths two each. A message of exactly 11 bytes would have three empty
// fields and is refused as well.
Result ClientHandshake::takeServerHello(ByteView message) {
    if (message.size() <= kFixedServerHello) return failure("Client--Unknown hp msg from server", Error::BadPeer);
    uint8_t sessionIdHit = 0, certificateType = 0;
    ProtocolVersion version;
    zelsslData in(message.subspan(kSsl2TypeLength));
    in.decode(sessionIdHit, certificateType, version);
    if (version != handle.agreed.version->wire) return failure("Client--Received mis-matched version", Error::BadPeer);
    const auto fields = splitFields<3>(in.remaining());
    if (!fields) return failure("Client--Unknown hp msg from server", Error::BadPeer);
    const auto [certificate, ciphers, id] = *fields;
    // Kept before the paths divide, since a resumed session also mixes this id into its keys. The
    // copy is needed because the next record read wipes the buffer.
    connectionId = toBytes(id);

    if (sessionIdHit) {
        if (!offered_) return failure("Client--Expected SID and none found", Error::BadPeer);
        resume(*offered_);
        return {};
    }
    // The server has forgotten that session, which would keep the new one out of the cache.
    if (offered_) handle.context.sidCache().Delete(*offered_);
    // Replaces the whole session, so it must come before the certificate and the cipher are stored
    // in it.
    beginNewSession();
    if (certificateType != kX509CertificateType) return failure("Client--Cert type is not X509", Error::Unsupported);
    if (ciphers.empty()) return failure("Client--Cipher spec length = 0", Error::BadPeer);
    ZEL_TRY(takeServerCertificate(certificate));
    return chooseCipher(ciphers);
}

Result ClientHandshake::takeServerCertificate(ByteView certificate) {
    // The result of sending the ERROR is dropped, so that the caller learns why the certificate
    // was refused and not that the send failed too.
    const auto refuse = [this](const char* reason, Result code) {
        static_cast<void>(sendError(Ssl2Error::BadCertificate));
        return failure(reason, code);
    };
    session.peerCertChain = toBytes(certificate);
    if (cms_validateCert(handle, certificate).failed()) return refuse("Client--cms_validateCert error", Error::BadCert);
    const Result parsed =
        catchToResult([&] { serverKey_ = Certificate::parse(handle.context.factory(), certificate)->publicKey(); });
    return parsed.ok() ? parsed : refuse("Client--cms_GetCertPublicKey error", parsed);
}

void ClientHandshake::GenerateMasterKey() {
    ZEL_TRACE_FUNCTION("GenerateMasterKey");
    session.masterSecret = handle.context.factory().randomSecret(cipherSpec.keySize);
    if (cipherSpec.ivSize != 0) session.keyArg = handle.context.factory().randomSecret(cipherSpec.ivSize);
}

// The part of the key that goes in the clear is empty unless the cipher is an export kind; only
// the rest is encrypted with the server's RSA key. The key argument carries the IV and is empty
// for a cipher without one.
Result ClientHandshake::SendClientMasterKey() {
    ZEL_TRACE_FUNCTION("SendClientMasterKey");
    const ByteView key = session.masterSecret;
    const Bytes encrypted = serverKey_->rsaEncrypt(key.subspan(cipherSpec.clearKeySize));
    return records.sendClear(encodeWire(Ssl2MessageType::ClientMasterKey, session.cipherSpec,
                                        joinFields(key.first(cipherSpec.clearKeySize), encrypted, session.keyArg)));
}

/// Only the holder of the server's key can return the challenge under the new keys.
Result ClientHandshake::receiveServerVerify() {
    if (records.SSLV2_ReadMessage().failed()) return failure("Client--Could not read Server Verify message", Error::Io);
    const ByteView message = records.message();
    // The length test comes first and also makes front() valid. It catches a clear ERROR too: with
    // a 16-byte challenge 17 bytes are expected, and an ERROR has 3.
    if (message.size() != kSsl2TypeLength + challenge.size())
        return failure("Client--Challenge data length: Server not equal Client", Error::BadPeer);
    if (Ssl2MessageType{message.front()} != Ssl2MessageType::ServerVerify)
        return failure("Client--Expected Server Verify msg", Error::BadPeer);
    if (!sameBytes(message.subspan(kSsl2TypeLength), challenge))
        return failure("Client--Challenge data does not match Client--Server", Error::BadPeer);
    return {};
}

Result ClientHandshake::SendClientFinished() {
    ZEL_TRACE_FUNCTION("SendClientFinished");
    const Result sent = sendProtected(encodeWire(Ssl2MessageType::ClientFinished, connectionId));
    return sent.ok() ? sent : failure("Client--Send Client Finished failed", sent);
}

// The server may ask for a certificate before it finishes, so this reads on until ServerFinished
// or ERROR. The message is a view into the record buffer, so the request must be answered before
// the next read. The session id arrives only here, which is why the session cannot be cached
// earlier.
Result ClientHandshake::receiveServerFinished() {
    for (;;) {
        if (records.SSLV2_ReadMessage().failed()) return failure("Client--Read Server finished msg failed", Error::Io);
        const ByteView message = records.message();
        if (message.empty()) return Error::BadPeer;
        switch (Ssl2MessageType{message.front()}) {
            case Ssl2MessageType::ServerFinished:
                if (message.size() > kSsl2TypeLength + kMaxSessionIdLength) return Error::BadPeer;
                session.sessionID = toBytes(message.subspan(kSsl2TypeLength));
                return {};
            case Ssl2MessageType::RequestCertificate: ZEL_TRY(SendClientCertificate(message)); break;
            case Ssl2MessageType::Error:
                return failure("Client--Expected Server finished msg and got something else",
                               resultOfErrorMessage(message));
            default: break;
        }
    }
}

Result ClientHandshake::SendClientCertificate(ByteView request) {
    ZEL_TRACE_FUNCTION("SendClientCertificate");
    if (request.size() < kRequestCertificatePrefix) return Error::BadPeer;
    // Having no certificate does not end the handshake here: once the ERROR is sent,
    // receiveServerFinished goes on reading and leaves the decision to the server.
    if (ownCertificate().empty()) return sendError(Ssl2Error::NoCertificate);

    // The proof covers the key material, so ProduceKeys must have run. It also covers the server's
    // certificate, which ties the signature to this server.
    const SecretBytes proof = certificateProof(request.subspan(kRequestCertificatePrefix), session.peerCertChain);
    const Bytes response = handle.keyRecord->GetPrivateKey().sign(kMd5WithRsa, proof);
    return sendProtected(
        encodeWire(Ssl2MessageType::ClientCertificate, kX509CertificateType, joinFields(ownCertificate(), response)));
}

}  // namespace

std::unique_ptr<ZelSSLSession> findCachedV2Session(SSLHandle& handle) {
    std::unique_ptr<ZelSSLSession> session = findV2Session(handle);
    if (session) ZEL_TRACE_INFO("Session found in cache");
    return session;
}

// The handshake object lives for this call only. What must last is left in the session, the handle
// and the records.
Result V2ClientHandshake(SSLHandle& handle, Ssl2Records& records, ByteView serverHello, ByteView challenge,
                         const ZelSSLSession* offered) {
    ZEL_TRACE_FUNCTION("V2ClientHandshake");
    return ClientHandshake(handle, records, challenge, offered).run(serverHello);
}

}  // namespace zel
