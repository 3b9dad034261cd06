/*
 * Supplies the checks and state changes that the hello code shares: choosing the highest enabled
 * version, judging the connection's own key, and recording the suite under negotiation.
 * setPendingSuite stores the decoded suite in the handshake, and makeHelloHash later reads the
 * hash algorithm from there, so the suite must be set first. Both dereference the agreed version,
 * which must be known by then.
 */
#include "tls12/hello/hello_support.h"

#include "environment/context.h"
#include "platform/crypto/digest.h"
#include "platform/validation/validator.h"
#include "wire/dtls/hello.h"

namespace zel {

ProtocolVersion getHighestVersion(ProtocolMask mask, bool datagram) {
    // `mask` is a copy, so the caller's protocols stay as they are. With TLS 1.3 and TLS 1.2
    // enabled, the result is TLS 1.2.
    mask.clear(Protocol::Tls13, Protocol::Ssl2);
    // The first match wins, so kVersions must list higher versions before lower ones.
    for (const VersionTraits& version : kVersions)
        if (version.datagram == datagram && mask.has(version.protocol)) return version.wire;
    return traitsOf(Protocol::Ssl3).wire;
}

ServerKeyKind getLocalKeyKind(const SSLHandle& handle) {
    if (!handle.keyRecord || handle.keyRecord->chain().empty()) return ServerKeyKind::Any;
    switch (handle.keyRecord->certificate()->keyType()) {
        case KeyType::Rsa:
        case KeyType::RsaPss: return ServerKeyKind::Rsa;
        case KeyType::Dsa: return ServerKeyKind::Dsa;
        case KeyType::Ec: return ServerKeyKind::Ec;
        default: return ServerKeyKind::Any;
    }
}

Result checkSuiteBKey(SSLHandle& handle) {
    const ZELSSLEnvHandle& environment = handle.environment();
    if (!environment.d_suiteB128Mode && !environment.d_suiteB192Mode) return {};

    // Passing this test also proves that there is a key record, which the curve check below
    // dereferences.
    if (getLocalKeyKind(handle) != ServerKeyKind::Ec) {
        ZEL_TRACE_ERROR("Suite b and not an EC Cert");
        handle.socket.d_lastValidationError = ZELVAL_ERROR_INCORRECT_SIGALG;
        return Error::BadCertificate;
    }
    const std::string curve = handle.keyRecord->certificate()->namedCurve();
    // P-384 passes in either mode, P-256 only when the 128-bit mode is on, even if the 192-bit
    // mode is on too.
    if (curve == oid::kSecp384r1 || (curve == oid::kSecp256r1 && environment.d_suiteB128Mode)) return {};
    ZEL_TRACE_ERROR("Suite b incorrect curve");
    handle.socket.d_lastValidationError = ZELVAL_ERROR_INCORRECT_CURVE;
    return Error::BadCertificate;
}

void rememberLocalCertificate(SSLHandle& handle) {
    if (handle.keyRecord) handle.session->localCertDigest = toBytes(handle.keyRecord->certificateDigest());
}

Result setPendingSuite(SSLHandle& handle, SuiteId suite) {
    const std::optional<SSLCipherSpec> spec = DecodeCipherSuite(suite, *handle.agreed.version);
    // An unknown suite returns before anything is stored.
    if (!spec) return Error::CoreNoCiphers;
    handle.handshake->agreed.pendingCipherSpec = *spec;
    handle.agreed.negotiatedCipher = suite;
    return {};
}

bool makeHelloHash(SSLHandle& handle) {
    HandshakeState& handshake = *handle.handshake;
    if (handle.handshake->agreed.pendingCipherSpec.helloHashAlgorithm != PrfHash::Sha256) return false;
    const ByteView recorded = handshake.transcript.bytes();
    // Datagram handshake headers carry sequence and fragment fields, so the messages are first
    // converted to the stream form before they are hashed.
    const Bytes hellos =
        handle.agreed.version->datagram ? zelsslProtocolDissector::toSSLV3Handshake(recorded) : toBytes(recorded);
    handshake.client_server_hello_hash = toBytes(digestData(handle.context.factory(), HashAlgorithm::Sha256, hellos));
    return true;
}

void resetValidationRecord(SSLHandle& handle) {
    if (handle.socket.d_valManagerPtr) handle.socket.d_valManagerPtr->record() = {};
}

std::string dumpMessage(HandshakeType type, ByteView body) {
    return hexdump("HEX", encodeHandshake(body, type));
}

}  // namespace zel
