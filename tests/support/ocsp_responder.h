#pragma once

#include "support/http_server.h"
#include "support/pki.h"

// OCSP responses made by libcrypto, as bytes or from a responder on loopback.
namespace zel::test {

enum class OcspStatus { Good, Revoked, Unknown };

struct OcspSpec {
    OcspStatus status = OcspStatus::Good;
    /// Relative to now.
    std::chrono::seconds thisUpdate = -std::chrono::minutes(1);
    std::optional<std::chrono::seconds> nextUpdate = std::chrono::hours(1);
    /// Signs in place of the issuer, and is included in the response.
    std::optional<Identity> signer = {};
    /// Name the responder by its key hash.
    bool byKey = false;
    bool corruptSignature = false;
    /// The hash of the CertID, for `makeOcspResponse`.
    std::string idHash = "SHA1";
    /// The bare nonce. If empty, `OcspResponder` repeats that of the request, unless told to drop it.
    Bytes nonce = {};
    bool dropNonce = false;
};

/// The DER of a successful OCSPResponse about `subject`.
Bytes makeOcspResponse(const Identity& subject, const Identity& issuer, const OcspSpec& spec = {});

/// The OCSPRequest in a POST or GET.
Bytes ocspRequestOf(const HttpRequest& request);

/// Answers about the certificates it was told of, and says "unauthorized" about others.
///
///     OcspResponder responder;
///     const Identity server = root.issue({.extensions = {responder.accessExtension()}});
///     responder.answer(server, root, {.status = OcspStatus::Revoked});
class OcspResponder {
public:
    OcspResponder();

    /// Replaces an earlier answer about `subject`.
    void answer(const Identity& subject, const Identity& issuer, const OcspSpec& spec = {});
    /// Gives this reply to every request from now on.
    void replyAlways(HttpReply reply);

    int port() const { return server_.port(); }
    /// For `ZEL_OCSP_URL`.
    std::string url() const { return server_.url(); }
    /// The certificate extension that names this responder.
    std::pair<std::string, std::string> accessExtension() const { return {"authorityInfoAccess", "OCSP;URI:" + url()}; }
    std::vector<HttpRequest> requests() const { return server_.requests(); }

private:
    struct Answer {
        Identity subject;
        Identity issuer;
        OcspSpec spec;
    };

    HttpReply reply(const HttpRequest& request);

    std::mutex mutex_;
    std::vector<Answer> answers_;
    std::optional<HttpReply> fixedReply_;
    HttpServer server_;
};

}  // namespace zel::test
