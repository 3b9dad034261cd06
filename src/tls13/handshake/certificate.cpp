/*
 * Builds the own TLS 1.3 Certificate message and judges the peer's. Sending picks a chain, which
 * may be empty for a client, and notes in the handshake state whether one went out. Receiving has
 * a fixed order: the context is checked, the entries are stored in the state, the stored bytes are
 * parsed and validated, and the last tests leave the peer's public key in the state. Parsing and
 * validation read what was stored, so storing has to come first. A refused message ends in `fail`,
 * which does not return.
 */
#include "tls13/handshake/certificate.h"

#include "certificates/certificate_list.h"
#include "certificates/certificate_testers.h"
#include "certificates/peer_chain.h"
#include "common/trace.h"
#include "environment/key_record.h"
#include "session/session.h"
#include "tls13/crypto/signature_schemes.h"
#include "tls13/extensions/extension_blocks.h"
#include "wire/tls13/display.h"

namespace zel {

using zelsslTLS13::TLSV13Certificate;

Bytes tls13Certificate::encode() {
    ZEL_TRACE_FUNCTION("tls13Certificate::encode");
    TLSV13Certificate message;
    // Only a client echoes the context of the request. A server's message keeps the field empty.
    if (const auto& context = state().certificateRequestContext; context && !handle.isServer)
        message.certificate_request_context = *context;
    // Entries start without extensions. Just the first one, the end-entity certificate, gets them
    // below, and only when the list is not empty, because `front` needs an element.
    for (const CertificatePtr& certificate : chooseOwnChain()) {
        message.certificate_list.push_back({certificate->der(), {}});
    }
    state().localCertificateSent = !message.certificate_list.empty();
    if (state().localCertificateSent) {
        tls13CertificateEntryExtns::encode(protocol, message.certificate_list.front().extensions);
    } else {
        ZEL_TRACE_INFO("NO CERTIFICATE.");
    }
    if (handle.keyRecord) handle.session->localCertDigest = toBytes(handle.keyRecord->certificateDigest());
    return encodeHandshake(message);
}

// The result is a view into the key record's chain, not a copy, so it must be used while the key
// record still holds that chain. A client may get an empty view, but a server gets a chain or
// fails.
std::span<const CertificatePtr> tls13Certificate::chooseOwnChain() const {
    if (!handle.keyRecord || handle.keyRecord->chain().empty()) {
        if (!handle.isServer) return {};
        ZEL_TRACE_INFO("Server cert chain is empty or not available");
        fail(Alert::BadCertificate, Error::CoreNoCertificate);
    }
    const CertificateChain& chain = handle.keyRecord->chain();
    // A client whose chain does not suit the peer's schemes goes on without a certificate and
    // leaves the decision to the server. A server has no such way out.
    if (!tls13CheckCertificateSignatureScheme(chain, state().peerCertSignatureSchemes)) {
        if (!handle.isServer) return {};
        fail(Alert::BadCertificate, Error::CoreNoCertificate);
    }
    if (!SSLCertificateMinRSAKeySizeTester(handle, chain)) fail(Alert::BadCertificate, Error::UnusableCertificate);
    if (handle.isServer && !hasFitKeyUsage(chain)) fail(Alert::BadCertificate, Error::CoreNoCertificate);

    // The last certificate is left out by its position: a chain of three is sent as two. A chain
    // of one is sent whole, since the list would otherwise be empty.
    const bool leaveOutRoot = handle.settings().d_certificateMessageNoRoot && chain.size() > 1;
    return std::span(chain).first(chain.size() - (leaveOutRoot ? 1 : 0));
}

Result tls13Certificate::decode(tls13Message message) {
    ZEL_TRACE_FUNCTION("tls13Certificate::decode");
    const auto certificate = decodeWire<TLSV13Certificate>(message.body());
    checkContext(certificate.certificate_request_context);
    ZEL_TRACE(kTraceMessages, '\n', display(certificate, 1));
    if (certificate.certificate_list.empty()) {
        // A client that may stay anonymous ends here with success, and the peer chain and key in
        // the state are not touched. For a client, an empty list from the server is an error.
        if (handle.isServer && !handle.clientAuthRequired) return {};
        if (handle.isServer) ZEL_TRACE_INFO("Client cert chain is empty and server client auth critical");
        fail(Alert::BadCertificate, Error::CoreNoCertificate);
    }
    takeEntries(certificate);

    const SSLCertificateList list(crypto.factory(), state().peerCertificateChain);
    if (!SSLCertificateValidECPublicKeyTester(environment(), list.certificates())) {
        fail(Alert::BadCertificate, Error::CoreNoCertificate);
    }
    // A validation event goes back to the caller from here, so the tests below run only after
    // validation has succeeded.
    ZEL_TRY(validate());
    testPeerChain(list.certificates());
    return {};
}

// After the handshake the context has already been matched with a request.
void tls13Certificate::checkContext(ByteView context) const {
    ZEL_TRACE_FUNCTION("tls13CertCertificateRequestContext::decode");
    // A context is acceptable only to a server that has post-handshake authentication enabled. A
    // client refuses any context in a server's Certificate.
    if (!context.empty() && !(handle.isServer && handle.settings().d_postHandshakeAuthEnable)) {
        fail(Alert::IllegalParameter, Error::CoreBadMessage);
    }
}

void tls13Certificate::takeEntries(const TLSV13Certificate& certificate) {
    ZEL_TRACE_FUNCTION("tls13CertificateEntries::decode");
    const auto& entries = certificate.certificate_list;
    // The count is checked before anything is copied. A chain exactly as long as the limit still
    // passes.
    if (entries.size() > environment().d_validationMaxChainLen) {
        ZEL_TRACE_INFO("chain count > val_max_chain_len");
        fail(Alert::BadCertificate, Error::CoreNoCertificate);
    }
    Bytes& chain = state().peerCertificateChain;
    // Clearing first lets the same message be decoded again, as after an event, without adding its
    // certificates twice.
    chain.clear();
    for (const auto& entry : entries) appendWire(chain, entry.cert_data);
    // The application's validation callbacks may ask for them. A connection that is in use shows only what is proved.
    if (!protocol.isPostHandshake()) {
        handle.handshake->peerCertificateChain = chain;
        // `front` is valid because `decode` has already dealt with the empty list.
        handle.session->peerCertChain = toBytes(entries.front().cert_data);
    }
    bool stapled = false;
    // The flag runs through the loop: what one entry returns is handed to the next, so later
    // entries know what earlier ones brought.
    for (const auto& entry : entries) stapled = tls13CertificateEntryExtns::decode(protocol, entry.extensions, stapled);
}

Result tls13Certificate::validate() const {
    const ChainCheck how = protocol.isPostHandshake() ? ChainCheck::Synchronous : ChainCheck::Resumable;
    const Result status = checkPeerChain(handle, state().peerCertificateChain, how);
    // An event is not a verdict, so it is passed on like success instead of ending the handshake.
    if (status.ok() || status.isEvent()) return status;
    // A key size error keeps its own code only when validation does not use events. Other failures
    // are reported as a bad certificate.
    const bool reportsKeySize = status == Error::InvalidKeySize && !validatesWithEvents(handle);
    fail(Alert::BadCertificate, reportsKeySize ? status : Error::CoreBadCert);
}

// Needs at least one certificate, as it reads the first one's key. Each test that fails gives the
// same alert and code, so the caller cannot tell them apart.
void tls13Certificate::testPeerChain(const CertificateChain& chain) {
    const auto require = [this](bool passed) {
        if (!passed) fail(Alert::BadCertificate, Error::CoreBadCert);
    };
    // Key usage is tested only on a server's chain. On a server the first operand is true and the
    // test is skipped.
    require(handle.isServer || hasFitKeyUsage(chain));
    require(SSLCertificateMinRSAKeySizeTester(handle, chain));
    require(isPeerChainComplete(handle, chain));
    // A key that cannot be read throws, and this turns the exception into the common failure. The
    // key is stored before the pass-through return, so it is available in that mode too.
    require(catchToResult([&] { state().peerPublicKey = chain.front()->publicKey(); }).ok());
    if (handle.clientAuthPassThrough) return;

    const ZELSSLEnvHandle& env = environment();
    // Without a separate list for certificates, the general signature list applies to them as
    // well, as RFC 8446 section 4.2.3 has it.
    const auto offered = env.d_sigSchemeCertList.empty() ? env.d_sigSchemeList.getSigSchemeListValues()
                                                         : env.d_sigSchemeCertList.getSigSchemeListValues();
    require(tls13CheckCertificateSignatureScheme(chain, offered));
}

bool tls13Certificate::tls13CheckCertificateSignatureScheme(const CertificateChain& chain,
                                                            std::span<const uint16_t> schemes) const {
    // Dilithium has no scheme, so the post-quantum mode lets this one stand for any signature.
    const bool acceptsAny =
        protocol.isPostQuantum() && std::ranges::count(schemes, signature_scheme::kRsaPkcs1Sha256) != 0;
    for (const CertificatePtr& certificate : chain) {
        ZEL_TRACE_INFO("\n Checking Signature Scheme on: ", certificate->subject().toString(), '\n');
        if (!acceptsAny && !isSignedWithOneOf(*certificate, schemes, environment().d_allowSha3Certificates)) {
            ZEL_TRACE_INFO("tls13CheckCertificateSignatureScheme test failed");
            return false;
        }
        // Unless the strict setting is on, only the first certificate is tested. For a chain of
        // three that means one check instead of three.
        if (!environment().d_strictSigAlg) break;
    }
    return true;
}

bool tls13Certificate::hasFitKeyUsage(const CertificateChain& serverChain) const {
    // With the strict setting off, any chain passes without being looked at.
    return !environment().d_strictEeKeyUsageCheck ||
           SSLCertificateKeyUsageTester(serverChain, key_usage::kDigitalSignature);
}

}  // namespace zel
