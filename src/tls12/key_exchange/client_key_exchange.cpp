// ClientKeyExchange: every kind of key exchange ends here, in a premaster secret and then the master secret.

#include "common/trace.h"
#include "environment/context.h"
#include "tls12/engine/protocol.h"
#include "tls12/key_exchange/key_agreement.h"
#include "tls12/key_exchange/pre_shared_key.h"
#include "tls12/key_exchange/rsa_premaster.h"
#include "tls12/keys/handshake_keys.h"
#include "wire/tls12/handshake.h"

namespace zel {
namespace {

using Point = zelsslDissector_Vector<1, ByteView>;
using Number = zelsslDissector_Vector<2, ByteView>;

/// SSL 3.0 sends the ciphertext without a length.
bool ciphertextHasLength(const SSLHandle& handle) {
    return handle.protocol().traits().atLeast(Protocol::Tls10);
}

/// A peer's value that is not one of the group is refused (RFC 8422 section 5.11, RFC 7919 section 5.1).
SecretBytes agreeWithPeer(SSLHandle& handle, const EphemeralKey& ownKey, ByteView peerValue) {
    try {
        return agreeOnSecret(handle.handshake->agreed.pendingCipherSpec.keyExchange, ownKey, peerValue);
    } catch (const ZELException& exception) {
        // Only a bad value is the peer's doing and earns the IllegalParameter alert. Other
        // exceptions pass through to catchToResult in the calling operation.
        if (!exception.is(PlatformError::BadPeerValue)) throw;
        handle.protocol().fail(Alert::IllegalParameter, Error::BadMessage, exception.what());
    }
}

// The client's side

Result writeRsa(SSLHandle& handle, Bytes& body, SecretBytes& premaster) {
    const HandshakeState& handshake = *handle.handshake;
    // The key comes from the server's certificate, or from readTemporaryRsaKey if the server sent
    // a temporary one. The exception becomes a Result in SendClientKeyExchange.
    if (!handshake.peerPublicKey) throw ZELSSLException(Error::Internal, "peer_CMSPublicKey");
    // The version inside is the one the ClientHello offered, not the negotiated one. A client that
    // offered 3.3 and settled on 3.1 still writes 03 03, which lets the server notice a forced
    // downgrade.
    premaster = makeRsaPremaster(handle.context.factory(), handshake.clientHelloVersion);
    body = handshake.peerPublicKey->rsaEncrypt(premaster);
    // With a 2048-bit key the ciphertext has 256 bytes, so the body becomes 01 00 and those bytes,
    // 258 in all. findCiphertext makes the same version test, and the two must agree.
    if (ciphertextHasLength(handle)) body = encodeWire(Number(body));
    return {};
}

// Serves ECDHE, DHE and plain PSK. The label, if the suite carries one, has to come before the
// public value, because readKeyAgreement reads them in that order. For plain PSK neither branch
// runs, and the premaster secret reaches addPreSharedKey empty.
Result writeKeyAgreement(SSLHandle& handle, Bytes& body, SecretBytes& premaster) {
    const HandshakeState& handshake = *handle.handshake;
    const ZELKRYCompositeAlgorithmFactory& factory = handle.context.factory();
    const KeyExchange kind = handle.handshake->agreed.pendingCipherSpec.keyExchange;

    if (carriesPskLabel(kind)) writePskLabel(handle, body);
    if (usesEcdhe(kind)) {
        // The client's key lives only in this block: once the secret is agreed and the public
        // value written, nothing needs it again.
        const auto key = generateEcdhKey(factory, handshake.namedGroup);
        premaster = agreeWithPeer(handle, *key, handshake.serverPublicValue);
        // A point has a one-byte length and a DH number a two-byte one. An uncompressed P-256
        // point of 65 bytes starts with 41, a 2048-bit DH value of 256 bytes with 01 00.
        appendWire(body, Point(key->publicValue()));
    } else if (usesDhe(kind)) {
        const auto key = generateDhKey(factory, handshake.serverDhGroup);
        premaster = agreeWithPeer(handle, *key, handshake.serverPublicValue);
        appendWire(body, Number(key->publicValue()));
    }
    return handle.handshake->agreed.pendingCipherSpec.usesPreSharedKeyOnly() ? addPreSharedKey(handle, premaster)
                                                                             : Result();
}

/// DHE and PSK have an operation of their own.
Result writeDheOrPsk(SSLHandle& handle, Bytes& body, SecretBytes& premaster) {
    ZEL_TRACE_FUNCTION("TLSV12Protocol::SendClientKeyExchangeDHEPSK");
    return writeKeyAgreement(handle, body, premaster);
}

// The server's side

/// Old clients put the negotiated version into the premaster secret, where the offered one belongs.
PremasterVersionRule premasterVersionRule(const SSLHandle& handle) {
    const ProtocolVersion offered = handle.handshake->clientHelloVersion;
    const ProtocolVersion tls11 = traitsOf(Protocol::Tls11).wire;
    // With the setting on, a client that offered 3.2 or 3.3 must repeat exactly that version,
    // while one that offered 3.1 is still held only to SSL 3.0 or later.
    const bool strict =
        handle.environment().d_strictClientVersionCheck && offered.major >= tls11.major && offered.minor >= tls11.minor;
    // DTLS gets the exact rule whatever the setting says.
    return strict || handle.protocol().traits().datagram ? PremasterVersionRule::AsInClientHello
                                                         : PremasterVersionRule::Ssl3OrLater;
}

// On success `ciphertext` is a view into `body`, so the body must outlive it. SSL 3.0 takes the
// body whole and refuses only an empty one.
Result findCiphertext(const SSLHandle& handle, ByteView body, ByteView& ciphertext) {
    if (!ciphertextHasLength(handle)) {
        ciphertext = body;
        if (!body.empty()) return {};
        ZEL_TRACE_ERROR("ClientKeyExchange message too short");
        return Error::BadMessage;
    }
    if (body.size() < sizeof(uint16_t)) {
        ZEL_TRACE_ERROR("RcvClientKeyExchange msg too short");
        return Error::BadPeer;
    }
    // The length must account for the whole body: 01 00 has to be followed by exactly 256 bytes.
    const auto value = wholeVector(body, sizeof(uint16_t));
    if (!value) {
        ZEL_TRACE_ERROR("ClientKeyExchange message size mismatch");
        return Error::BadMessage;
    }
    ciphertext = *value;
    return {};
}

Result readRsa(SSLHandle& handle, ByteView body, SecretBytes& premaster) {
    const HandshakeState& handshake = *handle.handshake;
    ByteView ciphertext;
    // Faults in the framing are visible to anyone, so they may be reported here. Faults found by
    // decrypting may not, and decryptRsaPremaster covers them with a random secret.
    ZEL_TRY(findCiphertext(handle, body, ciphertext));
    // If ServerKeyExchange sent a temporary key, the client encrypted with that one, so it goes
    // before the certificate's key.
    const PrivateKey& key =
        handshake.tempRSAKeyPair ? *handshake.tempRSAKeyPair->privateKey : handle.keyRecord->GetPrivateKey();
    premaster = decryptRsaPremaster(handle.context.factory(), key, ciphertext, handshake.clientHelloVersion,
                                    premasterVersionRule(handle));
    return {};
}

/// TLS 1.2 hands the RSA key exchange to the operation of the earlier versions, which traces under its own name.
Result readRsaInTls12(SSLHandle& handle, ByteView body, SecretBytes& premaster) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::RcvClientKeyExchange");
    return readRsa(handle, body, premaster);
}

// Mirrors writeKeyAgreement: the same fields in the same order, and the same step at the end that
// mixes in the pre-shared key.
Result readKeyAgreement(SSLHandle& handle, ByteView body, SecretBytes& premaster) {
    const HandshakeState& handshake = *handle.handshake;
    const KeyExchange kind = handle.handshake->agreed.pendingCipherSpec.keyExchange;
    zelsslData in(body);

    if (carriesPskLabel(kind)) readPskLabel(handle, in);
    if (usesEcdhe(kind)) {
        ZEL_TRACE(kTraceMessages, "RcvClientKeyExchange: \n",
                  hexdump("HEX", encodeHandshake(body, HandshakeType::ClientKeyExchange)));
        const auto point = in.tryRead<Point>();
        if (!point) return Error::BadMessage;
        // The server's key was put there by writeEcdhe when ServerKeyExchange was sent, so that
        // message must come first. For DHE, writeDheOrPsk does the same.
        premaster = agreeWithPeer(handle, *handshake.ephemeralKey, *point);
    } else if (usesDhe(kind)) {
        premaster = agreeWithPeer(handle, *handshake.ephemeralKey, in.read<Number>());
    }
    return handle.handshake->agreed.pendingCipherSpec.usesPreSharedKeyOnly() ? addPreSharedKey(handle, premaster)
                                                                             : Result();
}

Result readDheOrPsk(SSLHandle& handle, ByteView body, SecretBytes& premaster) {
    ZEL_TRACE_FUNCTION("TLSV12Protocol::RcvClientKeyExchangeDHEPSK");
    return readKeyAgreement(handle, body, premaster);
}

}  // namespace

Result SSLV3Protocol::SendClientKeyExchange() {
    ZEL_TRACE_FUNCTION(traits().atLeast(Protocol::Tls12) ? "TLSV12Protocol::SendClientKeyExchange"
                                                         : "SSLV3Protocol::SendClientKeyExchange");
    const KeyExchange kind = handle.handshake->agreed.pendingCipherSpec.keyExchange;
    // ECDHE_PSK counts as ECDHE here. DHE with a signature, DHE_PSK and plain PSK go to
    // writeDheOrPsk.
    const auto write = usesRsaTransport(kind) ? writeRsa : usesEcdhe(kind) ? writeKeyAgreement : writeDheOrPsk;
    Bytes body;
    SecretBytes premaster;
    // The writers report trouble both by Result and by exception. catchToResult turns the two into
    // one, and a failure returns before anything is sent.
    ZEL_TRY(catchToResult([&] { return write(handle, body, premaster); }));

    if (usesEcdhe(kind)) {
        ZEL_TRACE(kTraceMessages, "SendClientKeyExchange: \n",
                  hexdump("HEX", encodeHandshake(body, HandshakeType::ClientKeyExchange)));
    }
    // A message that could not be sent leaves no master secret behind.
    ZEL_TRY(SendHandshake(HandshakeType::ClientKeyExchange, body));
    MakeMasterSecret(handle, premaster);
    return {};
}

Result SSLV3Protocol::RcvClientKeyExchange(ByteView body) {
    const bool tls12 = traits().atLeast(Protocol::Tls12);
    const KeyExchange kind = handle.handshake->agreed.pendingCipherSpec.keyExchange;
    const auto readRsaHere = tls12 ? readRsaInTls12 : readRsa;
    const auto read = usesRsaTransport(kind) ? readRsaHere : usesEcdhe(kind) ? readKeyAgreement : readDheOrPsk;
    SecretBytes premaster;
    ZEL_TRY(catchToResult([&] { return read(handle, body, premaster); }));
    // This must be done before the client's CertificateVerify is read, since SSL 3.0 hashes the
    // master secret into that proof.
    MakeMasterSecret(handle, premaster);
    return {};
}

}  // namespace zel
