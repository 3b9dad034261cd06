/*
 * Builds a client and a server environment whose certificates share one intermediate CA, points
 * each at its own OCSP responder, and makes responses that a peer must refuse. The constructor
 * registers the answers before it puts the responders' URLs in the environments. The bad staples
 * are built from the same CA, so each is wrong only in the way its text names.
 */
#pragma once

#include "support/ocsp_responder.h"
#include "support/two_environments.h"

namespace zel::test {

/// Ends that staple. Each has a key under one intermediate CA, and a responder of its own that calls all of them good.
struct StaplingEnds {
    explicit StaplingEnds(ProtocolMask versions, zel_enum_id extension = ZEL_SSL_EXTN_CERTSTATUSREQ_ENABLE) {
        for (OcspResponder* responder : {&clientsResponder, &serversResponder}) {
            responder->answer(server(), ca());
            responder->answer(client(), ca());
            responder->answer(ca(), sharedRoot());
        }
        clients.store(TestStore().addKey("client", client())).versions(versions).set(extension);
        clients.set(ZEL_KEYRING_LABEL, "client").set(ZEL_OCSP_URL, clientsResponder.url());
        servers.server(server()).versions(versions).set(extension).set(ZEL_OCSP_URL, serversResponder.url());
    }
    explicit StaplingEnds(Protocol version, zel_enum_id extension = ZEL_SSL_EXTN_CERTSTATUSREQ_ENABLE)
        : StaplingEnds(ProtocolMask::of(version), extension) {}

    static const Identity& ca() {
        // Made once per process: a second CA would have another key, and identities or staples
        // issued under the first would not match it.
        static const Identity identity = sharedRoot().issueCa();
        return identity;
    }
    static const Identity& server() {
        static const Identity identity = ca().issue();
        return identity;
    }
    static const Identity& client() {
        static const Identity identity = ca().issue({.subject = "CN=client"});
        return identity;
    }

    // Declared before the environments, so these are destroyed after the environments that hold
    // their URLs.
    OcspResponder clientsResponder;
    OcspResponder serversResponder;
    Environment clients;
    Environment servers;
};

/// A staple that must end the handshake.
struct BadStaple {
    const char* what;
    Bytes response;
    Alert alert = Alert::BadCertificateStatusResponse;
};

/// For `subject` under `StaplingEnds::ca()`.
inline std::vector<BadStaple> badStaples(const Identity& subject) {
    using namespace std::chrono_literals;
    const Identity& ca = StaplingEnds::ca();
    // Only the revoked row overrides the default alert. The last row answers for a freshly issued
    // certificate, so the response is in order but does not concern `subject`.
    return {
        {"revoked", makeOcspResponse(subject, ca, {.status = OcspStatus::Revoked}), Alert::BadCertificate},
        {"a bad signature", makeOcspResponse(subject, ca, {.corruptSignature = true})},
        {"signed by its subject", makeOcspResponse(subject, ca, {.signer = subject})},
        {"stale", makeOcspResponse(subject, ca, {.thisUpdate = -48h, .nextUpdate = -24h})},
        {"about another certificate", makeOcspResponse(ca.issue(), ca)},
    };
}

}  // namespace zel::test
