/*
 * Holds the steps that both sides of an SSL 2.0 handshake share: finding a cached session,
 * settling the cipher, deriving the keys and finishing. A session is either begun afresh and given
 * a cipher by chooseCipher, or copied by resume; both ways end in useCipher, which sets the sizes
 * that ProduceKeys relies on. The key material stays in the object afterwards, because
 * certificateProof signs it.
 */
#include "ssl2/handshake_base.h"

#include "common/exception.h"
#include "common/trace.h"
#include "environment/context.h"

namespace zel {
namespace {

constexpr size_t kExportKeySize = 16;

ZelSSLSession newV2Session(const SSLHandle& handle) {
    ZelSSLSession session = handle.session->fresh();
    session.setVersion(traitsOf(Protocol::Ssl2).wire);
    return session;
}

/// An application's cache may answer with a session of any version.
bool isV2Session(const ZelSSLSession& session) {
    // The sizes are checked as well as the version, since resume takes the secret and the IV over
    // as they are and ProduceKeys passes them on to the cipher.
    const std::optional<Ssl2CipherSpec> spec = SelectV2CipherSpec(session.cipher());
    return session.majorVersion == kSsl2Generation && spec && session.masterSecret.size() == spec->keySize &&
           session.keyArg.size() == spec->ivSize;
}

}  // namespace

// An export kind with 5 secret bytes gives a keySize of 16 and a clearKeySize of 16 - 5 = 11. For
// other kinds the two sizes are equal and clearKeySize is 0.
std::optional<Ssl2CipherSpec> SelectV2CipherSpec(SuiteId kind) {
    ZEL_TRACE_FUNCTION("SelectV2CipherSpec");
    const SuiteInfo* suite = findSuite(kind);
    if (!suite || !suite->isV2CipherKind()) return std::nullopt;
    const BulkCipher& cipher = suite->cipher;
    const size_t keySize = cipher.exportKind == ExportKind::Export40 ? kExportKeySize : cipher.keySize;
    return Ssl2CipherSpec{cipher.algorithm, keySize, keySize - cipher.keySize, cipher.ivSize};
}

std::unique_ptr<ZelSSLSession> findV2Session(SSLHandle& handle, ByteView id) {
    auto session = std::make_unique<ZelSSLSession>(newV2Session(handle));
    session->sessionID = toBytes(id);
    if (!handle.context.sidCache().Find(*session) || !isV2Session(*session)) return nullptr;
    session->isNew = false;
    return session;
}

void Ssl2Handshake::beginNewSession() {
    session = newV2Session(handle);
}

void Ssl2Handshake::resume(const ZelSSLSession& cached) {
    session = cached;
    handle.handshake->agreed.abbreviated = true;
    useCipher(session.cipher());
}

// A list that is not a whole number of entries is treated like one without a common cipher. The
// session must have been begun before, as the choice is written into it.
Result Ssl2Handshake::chooseCipher(ByteView cipherSpecs) {
    const SuiteId kind = cipherSpecs.size() % kV2CipherSpecLength == 0
                             ? handle.settings().d_cipherSuite.search_V2Suite(Protocol::Ssl2, cipherSpecs)
                             : kNoSuite;
    if (kind == kNoSuite) {
        static_cast<void>(sendError(Ssl2Error::NoCipher));
        return Error::NoCiphers;
    }
    session.setCipher(kind);
    useCipher(kind);
    return {};
}

void Ssl2Handshake::useCipher(SuiteId kind) {
    const std::optional<Ssl2CipherSpec> spec = SelectV2CipherSpec(kind);
    if (!spec) throw ZELSSLException(Error::Internal, "not an SSL 2.0 cipher");
    cipherSpec = *spec;
    handle.agreed.negotiatedCipher = kind;
}

Result Ssl2Handshake::ProduceKeys() {
    ZEL_TRACE_FUNCTION("ProduceKeys");
    return catchToResult([this] {
        const ZELKRYCompositeAlgorithmFactory& factory = handle.context.factory();
        Digest md5(factory, HashAlgorithm::Md5);
        // Each round adds 16 bytes of MD5, with the digit '0', '1' and so on as the only
        // difference. A 16-byte key needs 32 bytes and so two rounds, a 24-byte key three. The
        // loop appends, so the material must be empty at the start.
        for (uint8_t digit = '0'; keyMaterial_.size() < 2 * cipherSpec.keySize; ++digit)
            append(keyMaterial_, md5.compute({session.masterSecret, ByteView(&digit, 1), challenge, connectionId}));

        ByteView readKey = ByteView(keyMaterial_).first(cipherSpec.keySize);
        ByteView writeKey = ByteView(keyMaterial_).last(cipherSpec.keySize);
        // The material is laid out from the client's view, so the server reads with the key that
        // the client writes with.
        if (handle.isServer) std::swap(readKey, writeKey);
        records.setKeys(factory, cipherSpec.algorithm, readKey, writeKey, session.keyArg);
    });
}

SecretBytes Ssl2Handshake::certificateProof(ByteView certificateChallenge, ByteView serverCertificate) const {
    SecretBytes proof = keyMaterial_;
    appendWire(proof, certificateChallenge, serverCertificate);
    return proof;
}

void Ssl2Handshake::complete() {
    // Drops the last handshake message; otherwise SSLV2_Read would hand its bytes to the
    // application as data.
    records.endRecord();
    handle.context.sidCache().Insert(session);
    handle.ssl_State = ConnectionState::Connect;
    handle.completeHandshake();
}

ByteView Ssl2Handshake::ownCertificate() const {
    return handle.keyRecord && !handle.keyRecord->chain().empty() ? handle.keyRecord->certificate()->der() : ByteView();
}

// A retry becomes Io like other failures, because the handshake cannot be resumed halfway.
Result Ssl2Handshake::sendProtected(ByteView message) {
    return records.SSLV2_Write(message).result.ok() ? Result() : Error::Io;
}

Result Ssl2Handshake::sendError(Ssl2Error code) {
    ZEL_TRACE_FUNCTION("SendError");
    return records.sendClear(encodeWire(Ssl2MessageType::Error, code));
}

Result Ssl2Handshake::failure(const char* reason, Result code) {
    ZEL_TRACE_INFO(reason);
    return code;
}

}  // namespace zel
