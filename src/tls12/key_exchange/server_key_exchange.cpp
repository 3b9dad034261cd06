// ServerKeyExchange: the temporary RSA key of the export suites, and the ECDHE, DHE and PSK forms of TLS 1.2.

#include "common/trace.h"
#include "environment/context.h"
#include "platform/crypto/digest.h"
#include "tls12/engine/protocol.h"
#include "tls12/key_exchange/key_agreement.h"
#include "tls12/key_exchange/named_groups.h"
#include "tls12/key_exchange/pre_shared_key.h"
#include "tls12/key_exchange/signatures.h"
#include "wire/tls12/handshake.h"
#include "wire/tls12/key_exchange.h"

namespace zel {
namespace {

using namespace zelsslProtocolDissector;

constexpr unsigned kExportKeyBits = 512;

/// What the signature covers: the hellos, and the parameters.
Bytes signedData(const SSLHandle& handle, ByteView parameters) {
    const HandshakeState& handshake = *handle.handshake;
    // Server and client both build the signed bytes here, so a change of order or content breaks
    // every signature between them. The hellos are in it to tie the parameters to this one
    // handshake; otherwise an old signed message could be replayed.
    if (handle.handshake->agreed.ltsNegotiated) return encodeWire(handshake.client_server_hello_hash, parameters);
    return encodeWire(handshake.clientRandom, handshake.serverRandom, parameters);
}

/// The long-term-support profile signs a digest of the hellos in place of the randoms.
void traceHelloHash(const SSLHandle& handle, std::string_view heading) {
    if (handle.handshake->agreed.ltsNegotiated)
        ZEL_TRACE(kTraceMessages, heading, hexdump("HEX", handle.handshake->client_server_hello_hash));
}

// MD5 and SHA-1 side by side, 36 bytes, used for the temporary RSA key both when it is signed and
// when it is checked.
DigestValue legacyDigest(const SSLHandle& handle, ByteView parameters) {
    return digestData(handle.context.factory(), HashAlgorithm::Md5Sha1, signedData(handle, parameters));
}

// The suite decides, not the certificate. Whatever is neither ECDHE_ECDSA nor DHE_DSS counts as
// RSA.
SigAlgPair::Signature signatureOfSuite(KeyExchange kind) {
    if (kind == KeyExchange::EcdheEcdsa) return SigAlgPair::Ecdsa;
    return kind == KeyExchange::DheDss ? SigAlgPair::Dsa : SigAlgPair::Rsa;
}

// The server's side

/// The modes that take SHA-1 out of every signature.
bool forbidsSha1Signatures(const ZELSSLEnvHandle& environment) {
    return environment.inFipsMode() || environment.inSslFipsMode() || environment.inProviderFipsMode() ||
           environment.d_nistSp800131aMode || environment.d_suiteBMode || environment.d_suiteB128Mode ||
           environment.d_suiteB192Mode;
}

/// Whether the server's own list, if it has one, lets it sign with this pair.
bool configuredFor(const ZELSSLEnvHandle& environment, SigAlgPair pair) {
    const SignatureAlgorithmPairs configured = environment.d_sigAlgList.getSigAlgListValues();
    // An empty list means no restriction, not that nothing is allowed.
    return configured.empty() || std::ranges::find(configured, pair) != configured.end();
}

/// What the client can verify. One that sent no list takes SHA-1 with the key's own algorithm, and only that
/// (RFC 5246, section 7.4.1.4.1), unless the server's settings rule it out. The long-term-support profile passes the
/// list over, and holds the handshake to SHA-256, the hash of all its suites.
SignatureAlgorithmPairs candidatePairs(const SSLHandle& handle, SigAlgPair::Signature signature) {
    const HandshakeState& handshake = *handle.handshake;
    // The client's list is handed on as it came. The server's own settings are consulted below
    // only for the SHA-1 pair that is assumed in place of a list.
    if (!handshake.peerSigAlgs.empty()) return handshake.peerSigAlgs;
    const ZELSSLEnvHandle& environment = handle.environment();
    SignatureAlgorithmPairs implied;
    if (handle.handshake->agreed.ltsNegotiated) {
        implied.push_back({SigAlgPair::Sha256, signature});
    } else if (const SigAlgPair sha1{SigAlgPair::Sha1, signature};
               !forbidsSha1Signatures(environment) && configuredFor(environment, sha1)) {
        implied.push_back(sha1);
    }
    // Still empty if SHA-1 is ruled out. With no candidate there is no pair, and appendSignature
    // ends the handshake.
    return implied;
}

std::optional<SigAlgPair> chooseServerPair(const SSLHandle& handle) {
    const auto signature = signatureOfSuite(handle.handshake->agreed.pendingCipherSpec.keyExchange);
    return chooseKeyExchangePair(candidatePairs(handle, signature), signature, handle.keyRecord->keySize());
}

// Signs everything in `parameters` so far and puts the signature behind it, so the caller must
// have written all parameters, and nothing else, before calling.
void appendSignature(SSLHandle& handle, Bytes& parameters) {
    const auto pair = chooseServerPair(handle);
    if (!pair) {
        // The reason is left on the socket first, because fail does not come back.
        handle.socket.d_lastValidationError = ZELVAL_ERROR_INCORRECT_SIGALG;
        handle.protocol().fail(Alert::HandshakeFailure, Error::BadCertificate, "No matching alg ");
    }
    // The signed bytes are complete before appendWire touches the buffer, so the signature does
    // not cover itself.
    appendWire(parameters, signData(handle, signedData(handle, parameters), *pair));
}

/// Only the oldest versions may use export suites, and a key that is short enough serves as it is.
bool needsTemporaryRsaKey(const SSLHandle& handle) {
    // All four conditions must hold. A 1024-bit RSA key under TLS 1.0 with a 40-bit export suite
    // needs a temporary key; a 512-bit one does not, and neither does the same suite under TLS
    // 1.1.
    return handle.handshake->agreed.pendingCipherSpec.exportKind == ExportKind::Export40 &&
           !handle.protocol().traits().atLeast(Protocol::Tls11) &&
           handle.keyRecord->certificate()->keyType() == KeyType::Rsa && handle.keyRecord->keySize() > kExportKeyBits;
}

Result writeTemporaryRsaKey(SSLHandle& handle, Bytes& body) {
    // The usual case for RSA: the body stays empty, and SendServerKeyExchange then sends no
    // message.
    if (!needsTemporaryRsaKey(handle)) return {};
    // Kept in the handshake because readRsa must decrypt the client's answer with this key and not
    // with the certificate's.
    handle.handshake->tempRSAKeyPair = handle.context.tempRSAKeyPair();
    body = handle.handshake->tempRSAKeyPair->publicParameters;
    appendWire(body,
               zelsslDissector_Length2ByteVector(signLegacyDigest(*handle.keyRecord, legacyDigest(handle, body))));
    return {};
}

// The chosen group and the new key stay in the handshake for the client's answer. The body is the
// parameters, followed by a signature over them.
Result writeEcdhe(SSLHandle& handle, Bytes& body) {
    HandshakeState& handshake = *handle.handshake;
    const SSLCipherSpec& suite = handle.handshake->agreed.pendingCipherSpec;
    handshake.namedGroup =
        TLSv12SupportedGroupSelector(handshake.keyExchangeParams, suite.helloHashAlgorithm, mayUseSafeCurves(handle));
    handshake.ephemeralKey = generateEcdhKey(handle.context.factory(), handshake.namedGroup);
    // With Secp256r1 this is the curve type 03, the group 00 17, the length 41 and a point of 65
    // bytes, 69 bytes in all.
    appendWire(body,
               ServerECDHParams{ECCurveType::NamedCurve, handshake.namedGroup, handshake.ephemeralKey->publicValue()});

    // ECDHE_PSK ends in an empty signature, unlike RFC 5489.
    if (suite.usesPreSharedKeyOnly()) {
        appendWire(body, TLSV12DigitallySignedStruct());
    } else {
        traceHelloHash(handle, "SendServerKeyExchange: shp->client_server_hello_hash: ");
        appendSignature(handle, body);
    }
    return {};
}

// Builds the body in the order label, DH parameters, signature, and stops as soon as the suite
// needs no more. A suite with a signature carries no label, so what appendSignature signs is
// exactly the DH parameters.
Result writeDheOrPsk(SSLHandle& handle, Bytes& body) {
    ZEL_TRACE_FUNCTION("TLSV12Protocol::SendServerKeyExchangeDHEPSK");
    HandshakeState& handshake = *handle.handshake;
    const KeyExchange kind = handle.handshake->agreed.pendingCipherSpec.keyExchange;
    // The hint is optional for plain PSK. An empty body means that the message is left out.
    if (kind == KeyExchange::Psk && handle.environment().d_preSharedKeyLabel.empty()) return {};
    if (carriesPskLabel(kind)) writePskLabel(handle, body);
    if (!usesDhe(kind)) return {};

    // DHE has no default group: without configured parameters the handshake fails.
    const DhParameters* group = handle.context.dhParameters();
    if (!group) {
        ZEL_TRACE_ERROR("no dhParms");
        return Error::Internal;
    }
    handshake.ephemeralKey = generateDhKey(handle.context.factory(), *group);
    appendWire(body, ServerRSADHParams{group->p, group->g, handshake.ephemeralKey->publicValue()});
    // DHE_PSK is authenticated by the shared key, so its parameters go unsigned.
    if (kind == KeyExchange::DhePsk) return {};
    traceHelloHash(handle, "SendServerKeyExchangeDHEPSK: shp->client_server_hello_hash: \n");
    appendSignature(handle, body);
    return {};
}

// The client's side

Result checkSignature(SSLHandle& handle, ByteView parameters, const TLSV12DigitallySignedStruct& signature) {
    const Bytes data = signedData(handle, parameters);
    // A PSS scheme is a two-byte code whose first byte lies where TLS 1.2 otherwise keeps the
    // hash. It therefore has to be recognized before that byte is taken for a hash, and it counts
    // only for suites that sign with RSA.
    const bool isPss = signature.algorithm.hash == kRsaPssSchemeByte &&
                       signatureOfSuite(handle.handshake->agreed.pendingCipherSpec.keyExchange) == SigAlgPair::Rsa;
    if (isPss ? verifyRSAPSSSignedData(handle, data, signature) : verifySignedData(handle, data, signature)) return {};
    ZEL_TRACE_ERROR(" hash did not match");
    return handle.protocol().refuse(Alert::HandshakeFailure, Error::BadPeer);
}

// Sends no alert itself. Its caller does that, both for the BadCert returned here and for an
// exception from recovering the digest.
Result checkLegacySignature(const SSLHandle& handle, ByteView parameters, ByteView signature) {
    switch (compareLegacyDigests(recoverLegacyDigest(handle, signature), legacyDigest(handle, parameters))) {
        case LegacyDigestMatch::Equal: return {};
        case LegacyDigestMatch::WrongLength:
            ZEL_TRACE_INFO("Public key decrypt did not end up with proper length.");
            break;
        case LegacyDigestMatch::WrongMd5: ZEL_TRACE_INFO("memcmp failed for MD5."); break;
        case LegacyDigestMatch::WrongSha1: ZEL_TRACE_INFO("memcmp failed for SHA."); break;
    }
    return Error::BadCert;
}

Result readTemporaryRsaKey(SSLHandle& handle, ByteView body) {
    zelsslData in(body);
    const auto key = in.tryRead<ServerRSAParams>();
    // The offset is taken between the two reads, so the view covers just the key's numbers, which
    // are the bytes the server signed.
    const ByteView parameters = body.first(in.getOffset());
    const auto signature = in.tryRead<zelsslDissector_Vector<2, ByteView>>();
    if (!key || !signature) return Error::BadMessage;

    const Result checked = catchToResult([&] { return checkLegacySignature(handle, parameters, *signature); });
    if (checked.failed()) return handle.protocol().refuse(Alert::HandshakeFailure, checked);
    return catchToResult([&] {
        // The temporary key takes the place of the certificate's only once its signature has held,
        // and writeRsa then encrypts with it.
        handle.handshake->peerPublicKey =
            PublicKey::fromRsaNumbers(handle.context.factory(), key->rsa_modulus, key->rsa_exponent);
    });
}

// Called after the signature check. Each unmet requirement ends the handshake, so the later ones
// may rely on the earlier.
void requireAcceptableGroup(SSLHandle& handle, NamedGroup group) {
    const auto require = [&](bool holds, const char* text) {
        if (!holds) handle.protocol().fail(Alert::HandshakeFailure, Error::BadMessage, text);
    };
    // The two configured lists are consulted only if the handshake began as TLS 1.3, and the group
    // must be in both.
    if (handle.handshake->tls13Fallback) {
        const ZELSSLEnvHandle& environment = handle.environment();
        require(environment.d_supportedGroupsList.getTLSV12NamedGroupListValues().contains(group),
                "no matching supported group after tlsv1.3 fellback");
        require(environment.d_supportedGroupsAllowedList.getTLSV12NamedGroupListValues().contains(group),
                "no matching allowed supported group after tlsv1.3 fellback");
    }
    require(curveOfGroup(group).has_value(), "unknown named curve");
    // Only X25519 and X448 can fail this one, which is why the text needs to tell just those two
    // apart.
    require(!isSafeCurve(group) || mayUseSafeCurves(handle), group == NamedGroup::X25519
                                                                 ? "tlsv1.2 client did not request x25519"
                                                                 : "tlsv1.2 client did not request x448");
}

Result readEcdhe(SSLHandle& handle, ByteView body) {
    // Too short for even a curve type and a group. Testing this first gives the read of the curve
    // type below something to work on.
    if (body.size() < sizeof(ECCurveType) + sizeof(NamedGroup)) {
        ZEL_TRACE_ERROR("Badly formated handshake message");
        return Error::BadMessage;
    }
    // Looked at before the rest is decoded, because explicit curves have another layout and would
    // otherwise be reported as a wrong length.
    if (decodeWire<ECCurveType>(body) != ECCurveType::NamedCurve) {
        return handle.protocol().refuse(Alert::HandshakeFailure, Error::BadMessage);
    }
    zelsslData in(body);
    auto key = in.tryRead<ServerECDHParams>();
    // Ends where the signature begins, so it holds exactly what writeEcdhe had in the body when it
    // signed.
    const ByteView parameters = body.first(in.getOffset());
    const auto signature = in.tryRead<TLSV12DigitallySignedStruct>();
    if (!key || !signature) {
        ZEL_TRACE_ERROR("message has wrong length.");
        return handle.protocol().refuse(Alert::HandshakeFailure, Error::BadPeer);
    }

    HandshakeState& handshake = *handle.handshake;
    // An ECDHE_PSK suite must still contain the signature field, but its content is not examined.
    if (!handle.handshake->agreed.pendingCipherSpec.usesPreSharedKeyOnly())
        ZEL_TRY(checkSignature(handle, parameters, *signature));
    requireAcceptableGroup(handle, key->namedcurve);
    handshake.namedGroup = key->namedcurve;
    // writeKeyAgreement later generates the client's key in this group and agrees with this point.
    handshake.serverPublicValue = std::move(key->point);
    return {};
}

// Reads what the server's function of the same name writes, in the same order. Plain PSK ends
// after the hint.
Result readDheOrPsk(SSLHandle& handle, ByteView body) {
    ZEL_TRACE_FUNCTION("TLSV12Protocol::RcvServerKeyExchangeDHEPSK");
    HandshakeState& handshake = *handle.handshake;
    const KeyExchange kind = handle.handshake->agreed.pendingCipherSpec.keyExchange;
    zelsslData in(body);
    if (carriesPskLabel(kind)) readPskLabel(handle, in);
    if (!usesDhe(kind)) return {};

    auto key = in.read<ServerRSADHParams>();
    if (kind != KeyExchange::DhePsk) {
        // No label precedes the numbers in a signed suite, so the bytes from the start of the body
        // up to here are the signed parameters.
        const ByteView parameters = body.first(in.getOffset());
        traceHelloHash(handle, "RcvServerKeyExchangeDHEPSK: client_server_hello_hash to be verified: \n");
        if (handle.handshake->agreed.ltsNegotiated) ZEL_TRACE_INFO("LTS client_server_hello_hash to be verified.");
        ZEL_TRY(checkSignature(handle, parameters, in.read<TLSV12DigitallySignedStruct>()));
    }
    handshake.serverDhGroup = {std::move(key.dh_p), std::move(key.dh_g)};
    handshake.serverPublicValue = std::move(key.dh_Ys);

    const unsigned bits = handshake.serverDhGroup.bits();
    const uint32_t minimum = handle.environment().d_dhParamsMinimumBits;
    // A prime of exactly the minimum passes: with a minimum of 2048, 2048 bits are accepted and
    // 1024 refused. DHE_PSK is held to the same limit.
    if (bits >= minimum) return {};
    ZEL_TRACE_ERROR("minimal_dh_param_bits:", minimum, " > ", bits);
    return handle.protocol().refuse(Alert::HandshakeFailure, Error::BadPeer);
}

}  // namespace

Result SSLV3Protocol::SendServerKeyExchange() {
    ZEL_TRACE_FUNCTION(traits().atLeast(Protocol::Tls12) ? "TLSV12Protocol::SendServerKeyExchange"
                                                         : "SSLV3Protocol::SendServerKeyExchange");
    const KeyExchange kind = handle.handshake->agreed.pendingCipherSpec.keyExchange;
    const auto write = usesRsaTransport(kind) ? writeTemporaryRsaKey : usesEcdhe(kind) ? writeEcdhe : writeDheOrPsk;
    Bytes body;
    // Exceptions from generating keys or signing become a Result here, and nothing has been sent
    // by then.
    ZEL_TRY(catchToResult([&] { return write(handle, body); }));
    // Nothing to say is a success: RSA without a temporary key, or plain PSK without a label.
    if (body.empty()) return {};

    ZEL_TRACE(kTraceMessages, "SendServerKeyExchange : \n",
              hexdump("HEX", encodeHandshake(body, HandshakeType::ServerKeyExchange)));
    return SendHandshake(HandshakeType::ServerKeyExchange, body);
}

Result SSLV3Protocol::RcvServerKeyExchange(ByteView body) {
    ZEL_TRACE_FUNCTION(traits().atLeast(Protocol::Tls12)   ? "TLSV12Protocol::RcvServerKeyExchange"
                       : traits().atLeast(Protocol::Tls10) ? "TLSV10Protocol::RcvServerKeyExchange"
                                                           : "SSLV3Protocol::RcvServerKeyExchange");
    ZEL_TRACE(kTraceMessages, "RcvServerKeyExchange: \n",
              hexdump("HEX", encodeHandshake(body, HandshakeType::ServerKeyExchange)));
    const SSLCipherSpec& suite = handle.handshake->agreed.pendingCipherSpec;
    // ECDHE is tested first, so ECDHE_PSK goes this way and not to readDheOrPsk.
    if (usesEcdhe(suite.keyExchange)) return readEcdhe(handle, body);
    if (!usesRsaTransport(suite.keyExchange)) return readDheOrPsk(handle, body);
    // Of the RSA suites only the export ones may bring this message; for the others the handshake
    // is refused without reading the body.
    if (suite.isExport()) return readTemporaryRsaKey(handle, body);

    // A temporary RSA key is weak, and must not find its way into any other suite.
    ZEL_TRACE_ERROR("Not Export CipherSuite");
    return refuse(Alert::HandshakeFailure, Error::CoreNoCiphers);
}

}  // namespace zel
