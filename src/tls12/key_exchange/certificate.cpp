// The Certificate message, in both directions and for both roles.

#include "certificates/certificate_list.h"
#include "certificates/certificate_testers.h"
#include "certificates/peer_chain.h"
#include "common/trace.h"
#include "environment/context.h"
#include "tls12/engine/protocol.h"
#include "tls12/key_exchange/certificate_algorithms.h"
#include "wire/tls12/display.h"

namespace zel {
namespace {

using CertificateBody = zelsslDissector_Vector<kCertificateLengthSize, ByteView>;

// Without a ServerKeyExchange the client encrypts the premaster secret to the key in the
// certificate, which calls for the keyEncipherment usage. With one, that key signs the parameters
// and needs digitalSignature.
bool encryptsPremaster(const SSLHandle& handle) {
    return !handle.handshake->agreed.pendingCipherSpec.needsServerKeyExchange();
}

/// Whether the server's certificate allows what the key exchange does with its key, where that is to be checked.
bool allowsKeyExchange(const SSLHandle& handle, const CertificateChain& serverChain) {
    if (!handle.environment().d_strictEeKeyUsageCheck) return true;
    return SSLCertificateKeyUsageTester(
        serverChain, encryptsPremaster(handle) ? key_usage::kKeyEncipherment : key_usage::kDigitalSignature);
}

// Has no result to return, so a chain that the peer cannot take is reported through fail(), unlike
// the refusals in checkOwnChain().
void requirePeerToAccept(SSLHandle& handle, const CertificateChain& ownChain) {
    if (!SSLCertificateTLS13CompliantTester(handle, ownChain)) {
        handle.protocol().fail(Alert::HandshakeFailure, Result::fromCode(ZEL_ERROR_NO_CERTIFICATE),
                               "Certificate not Compliant with TLS 1.3");
    }
    if (!peerAcceptsChainAlgorithms(handle, ownChain)) {
        handle.protocol().fail(Alert::HandshakeFailure, Result::fromCode(ZEL_ERROR_CERTIFICATE_INVALIDSIGALG),
                               "No matching alg for certificate ");
    }
}

// The peer's wishes are looked at from TLS 1.2 on, the RSA key size in every version.
Result checkOwnChain(SSLHandle& handle, const CertificateChain& chain) {
    SSLProtocol& protocol = handle.protocol();
    if (protocol.traits().atLeast(Protocol::Tls12)) requirePeerToAccept(handle, chain);
    if (!SSLCertificateMinRSAKeySizeTester(handle, chain)) {
        return protocol.refuse(Alert::BadCertificate, Error::UnusableCertificate);
    }
    // A client may go on with an empty chain, but a server must have a certificate, and one whose
    // usage suits the key exchange.
    const bool fitsRole = !handle.isServer || (!chain.empty() && allowsKeyExchange(handle, chain));
    if (!SSLCertificateTLS13CompliantTester(handle, chain) || !fitsRole) {
        return protocol.refuse(Alert::HandshakeFailure, Error::NoCertificate);
    }
    return {};
}

// Compares only the peer's own certificate, not the ones above it, with that of the proven
// session. A peer that showed none before has nothing to be compared with and passes.
// RcvCertificate() calls this before it stores the new certificate.
void requireSamePeer(SSLHandle& handle, ByteView certificate) {
    if (!handle.renegotiating || !handle.environment().d_renegotiationPeerIdentityCheck) return;
    const Bytes& previous = handle.provenSession().peerCertChain;
    if (!previous.empty() && !sameBytes(previous, certificate)) {
        handle.protocol().fail(Alert::HandshakeFailure, Error::BadMessage,
                               "Peer has changed; Renegotiation not allowed.");
    }
}

// These checks come ahead of the chain validation, so an overlong chain does not reach it. The
// limit itself is still allowed: with a maximum of 10, ten certificates pass and eleven do not.
Result checkBeforeValidation(SSLHandle& handle, const SSLCertificateList& list) {
    if (list.certificateCount() > handle.environment().d_validationMaxChainLen) {
        ZEL_TRACE_INFO("chain count > val_max_chain_len");
        return Error::CoreNoCertificate;
    }
    if (!SSLCertificateTLS13CompliantTester(handle, list.certificates())) {
        return handle.protocol().refuse(Alert::HandshakeFailure, Error::NoCertificate);
    }
    if (!SSLCertificateValidECPublicKeyTester(handle.environment(), list.certificates()))
        return Error::CoreNoCertificate;
    return {};
}

// Key usage is a question for the client alone, about the server's certificate. The key size and
// the completeness of the chain are checked in both roles.
Result checkAfterValidation(SSLHandle& handle, const CertificateChain& chain) {
    if (!handle.isServer && !allowsKeyExchange(handle, chain)) {
        if (encryptsPremaster(handle)) {
            ZEL_TRACE_INFO("SSLCertificateKeyUsageTester(keyEncipherment) failed");
        } else {
            ZEL_TRACE_ERROR("SSLCertificateKeyUsageTester(digitalSignature) failed");
        }
        return Error::NoCertificate;
    }
    if (!SSLCertificateMinRSAKeySizeTester(handle, chain) || !isPeerChainComplete(handle, chain)) {
        return Error::CoreNoCertificate;
    }
    return {};
}

/// Runs on a stored chain whatever the checks before it found, and its verdict takes precedence.
Result checkChainAlgorithms(SSLHandle& handle, const CertificateChain& chain) {
    // Exempt are versions before TLS 1.2, which have no signature algorithm list, and connections
    // that pass client authentication through.
    if (!handle.protocol().traits().atLeast(Protocol::Tls12) || handle.clientAuthPassThrough ||
        acceptsChainAlgorithms(handle, chain)) {
        return {};
    }
    ZEL_TRACE_INFO("!goodtogo");
    // The socket's validation error is set as well, so the cause can still be told after the
    // general BadCertificate.
    handle.socket.d_lastValidationError = ZELVAL_ERROR_INCORRECT_CURVE;
    return Error::BadCertificate;
}

}  // namespace

Result SSLV3Protocol::SendCertificate() {
    ZEL_TRACE_FUNCTION(traits().atLeast(Protocol::Tls12) ? "TLSV12Protocol::SendCertificate"
                                                         : "SSLV3Protocol::SendCertificate");
    // With no key the chain is empty, and the code below goes on to send an empty list.
    const ZELKeyRecord* key = handle.keyRecord;
    const CertificateChain none;
    const CertificateChain& chain = key ? key->chain() : none;
    ZEL_TRY(checkOwnChain(handle, chain));

    if (!handle.isServer) handshake().clientCertificatePresent = !chain.empty();
    if (chain.empty()) {
        // Only a client gets here, since checkOwnChain() refuses an empty chain on a server. SSL
        // 3.0 has a warning alert for this case, while TLS sends a Certificate message with no
        // entries.
        if (!traits().atLeast(Protocol::Tls10)) return SendAlert(AlertLevel::Warning, Alert::NoCertificate);
        ZEL_TRACE_INFO("NO CERTIFICATE.");
    }
    // A digest that the session already holds is kept.
    if (key && handle.session->localCertDigest.empty()) {
        handle.session->localCertDigest = toBytes(key->certificateDigest());
    }

    const ZELSSLConnSettings& settings = handle.settings();
    const SSLCertificateList list(handle.context.factory(), key ? key->chainEntries() : ByteView());
    // The settings say what to leave out and encode() takes what to include, hence the negations.
    const ByteView entries = list.encode(!settings.d_certificateMessageNoRoot, !settings.d_certificateMessageNoChain);
    ZEL_TRY(SendHandshake(HandshakeType::Certificate, encodeWire(CertificateBody(entries))));
    // The status message is given the number of certificates really sent, which can be smaller
    // than the key's chain when the root or the issuers were left out.
    return SendCertificateStatus(splitChainEntries(entries).size());
}

Result SSLV3Protocol::RcvCertificate(ByteView body) {
    ZEL_TRACE_FUNCTION(traits().atLeast(Protocol::Tls12) ? "TLSV12Protocol::RcvCertificate"
                                                         : "SSLV3Protocol::RcvCertificate");
    ZEL_TRACE(kTraceMessages, display(decodeWire<zelsslProtocolDissector::SSLV3Certificate>(body), 1));
    const auto entries = wholeVector(body, kCertificateLengthSize);
    if (!entries) {
        ZEL_TRACE_INFO("Badly formated handshake message");
        return Error::BadMessage;
    }
    // The server's counterpart to the flag that the client sets in SendCertificate(). It is set
    // before the return below, so an empty list is recorded too.
    if (handle.isServer) handshake().clientCertificatePresent = !entries->empty();
    if (entries->empty()) return {};

    const auto peerCertificate = tryDecodeWire<zelsslProtocolDissector::SSLV3ASN1Cert>(*entries);
    if (!peerCertificate) {
        ZEL_TRACE_ERROR("Badly formatted handshake message");
        return Error::BadMessage;
    }
    requireSamePeer(handle, *peerCertificate);
    const SSLCertificateList list(handle.context.factory(), *entries);
    ZEL_TRY(checkBeforeValidation(handle, list));

    // The session keeps the first certificate alone; the whole list goes into the handshake state
    // further down, once the chain check has passed or been put off.
    handle.session->peerCertChain = toBytes(*peerCertificate);
    // When the verdict waits for the certificate status, the chain is not validated here, unless
    // the application does the validating.
    if (!handle.handshake->agreed.statusValidationDeferred() || applicationValidatesChains(handle)) {
        ZEL_TRY(checkPeerChain(handle, *entries));
    }
    handshake().peerCertificateChain = toBytes(*entries);
    // The result is held back rather than returned, so that the algorithm check still runs. A
    // chain with too small an RSA key and a signature that is not accepted thus ends in
    // BadCertificate, not CoreNoCertificate.
    Result result = checkAfterValidation(handle, list.certificates());
    // Reading the public key can throw, which is turned into a result here; it is skipped if a
    // check has already failed.
    if (result.ok()) result = catchToResult([&] { handshake().peerPublicKey = list.getCertificate(0).publicKey(); });
    ZEL_TRY(checkChainAlgorithms(handle, list.certificates()));
    return result;
}

}  // namespace zel
