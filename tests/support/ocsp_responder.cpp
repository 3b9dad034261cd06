/*
 * Builds signed OCSP responses with libcrypto and serves them over HTTP. A request's DER is taken
 * from the POST body or the GET path, its first CertID is compared with those of the stored
 * answers, and the first match is signed on the spot, so its times count from the moment of the
 * request. The answers and the fixed reply are shared between the test's thread and the server's,
 * under one mutex.
 */
#include "support/ocsp_responder.h"

#include <openssl/ocsp.h>

#include "platform/crypto/base64.h"
#include "platform/revocation/ocsp.h"
#include "support/native_pki.h"

namespace zel::test {
namespace {

using OwnedId = Owned<OCSP_CERTID, OCSP_CERTID_free>;

OwnedId makeId(const Identity& subject, const Identity& issuer, const std::string& hash) {
    return OwnedId(OCSP_cert_to_id(EVP_get_digestbyname(hash.c_str()), decodeCertificate(subject.certificate).get(),
                                   decodeCertificate(issuer.certificate).get()));
}

Bytes respond(OCSP_CERTID* id, const Identity& issuer, OcspSpec spec, OCSP_REQUEST* request) {
    const Owned<OCSP_BASICRESP, OCSP_BASICRESP_free> basic(OCSP_BASICRESP_new());
    // The cast relies on `OcspStatus` having libcrypto's order: good 0, revoked 1, unknown 2. The
    // first time is that of the revocation, which counts only for a revoked status.
    require(OCSP_basic_add1_status(basic.get(), id, static_cast<int>(spec.status), OCSP_REVOKED_STATUS_KEYCOMPROMISE,
                                   timeFromNow(spec.thisUpdate).get(), timeFromNow(spec.thisUpdate).get(),
                                   spec.nextUpdate ? timeFromNow(*spec.nextUpdate).get() : nullptr),
            "adding a status");
    if (!spec.nonce.empty()) {
        OCSP_basic_add1_nonce(basic.get(), spec.nonce.data(), static_cast<int>(spec.nonce.size()));
    } else if (request && !spec.dropNonce) {
        OCSP_copy_nonce(basic.get(), request);
    }

    const Identity& signer = spec.signer ? *spec.signer : issuer;
    const OwnedKey key = decodeKey(signer.privateKey);
    const unsigned long flags = (spec.signer ? 0 : OCSP_NOCERTS) | (spec.byKey ? OCSP_RESPID_KEY : 0);
    require(OCSP_basic_sign(basic.get(), decodeCertificate(signer.certificate).get(), key.get(), digestFor(key.get()),
                            nullptr, flags),
            "signing a response");
    // Changed after signing, so the response still parses but its signature no longer fits.
    if (spec.corruptSignature) OCSP_resp_get0_signature(basic.get())->data[10] ^= 1;

    const Owned<OCSP_RESPONSE, OCSP_RESPONSE_free> response(
        OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic.get()));
    return toBytes(pkcs12::encode(response.get(), i2d_OCSP_RESPONSE));
}

}  // namespace

Bytes makeOcspResponse(const Identity& subject, const Identity& issuer, const OcspSpec& spec) {
    return respond(makeId(subject, issuer, spec.idHash).get(), issuer, spec, nullptr);
}

Bytes ocspRequestOf(const HttpRequest& request) {
    if (request.method != "GET") return request.body;
    std::string text;
    // The base64 follows the last slash, so a slash of its own must come as %2F. An escape such as
    // %3D takes three characters: two are skipped in the body and one by the loop.
    for (size_t i = request.target.rfind('/') + 1; i < request.target.size(); ++i) {
        const bool escaped = request.target[i] == '%';
        text +=
            escaped ? static_cast<char>(std::stoi(request.target.substr(i + 1, 2), nullptr, 16)) : request.target[i];
        if (escaped) i += 2;
    }
    return decodeBase64(text);
}

// The server is the last member, so the answers and the mutex exist before its thread starts, and
// outlive it.
OcspResponder::OcspResponder() : server_([this](const HttpRequest& request) { return reply(request); }) {}

void OcspResponder::answer(const Identity& subject, const Identity& issuer, const OcspSpec& spec) {
    const std::lock_guard lock(mutex_);
    // The search takes the first match, so a newer answer at the front hides an older one.
    answers_.insert(answers_.begin(), {subject, issuer, spec});
}

void OcspResponder::replyAlways(HttpReply reply) {
    const std::lock_guard lock(mutex_);
    fixedReply_ = std::move(reply);
}

HttpReply OcspResponder::reply(const HttpRequest& http) {
    const std::lock_guard lock(mutex_);
    if (fixedReply_) return *fixedReply_;

    const Bytes der = ocspRequestOf(http);
    const uint8_t* next = der.data();
    const Owned<OCSP_REQUEST, OCSP_REQUEST_free> request(
        d2i_OCSP_REQUEST(nullptr, &next, static_cast<long>(der.size())));
    if (!request) return {.status = 400};
    OCSP_CERTID* id = OCSP_onereq_get0_id(OCSP_request_onereq_get0(request.get(), 0));
    const std::string type = "Content-Type: application/ocsp-response\r\n";
    for (const auto& [subject, issuer, spec] : answers_) {
        // Compared by SHA-1 whatever `idHash` says, so a request with another hash matches nothing
        // and is told "unauthorized". The response repeats the request's own CertID.
        if (OCSP_id_cmp(id, makeId(subject, issuer, "SHA1").get()) != 0) continue;
        return {.body = respond(id, issuer, spec, request.get()), .headers = type};
    }
    return {.body = toBytes(kOcspUnauthorized), .headers = type};
}

}  // namespace zel::test
