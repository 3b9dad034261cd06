// CertificateVerify: the client's proof that it holds the key of its certificate.

#include "common/trace.h"
#include "environment/context.h"
#include "tls12/engine/protocol.h"
#include "tls12/key_exchange/signatures.h"
#include "tls12/keys/key_derivation.h"

namespace zel {
namespace {

// Both the signing and the checking side end here. It never returns, so a caller that tests for a
// missing pair may use the pair straight afterwards.
[[noreturn]] void failForLackOfAlgorithm(SSLHandle& handle) {
    handle.protocol().fail(Alert::HandshakeFailure, Result::fromCode(ZEL_ERROR_CERTIFICATE_INVALIDSIGALG),
                           "No matching alg for certificate verify");
}

// What is signed before TLS 1.2. From TLS 1.0 on it is MD5 followed by SHA-1 over the messages, 16
// + 20 = 36 bytes. SSL 3.0 also mixes in the master secret, so the session must already hold it:
// ClientKeyExchange has to be finished first, on both sides.
DigestValue legacyDigest(const SSLHandle& handle, ByteView messages) {
    const ZELKRYCompositeAlgorithmFactory& factory = handle.context.factory();
    if (handle.protocol().traits().atLeast(Protocol::Tls10)) {
        return digestData(factory, HashAlgorithm::Md5Sha1, messages);
    }
    return ssl3HandshakeHashes(factory, handle.session->masterSecret, messages, "");
}

/// DTLS has no client authentication by DSA.
SigAlgPair::Signature clientSignatureOf(const SSLHandle& handle, KeyType key) {
    // Anonymous takes the place of Dsa, so both callers go on to look for a pair with that value
    // and not for a DSA one.
    return key == KeyType::Dsa && handle.agreed.version->datagram ? SigAlgPair::Anonymous : signatureOfKey(key);
}

// The TLS 1.2 form. The pair comes from the list the server sent, narrowed by the type and the
// size of the client's own key, and it travels inside the returned structure so that the server
// knows how to verify.
TLSV12DigitallySignedStruct signMessages(SSLHandle& handle, ByteView messages) {
    const ZELKeyRecord& key = *handle.keyRecord;
    const auto pair = choosePair(handle.handshake->peerSigAlgs, clientSignatureOf(handle, key.certificate()->keyType()),
                                 key.keySize());
    if (!pair) failForLackOfAlgorithm(handle);
    // This test follows the choice, so ECDSA with MD5 ends a DTLS handshake at once; no second
    // pair is tried.
    if (handle.agreed.version->datagram && pair->signature == SigAlgPair::Ecdsa && pair->hash == SigAlgPair::Md5)
        handle.protocol().fail(Alert::HandshakeFailure, Error::BadCertificate,
                               "No matching alg for certificate verify");
    TLSV12DigitallySignedStruct signature = signData(handle, messages, *pair);
    ZEL_TRACE_INFO("TLSV12Protocol::SendCertificateVerify hash_len: ",
                   digestLength({signature.algorithm.hash, signature.algorithm.signature}), '\n');
    return signature;
}

/// Shows the signature and the whole block that the peer's public key makes of it, padding and all. Neither is secret.
void traceLegacyProof(const SSLHandle& handle, ByteView signature) {
    const PublicKey* key = handle.handshake->peerPublicKey.get();
    // Without a peer key there is nothing to open the signature with, and tracing must not
    // dereference null.
    if (!key) return;
    const bool datagram = handle.agreed.version->datagram;
    const bool tls = handle.protocol().traits().atLeast(Protocol::Tls10);
    const std::string_view signatureHeading = datagram ? "Signed Hash Data: "
                                              : tls    ? "Encrypted Data: "
                                                       : "Signed Hash: ";
    const std::string_view blockHeading = datagram ? "Hash Data: " : tls ? "Decrypted Data: " : "Hash: ";
    // A block that cannot be made drops the record, never the handshake.
    ZEL_TRACE(kTraceMessages, signatureHeading, '\n', hexdump("HEX", signature), '\n', blockHeading, '\n',
              hexdump("HEX", key->rsaPublicRaw(signature)));
}

// The form before TLS 1.2, which names no algorithm: the public key turns the signature back into
// a digest, and that is compared with one computed here from the same messages.
Result checkLegacyProof(SSLHandle& handle, ByteView body, ByteView messages) {
    const bool datagram = handle.agreed.version->datagram;
    const auto signature =
        datagram ? zelsslData(body).readVector(sizeof(uint16_t)) : wholeVector(body, sizeof(uint16_t));
    if (!signature) {
        ZEL_TRACE_ERROR("Badly formated handshake message");
        return Error::BadMessage;
    }
    Bytes recovered;
    // An exception from the key operation becomes a Result here, so that the DTLS trace below
    // still runs after a failure.
    const Result opened = catchToResult([&] { recovered = recoverLegacyDigest(handle, *signature); });
    // DTLS shows the signature whether or not it opened.
    if (datagram) traceLegacyProof(handle, *signature);
    // Only a Crypto error is renamed to CoreBadPeer; any other failure reaches the caller with its
    // own code.
    if (opened.failed()) return opened == Error::Crypto ? Error::CoreBadPeer : opened;
    if (!datagram) traceLegacyProof(handle, *signature);

    // The three kinds of mismatch differ only in what is traced. Each leaves the switch by break
    // and gets the same alert and the same BadCert.
    switch (compareLegacyDigests(recovered, legacyDigest(handle, messages))) {
        case LegacyDigestMatch::Equal: return {};
        case LegacyDigestMatch::WrongLength:
            ZEL_TRACE(handle.protocol().traits().atLeast(Protocol::Tls10) ? kTraceInfo : kTraceError,
                      "Public decrypt length did not end up as SHA and MD5");
            break;
        case LegacyDigestMatch::WrongMd5: ZEL_TRACE_INFO("Public decrypt msg md5 hash did not match"); break;
        case LegacyDigestMatch::WrongSha1: ZEL_TRACE_INFO("Public decrypt msg Sha did not match sha hash"); break;
    }
    return handle.protocol().refuse(Alert::HandshakeFailure, Error::BadCert);
}

// The TLS 1.2 counterpart of checkLegacyProof. It decodes the message, makes sure that the
// environment accepts the kind of signature the peer's key makes, and verifies last.
Result checkProof(SSLHandle& handle, ByteView body, ByteView messages) {
    const auto signature = handle.agreed.version->datagram ? decodeWire<TLSV12DigitallySignedStruct>(body)
                                                           : tryDecodeWire<TLSV12DigitallySignedStruct>(body);
    if (!signature) {
        ZEL_TRACE_ERROR("message has wrong length.");
        return handle.protocol().refuse(Alert::HandshakeFailure, Error::BadPeer);
    }
    const PublicKeyPtr& key = handle.handshake->peerPublicKey;
    // A missing key counts as type Other, so the lookup below can run without touching a null
    // pointer.
    const uint8_t signatureOfPeer = clientSignatureOf(handle, key ? key->type() : KeyType::Other);
    // The comparison is by signature alone, whatever the hash: one accepted pair with the
    // signature of the peer's key is enough to go on.
    if (std::ranges::count(acceptedPairs(handle.environment()), signatureOfPeer, &SigAlgPair::signature) == 0) {
        failForLackOfAlgorithm(handle);
    }
    if (verifySignedData(handle, messages, *signature)) return {};
    ZEL_TRACE_ERROR(" hash did not match");
    return handle.protocol().refuse(Alert::HandshakeFailure, Error::BadPeer);
}

}  // namespace

Result SSLV3Protocol::SendCertificateVerify() {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::SendCertificateVerify");
    // Taken before the message is sent, so the proof covers the handshake up to this point and not
    // itself. The server gets the same bytes by leaving out the last message.
    const ByteView messages = handshake().transcript.bytes();
    if (traits().atLeast(Protocol::Tls12)) {
        return SendHandshake(HandshakeType::CertificateVerify, encodeWire(signMessages(handle, messages)));
    }
    // Before TLS 1.2 the message is the bare signature, with no field for an algorithm, so both
    // sides must derive the digest from the protocol version.
    const zelsslProtocolDissector::SSLV3CertificateVerify proof{
        signLegacyDigest(*handle.keyRecord, legacyDigest(handle, messages))};
    return SendHandshake(HandshakeType::CertificateVerify, encodeWire(proof));
}

Result SSLV3Protocol::RcvCertificateVerify(ByteView body) {
    // The transcript already contains the CertificateVerify being read. The client could not have
    // signed that, so it is left out; with it, no proof would ever match.
    const ByteView messages = handshake().transcript.beforeLast();
    return traits().atLeast(Protocol::Tls12) ? checkProof(handle, body, messages)
                                             : checkLegacyProof(handle, body, messages);
}

}  // namespace zel
