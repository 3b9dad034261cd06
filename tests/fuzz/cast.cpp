/*
 * Makes the identities that the targets share and answers their HTTP requests without a network.
 * The identities are built on the first call of Cast::get(), each from a random seed of its own,
 * and are kept for the life of the process. Requests from an environment passed to
 * useHttpStandIn() go to one callback, which returns the bytes last given to answerHttpWith().
 * Those bytes are global, so a new response applies to all such environments at once.
 */
#include "fuzz/cast.h"

#include "fuzz/stand_ins.h"

namespace zel::fuzz {
namespace {

using namespace test;

Bytes httpResponse;

int transfer(zel_handle, const char*, const char*, unsigned char, const char*, const char*, char* response, int* length,
             int* code) {
    constexpr int kHttpOk = 200;
    // Without a buffer, only the length and the status are reported.
    if (response) std::ranges::copy(httpResponse, response);
    *length = static_cast<int>(httpResponse.size());
    *code = kHttpOk;
    return 0;
}

const CertificateSpec kIntermediate{
    .subject = "CN=intermediate,O=zel",
    .key = KeyKind::P256,
    .extensions = {{"basicConstraints", "critical,CA:TRUE,pathlen:1"},
                   {"nameConstraints", "critical,excluded;DNS:.invalid,excluded;IP:10.0.0.0/255.0.0.0"},
                   {"certificatePolicies", "1.2.3.4"},
                   {"policyConstraints", "requireExplicitPolicy:2"},
                   {"inhibitAnyPolicy", "critical,1"}}};

const CertificateSpec kElaborate{
    .subject = "CN=localhost,OU=unit,O=zel,L=town,ST=state,C=NL",
    .key = KeyKind::P256,
    .extensions = {{"subjectAltName",
                    "DNS:*.zel.test,IP:127.0.0.1,IP:::1,URI:sip:zel.test,email:a@zel.test,"
                    "otherName:1.3.6.1.5.5.7.8.7;IA5:_xmpp.zel.test,RID:1.2.3"},
                   {"issuerAltName", "DNS:zel.test"},
                   {"keyUsage", "critical,digitalSignature"},
                   {"extendedKeyUsage", "serverAuth,clientAuth"},
                   {"basicConstraints", "CA:FALSE"},
                   {"certificatePolicies", "1.2.3.4"},
                   {"crlDistributionPoints", "URI:http://127.0.0.1/crl"},
                   {"authorityInfoAccess", "OCSP;URI:http://127.0.0.1/ocsp,caIssuers;URI:ldap://127.0.0.1/CN=ca"},
                   {"tlsfeature", "status_request"}}};

Cast makeCast() {
    // A key that an earlier process has left on disk draws nothing, so each identity starts afresh.
    uint64_t seed = UINT32_MAX;
    // The seed is raised before use, so the root gets 4294967296 and the intermediate the number
    // after it.
    const auto next = [&](auto make) { return seedRandom(++seed), make(); };
    const Identity root = next([] { return makeRoot({.subject = "CN=root"}); });
    const auto issue = [&](const CertificateSpec& spec) { return next([&] { return root.issue(spec); }); };
    const Identity intermediate = next([&] { return root.issueCa(kIntermediate); });
    // Braced initialisers run in the order written, so the seeds are fixed by position: elaborate
    // gets the third, responder the fourth. Inserting or moving an entry changes every identity
    // after it.
    return {
        .root = root,
        .intermediate = intermediate,
        .elaborate = next([&] { return intermediate.issue(kElaborate); }),
        .responder = issue({.subject = "CN=responder", .extensions = {{"extendedKeyUsage", "OCSPSigning"}}}),
        .revocable = issue({.key = KeyKind::P256,
                            .extensions = {{"crlDistributionPoints", "URI:http://127.0.0.1/crl"},
                                           {"authorityInfoAccess", "OCSP;URI:http://127.0.0.1/ocsp"}}}),
        .rsa = issue({.key = KeyKind::Rsa1024}),
        .longRsa = issue({}),
        .rsaPss = issue({.key = KeyKind::RsaPss2048, .signWithPss = true}),
        .dsa = issue({.key = KeyKind::Dsa1024}),
        .ec = issue({.key = KeyKind::P256}),
        .postQuantum = next([&] { return root.issuePair({.key = KeyKind::P256}); }),
    };
}

}  // namespace

const Cast& Cast::get() {
    static const Cast cast = makeCast();
    return cast;
}

TestStore withSecrets(TestStore store) {
    return store.addDhParameters(1024).addPreSharedKey(asBytes("sixteen byte key"));
}

void useHttpStandIn(Environment& environment) {
    environment.set(ZEL_HTTP_TRANSFER_CALLBACK, transfer);
}

void answerHttpWith(ByteView response) {
    httpResponse = toBytes(response);
}

}  // namespace zel::fuzz
