// Asking OCSP responders while a peer's chain is validated.

#include <openssl/ocsp.h>
#include <poll.h>

#include <thread>

#include "platform/crypto/base64.h"
#include "platform/crypto/libcrypto.h"
#include "platform/revocation/ocsp.h"
#include "revocation/verdict.h"
#include "support/crl.h"
#include "support/ocsp_responder.h"

namespace zel::test {
namespace {

/// What the openssl program makes of a request.
std::string describeRequest(ByteView request) {
    // The request goes through a file to the openssl program, so what a test reads back comes from
    // another parser than the one under test.
    return runCommand("openssl ocsp -req_text -reqin " + writeTemporaryFile(request));
}

// Gives a test a responder that vouches for leaf, and a client environment that asks it. A test
// changes the outcome by calling answer or replyAlways again, or by adding settings to env, before
// it judges.
class Ocsp : public testing::Test {
protected:
    Ocsp() {
        responder.answer(leaf, root);
        env.client().set(ZEL_OCSP_ENABLE);
    }

    const Identity& root = sharedRoot();
    OcspResponder responder;
    // Must stay below root and responder: members are initialised in the order of their
    // declaration, and this initialiser uses both.
    const Identity leaf = issue(root, {responder.accessExtension()});
    Environment env;
};

// Here the openssl program is the responder, so requests and responses have to suit an
// implementation that shares nothing with the fixture's responder.
TEST(OcspWithOpenssl, RefusesARevokedPeerInBothRolesByGetAndPost) {
    const Identity& root = sharedRoot();
    // The port is chosen before the certificates are issued, because the address of the responder
    // is written into them.
    const int port = freePort();
    const std::pair<std::string, std::string> access{"authorityInfoAccess", concat("OCSP;URI:http://127.0.0.1:", port)};
    const Identity good = issue(root, {access}), revoked = issue(root, {access}), stranger = issue(root, {access});
    const Identity signer =
        root.issue({.subject = "CN=Responder", .extensions = {{"extendedKeyUsage", "OCSPSigning"}}});
    // This is openssl's certificate index, with fields separated by tabs: state, expiry,
    // revocation date, serial number, file name and subject. A valid entry has an empty revocation
    // date, hence the two tabs after its expiry. The stranger has no entry, so the responder does
    // not know it and its status stays undetermined.
    const std::string index =
        concat("V\t491231000000Z\t\t", toHex(good.parsed()->serialNumber()), "\tunknown\t/CN=good\n",
               "R\t491231000000Z\t200101000000Z\t", toHex(revoked.parsed()->serialNumber()), "\tunknown\t/CN=bad\n");
    Process server(concat("openssl ocsp -index ", writeTemporaryFile(asBytes(index)), " -CA ", root.certificateFile(),
                          " -rsigner ", signer.certificateFile(), " -rkey ", signer.keyFile(), " -port ", port));
    // Without this wait the first judgement could find the port still closed, and would be
    // undetermined instead of good.
    ASSERT_TRUE(server.prints("waiting for OCSP client connections"));

    for (const Protocol version : {Protocol::Tls12, Protocol::Tls13}) {
        SCOPED_TRACE(nameOf(version));
        // Applies the same checks to whichever side validates, and returns the environment so that
        // the caller can add to it. GET goes with TLS 1.3 and POST with TLS 1.2, so the two rounds
        // cover both methods.
        const auto checking = [&](Environment& env) -> Environment& {
            return env.only(version)
                .set(ZEL_OCSP_ENABLE)
                .set(ZEL_OCSP_NONCE_CHECK_ENABLE)
                .set(ZEL_OCSP_RETRIEVE_VIA_GET, version == Protocol::Tls13);
        };
        Environment clients, goodServers, revokedServers;
        checking(clients.client());
        EXPECT_EQ(judge(clients, good), kGood);
        EXPECT_EQ(judge(clients, stranger), kUndetermined);
        EXPECT_EQ(ConnectionPair(clients, goodServers.server(good).only(version)).handshake(), kSuccess);
        ConnectionPair refusal(clients, revokedServers.server(revoked).only(version));
        EXPECT_EQ(refusal.handshake().client, ZEL_ERROR_BAD_CERT);
        EXPECT_EQ(refusal.client.get(ZEL_LAST_VALIDATION_ERROR_INCLUDING_WARNINGS), ZELVAL_ERROR_REVOKED_CERT);

        // Now the roles are swapped: the server validates, which needs a session type with client
        // authentication, and the client presents the revoked certificate.
        Environment servers, revokedClients;
        checking(servers.server(good)).set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
        revokedClients.client().store(TestStore().addKey("client", revoked)).only(version);
        ConnectionPair login(revokedClients, servers);
        // The handshake status is merely required to be a failure; the validation error on the
        // next line pins down the reason.
        EXPECT_NE(login.handshake().server, ZEL_OK);
        EXPECT_EQ(login.server.get(ZEL_LAST_VALIDATION_ERROR_INCLUDING_WARNINGS), ZELVAL_ERROR_REVOKED_CERT);
    }
}

// Each case replaces the responder's answer and judges the same leaf again. Fields that a case
// leaves out keep the defaults of OcspSpec, so it differs from a good answer just in what it
// names.
TEST_F(Ocsp, BelievesOnlyAFreshResponseOfAnAuthorisedResponder) {
    // The spec is taken by value, so the subject and the usage can be added without touching the
    // caller's. A spec passed without a key kind would not get P256 from the default argument,
    // which is why the calls below name one.
    const auto responderUnder = [](const Identity& issuer, CertificateSpec spec = {.key = KeyKind::P256}) {
        spec.subject = "CN=Responder";
        spec.extensions.emplace("extendedKeyUsage", "OCSPSigning");
        return issuer.issue(spec);
    };
    // Has the subject of the real root but a key of its own, so a validator that compared names
    // alone would accept what it signs.
    const Identity namesake = makeRoot({.subject = root.parsed()->subject().toString(), .key = KeyKind::P256});
    const Verdict forged = refused(ZELVAL_ERROR_SIGNATURE_MISMATCH);
    const Verdict unauthorised = refused(ZELVAL_ERROR_OCSP_BAD_KEYUSAGE_XTN);
    // The times are offsets from now. An answer without nextUpdate is good while recent but
    // refused when 48 hours old, so leaving the field out does not make an answer last for ever.
    // An outdated answer gets a different error for good and for revoked, and both are refusals.
    const std::tuple<const char*, OcspSpec, Verdict> cases[] = {
        {"by key", {.byKey = true}, kGood},
        {"no nextUpdate", {.nextUpdate = std::nullopt}, kGood},
        {"delegate", {.signer = responderUnder(root), .byKey = true}, kGood},
        {"EdDSA", {.signer = responderUnder(root, {.key = KeyKind::Ed25519})}, kGood},
        {"revoked", {.status = OcspStatus::Revoked}, kRevoked},
        {"unknown", {.status = OcspStatus::Unknown}, kUndetermined},
        {"corrupt", {.corruptSignature = true}, forged},
        {"corrupt EdDSA",
         {.signer = responderUnder(root, {.key = KeyKind::Ed25519}), .corruptSignature = true},
         forged},
        {"namesake", {.signer = namesake}, unauthorised},
        {"namesake's delegate", {.signer = responderUnder(namesake)}, unauthorised},
        {"itself", {.signer = leaf}, unauthorised},
        {"expired delegate", {.signer = responderUnder(root, {.key = KeyKind::P256, .notAfter = -1min})}, unauthorised},
        {"stale", {.thisUpdate = -2h, .nextUpdate = -1min}, refused(ZELVAL_ERROR_OCSP_OLDBUTGOOD)},
        {"old", {.thisUpdate = -48h, .nextUpdate = std::nullopt}, refused(ZELVAL_ERROR_OCSP_OLDBUTGOOD)},
        {"stale and revoked",
         {.status = OcspStatus::Revoked, .thisUpdate = -2h, .nextUpdate = -1h},
         refused(ZELVAL_ERROR_OCSP_OLDBUTREVOKED)},
        {"early", {.thisUpdate = 30min}, refused(ZELVAL_ERROR_OCSP_UNKNOWNRESPONSE)},
    };
    for (const auto& [name, spec, verdict] : cases) {
        responder.answer(leaf, root, spec);
        EXPECT_EQ(judge(env, leaf), verdict) << name;
    }

    // The certificate may be identified by SHA-256 hashes as well. The two answers after this one
    // are correctly signed but speak of something else: first another certificate of the same
    // root, then the leaf's serial number under the namesake. In the latter the issuer's name
    // matches, and the hash of its key is what gives it away.
    responder.replyAlways({makeOcspResponse(leaf, root, {.idHash = "SHA256"})});
    EXPECT_EQ(judge(env, leaf), kGood);
    responder.replyAlways({makeOcspResponse(issue(root), root)});
    EXPECT_EQ(judge(env, leaf), refused(ZELVAL_ERROR_OCSP_UNKNOWNRESPONSE));
    responder.replyAlways({makeOcspResponse(leaf, namesake, {.signer = root})});
    EXPECT_EQ(judge(env, leaf), refused(ZELVAL_ERROR_OCSP_UNKNOWNRESPONSE));
}

// Damages a revoked answer one byte at a time and hands it straight to the validator, with no
// responder or connection in between, which keeps three runs per byte affordable.
TEST_F(Ocsp, NoDamagedResponseTurnsRevokedIntoGood) {
    const Bytes sound = makeOcspResponse(leaf, root, {.status = OcspStatus::Revoked});
    const CertificatePtr certificate = leaf.parsed(), issuer = root.parsed();
    for (size_t i = 0; i < sound.size(); ++i) {
        // In DER the revoked status is tagged 0xA1 and the good status 0x80. As 0xA1 ^ 0x21 =
        // 0x80, the second flip turns the one tag into the other; the signature must then expose
        // the change.
        for (const uint8_t flip : {0x01, 0x21, 0x80}) {
            Bytes damaged = sound;
            damaged[i] ^= flip;
            const auto response = ZELASNOcspResponse::read(damaged);
            // Damage that already stops the parser cannot yield a good verdict, so there is
            // nothing left to check.
            if (!response) continue;
            EXPECT_NE(response->validateNotRevoked(defaultAlgorithmFactory(), {*certificate, *issuer}).status,
                      ValidationStatus::Ok);
        }
    }
}

TEST_F(Ocsp, TrustsAResponderFromTheKeyStore) {
    // Self-signed, so root has not authorised it, even though it carries the usage for signing
    // OCSP answers. Trust can come from the store alone.
    const Identity local = makeSelfSigned({.key = KeyKind::P256, .extensions = {{"extendedKeyUsage", "OCSPSigning"}}});
    responder.answer(leaf, root, {.signer = local});
    EXPECT_EQ(judge(env, leaf), refused(ZELVAL_ERROR_OCSP_BAD_KEYUSAGE_XTN));
    Environment trusting;
    // The store names root as well as local, because the leaf's own chain still has to end at a
    // trusted certificate.
    EXPECT_EQ(judge(trusting.client().store(TestStore().trust(root).trust(local)).set(ZEL_OCSP_ENABLE), leaf), kGood);
}

TEST_F(Ocsp, ChecksTheNonceOnlyWhenAsked) {
    env.set(ZEL_OCSP_NONCE_CHECK_ENABLE).set(ZEL_OCSP_NONCE_SIZE, 20);
    EXPECT_EQ(judge(env, leaf), kGood);
    // Nobody set this attribute: asking for the check has switched on the generation too, as there
    // would be no nonce to compare otherwise.
    EXPECT_EQ(env.get(ZEL_OCSP_NONCE_GENERATION_ENABLE), ZEL_TRUE);
    // The pattern spells out a DER octet string: tag 04, length 0x14 = 20 as configured, then 20
    // bytes as 40 hexadecimal digits.
    EXPECT_THAT(describeRequest(responder.requests().back().body),
                testing::ContainsRegex("OCSP Nonce: *\n *0414[0-9A-F]{40}\n"));
    responder.answer(leaf, root, {.dropNonce = true});
    EXPECT_EQ(judge(env, leaf), refused(ZELVAL_ERROR_OCSP_MISSING_NONCE));
    // This nonce has the right length and the wrong bytes, so a comparison of lengths would not
    // notice it.
    responder.answer(leaf, root, {.nonce = Bytes(20, 1)});
    EXPECT_EQ(judge(env, leaf), refused(ZELVAL_ERROR_OCSP_BAD_NONCE));

    // The responder still sends the wrong nonce set above. With generation but no check the answer
    // is accepted, while the request does carry a nonce.
    Environment lenient;
    EXPECT_EQ(judge(lenient.client().set(ZEL_OCSP_ENABLE).set(ZEL_OCSP_NONCE_GENERATION_ENABLE), leaf), kGood);
    EXPECT_THAT(describeRequest(responder.requests().back().body), HasSubstr("OCSP Nonce"));
}

TEST_F(Ocsp, SignsRequests) {
    // The number is read according to the kind of key: 1 selects MD5 for RSA, but the P-256 key
    // signs with SHA-1 under the same number.
    const std::tuple<KeyKind, int, const char*> cases[] = {{KeyKind::Rsa2048, 0, "sha1WithRSAEncryption"},
                                                           {KeyKind::Rsa2048, 1, "md5WithRSAEncryption"},
                                                           {KeyKind::P256, 1, "ecdsa-with-SHA1"}};
    for (const auto& [key, algorithm, name] : cases) {
        Environment signing;
        signing.client().store(TestStore().addKey("signer", sharedIdentity(key))).set(ZEL_OCSP_ENABLE);
        signing.set(ZEL_OCSP_REQUEST_SIGKEYLABEL, "signer").set(ZEL_OCSP_REQUEST_SIGALG, algorithm);
        // GET is requested, yet the signature and certificate make the request too long for a URL,
        // so it has to go out as POST.
        EXPECT_EQ(judge(signing.set(ZEL_OCSP_RETRIEVE_VIA_GET), leaf), kGood);

        const HttpRequest request = responder.requests().back();
        ASSERT_EQ(request.method, "POST") << "too long for GET";
        EXPECT_THAT(describeRequest(request.body), testing::AllOf(HasSubstr(name), HasSubstr("Requestor Name")));
        // The parser advances the pointer it is given, so it gets this copy and not the body's
        // own.
        const uint8_t* next = request.body.data();
        const Owned<OCSP_REQUEST, OCSP_REQUEST_free> native(
            d2i_OCSP_REQUEST(nullptr, &next, static_cast<long>(request.body.size())));
        // OCSP_NOVERIFY skips the signer's chain but still checks the signature. No certificates
        // are passed in, so the signer's must travel inside the request.
        EXPECT_EQ(OCSP_request_verify(native.get(), nullptr, nullptr, OCSP_NOVERIFY), 1);
    }
}

// The two responders contradict each other, configured saying revoked and the fixture's saying
// good, so the verdict reveals which of them was believed.
TEST_F(Ocsp, AsksTheRespondersInTheConfiguredOrder) {
    OcspResponder configured;
    configured.answer(leaf, root, {.status = OcspStatus::Revoked});
    Environment aiaFirst, urlAlone, off;
    env.set(ZEL_OCSP_URL, configured.url());
    aiaFirst.client().set(ZEL_OCSP_URL, configured.url()).set(ZEL_OCSP_ENABLE).set(ZEL_OCSP_CHECK_AIA_FIRST);
    // This one has a URL but not ZEL_OCSP_ENABLE, so the responder named in the certificate is not
    // open to it.
    urlAlone.client().set(ZEL_OCSP_URL, configured.url());
    EXPECT_EQ(judge(env, leaf), kRevoked);
    EXPECT_EQ(judge(off.client(), leaf), kGood);
    // Has to come before aiaFirst is judged. Up to here the configured responder settled the first
    // judgement, and the environment without OCSP asked nobody.
    EXPECT_TRUE(responder.requests().empty());
    EXPECT_EQ(judge(aiaFirst, leaf), kGood);

    // Once the configured responder fails, env falls back on the one in the certificate. urlAlone
    // has no second source, so its status remains undetermined.
    configured.replyAlways({.status = 503});
    EXPECT_EQ(judge(env, leaf), kGood);
    EXPECT_EQ(judge(urlAlone, leaf), kUndetermined);
}

// One socket serves all the judgements, so its attributes can be read after each, and a value left
// over from the previous one would show.
TEST_F(Ocsp, ChecksIntermediatesAndReportsWhoseStatusIsUnknown) {
    const Identity ca = root.issueCa({.key = KeyKind::P256, .extensions = {responder.accessExtension()}});
    const Identity withoutAia = ca.issue({.subject = "CN=plain", .key = KeyKind::P256});
    // The responder can vouch for the intermediate; the certificate below it names no responder,
    // and is therefore the one reported under both attributes.
    responder.answer(ca, root);
    const Socket socket(env);
    EXPECT_EQ(judge(socket, withoutAia), kUndetermined);
    EXPECT_EQ(socket.get(ZEL_UNKNOWNREVOCATIONSTATUS_SUBJECT), terminated("CN=plain"));
    EXPECT_EQ(socket.get(ZEL_UNKNOWNREVOCATIONSTATUS_SUBJECT_NOAIA), terminated("CN=plain"));

    // This peer names a responder that has no answer for it. It is reported as unknown, but the
    // attribute for certificates without a responder must be empty again instead of still holding
    // CN=plain.
    EXPECT_EQ(judge(socket, issue(root, {responder.accessExtension()})), kUndetermined);
    EXPECT_EQ(socket.get(ZEL_UNKNOWNREVOCATIONSTATUS_SUBJECT), terminated("CN=localhost"));
    EXPECT_EQ(socket.get(ZEL_UNKNOWNREVOCATIONSTATUS_SUBJECT_NOAIA), "");

    // A revoked intermediate refuses the whole chain, and the subject reported is the
    // intermediate's, not that of the peer.
    responder.answer(ca, root, {.status = OcspStatus::Revoked});
    EXPECT_EQ(judge(socket, withoutAia), kRevoked);
    EXPECT_EQ(socket.get(ZEL_VALIDATIONFAIL_SUBJECT), terminated(ca.parsed()->subject().toString()));
}

TEST_F(Ocsp, ADeadSlowOrOversizedResponderLeavesTheStatusUndetermined) {
    const Bytes response = makeOcspResponse(leaf, root);
    Environment dead, small, exact, noLibrary, selecting;
    // Nothing listens on the free port, so the connection is refused at once.
    EXPECT_EQ(judge(dead.client().set(ZEL_OCSP_URL, concat("http://127.0.0.1:", freePort())), leaf), kUndetermined);
    // The HTTP library is looked up by this name at run time; if it cannot be loaded, the status
    // is undetermined and validation still returns a verdict.
    noLibrary.client().set(ZEL_OCSP_ENABLE).set(ZEL_LIBCURLNAME, "libabsent.so");
    EXPECT_EQ(judge(noLibrary, leaf), kUndetermined);

    // The limits are one byte below the response's size and exactly that size, which fixes the
    // limit as inclusive.
    small.client().set(ZEL_OCSP_ENABLE).set(ZEL_OCSP_MAX_RESPONSE_SIZE, static_cast<int>(response.size() - 1));
    exact.client().set(ZEL_OCSP_ENABLE).set(ZEL_OCSP_MAX_RESPONSE_SIZE, static_cast<int>(response.size()));
    // When the size is not announced, the limit can only be enforced while the body is being read,
    // so both ways are tried.
    for (const bool sizeUnknown : {false, true}) {
        responder.replyAlways({.body = response, .sizeUnknown = sizeUnknown});
        EXPECT_EQ(judge(small, leaf), kUndetermined);
        EXPECT_EQ(judge(exact, leaf), kGood);
    }
    // With polling switched off the wait takes another path. It is shown to work on a sound answer
    // first, so that the later timeout cannot be mistaken for a path that fails every time.
    selecting.client().set(ZEL_OCSP_ENABLE).set(ZEL_HTTP_POLL_ENABLE, ZEL_FALSE).set(ZEL_OCSP_TIMEOUT, 1);
    EXPECT_EQ(judge(selecting, leaf), kGood);
    responder.replyAlways({toBytes(asBytes("<html>"))});
    EXPECT_EQ(judge(exact, leaf), kUndetermined);

    responder.replyAlways({.hang = true});
    EXPECT_EQ(judgeAfterTimeout(env.set(ZEL_OCSP_TIMEOUT, 1), leaf), kUndetermined);
    EXPECT_EQ(judgeAfterTimeout(selecting, leaf), kUndetermined);
}

// A chain of redirections leads from twice to once and from there to the responder, so reaching a
// good verdict takes two hops from twice and one from once.
TEST_F(Ocsp, FollowsOnlySoManyRedirectionsAndOnlyToHttp) {
    const auto redirecting = [](const std::string& url) {
        // The handler keeps its own copy of the address, as it runs long after the string it was
        // made from is gone.
        return [url](const HttpRequest&) { return HttpReply{.status = 302, .headers = "Location: " + url + "\r\n"}; };
    };
    const HttpServer once(redirecting(responder.url())), twice(redirecting(once.url()));
    // A setting of 0 still allows one redirection: once succeeds and twice does not. With 2 both
    // hops are followed, while 11 fares no better than 0 and so is not taken as a larger
    // allowance.
    const std::tuple<const HttpServer&, int, Verdict> cases[] = {
        {once, 0, kGood}, {twice, 0, kUndetermined}, {twice, 2, kGood}, {twice, 11, kUndetermined}};
    for (const auto& [server, follows, verdict] : cases) {
        Environment following;
        following.client().set(ZEL_OCSP_URL, server.url()).set(ZEL_OCSP_MAX_FOLLOWS, follows);
        EXPECT_EQ(judge(following, leaf), verdict) << follows;
    }

    // The file holds an answer about leaf, but another certificate is judged. Had the file been
    // read, the verdict would be a refusal for an unknown response; undetermined shows that it was
    // not.
    const std::string file = "file://" + writeTemporaryFile(makeOcspResponse(leaf, root));
    EXPECT_EQ(judge(env, issue(root, {{"authorityInfoAccess", "OCSP;URI:" + file}})), kUndetermined);
    const Listener other;
    // The handler is called here with an empty request just to obtain its reply, which then serves
    // as a fixed one.
    responder.replyAlways(redirecting(concat("ftp://127.0.0.1:", other.port(), "/"))({}));
    EXPECT_EQ(judge(env, leaf), kUndetermined);
    // The listener accepts nothing, so an attempted connection would wait in its queue and make it
    // readable. A result of 0 shows that none was made.
    pollfd waiting{other.descriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 0), 0);
}

TEST_F(Ocsp, GoesThroughTheProxy) {
    // Names under .invalid do not resolve, so a good verdict can come about through the proxy
    // alone, whose part the fixture's responder plays.
    env.set(ZEL_OCSP_URL, "http://ocsp.invalid/status").set(ZEL_OCSP_RETRIEVE_VIA_GET).set(ZEL_OCSP_GET_VIA_HEADER);
    env.set(ZEL_OCSP_PROXY_SERVER_NAME, "127.0.0.1").set(ZEL_OCSP_PROXY_SERVER_PORT, responder.port());
    EXPECT_EQ(judge(env, leaf), kGood);
    ASSERT_EQ(responder.requests().size(), 1U);
    // A proxy is sent the full URL in the request line. The request is Base64 in the path: DER
    // begins with the byte 0x30, whose first six bits are 12, the letter M.
    EXPECT_THAT(responder.requests()[0].head,
                testing::AllOf(testing::StartsWith("GET http://ocsp.invalid/status/M"), HasSubstr("\r\nVia: ")));
}

TEST_F(Ocsp, GoesThroughTheApplicationsCallback) {
    // These are static because the callback has to be a plain function pointer, and a lambda that
    // converts to one cannot capture.
    static Bytes response, request;
    static std::string seen;
    response = makeOcspResponse(leaf, root, {.status = OcspStatus::Revoked});
    const zel_http_transfer_callback transfer = [](zel_handle, const char* url, const char* proxy, unsigned char post,
                                                   const char* type, const char* body, char* buffer, int* length,
                                                   int* code) {
        seen = concat(url, ' ', proxy, ' ', post, ' ', type);
        request = decodeBase64(body);
        // Without a buffer just the length and the code are reported, so a caller may ask for the
        // size first.
        if (buffer) std::ranges::copy(response, buffer);
        *length = static_cast<int>(response.size());
        *code = 200;
        return 0;
    };
    env.set(ZEL_HTTP_TRANSFER_CALLBACK, transfer).set(ZEL_OCSP_MAX_RESPONSE_SIZE, 1000);
    env.set(ZEL_OCSP_PROXY_SERVER_NAME, "proxy").set(ZEL_OCSP_PROXY_SERVER_PORT, 3128);
    // The fixture's responder would have said good, so this verdict came through the callback.
    EXPECT_EQ(judge(env, leaf), kRevoked);
    EXPECT_EQ(seen, responder.url() + " proxy:3128 1 application/ocsp-request");
    EXPECT_THAT(describeRequest(request), HasSubstr("Serial Number: " + toHex(leaf.parsed()->serialNumber())));
    EXPECT_TRUE(responder.requests().empty());

    // The nonce alone fills the 1000 bytes allowed above, so the response around it must exceed
    // them.
    response = makeOcspResponse(leaf, root, {.nonce = Bytes(1000, 1)});
    EXPECT_EQ(judge(env, leaf), kUndetermined) << "too large";
}

// Traces the cache by its counters. The corrupt answer is a miss and is not kept, the good one is
// a second miss and is stored, and the third judgement hits it although the responder has changed
// its mind: one entry, one hit, two misses.
TEST_F(Ocsp, CachesSettledAnswersUntilTheyAreDue) {
    env.set(ZEL_OCSP_CLIENT_CACHE_SIZE, 2);
    responder.answer(leaf, root, {.corruptSignature = true});
    EXPECT_NE(judge(env, leaf), kGood);
    responder.answer(leaf, root, {.nextUpdate = 3s});
    EXPECT_EQ(judge(env, leaf), kGood);
    responder.answer(leaf, root, {.status = OcspStatus::Revoked});
    EXPECT_EQ(judge(env, leaf), kGood);
    EXPECT_EQ(env.get(ZEL_OCSPCACHE_STATS), terminated("size=2, entries=1, hits=1, misses=2\n"));

    // The good answer has now passed its nextUpdate. The next judgement sends the third request,
    // and the one after it is served from the cache, so the count stays at 3.
    sleepMilliseconds(3000);
    EXPECT_EQ(judge(env, leaf), kRevoked);
    EXPECT_EQ(judge(env, leaf), kRevoked);
    EXPECT_EQ(responder.requests().size(), 3U);

    Environment pkix;
    pkix.client()
        .set(ZEL_OCSP_ENABLE)
        .set(ZEL_OCSP_CLIENT_CACHE_SIZE, 2)
        .set(ZEL_PKIX_CERT_VALIDATION_MODE, ZEL_PKIX_CERT_VALIDATION_MODE_ON)
        .init();
    EXPECT_EQ(pkix.get(ZEL_OCSPCACHE_STATS), "");
}

// Two caches are stacked here, one for verdicts and one for OCSP answers. A verdict must not
// outlive the answer behind it, or a revocation would go unnoticed for longer than the responder
// allowed.
TEST_F(Ocsp, ACachedVerdictEndsWithTheAnswerThatItRestsOn) {
    env.set(ZEL_OCSP_CLIENT_CACHE_SIZE, 2).set(ZEL_VALIDATION_STATUS_CACHE_SIZE, 32);
    const auto statusThroughCache = [&] {
        const Bytes chain = leaf.chainEntries();
        return zel_validate_certificate_chain(Socket(env), chain.data(), static_cast<unsigned>(chain.size()));
    };
    responder.answer(leaf, root, {.nextUpdate = 3s});
    EXPECT_EQ(statusThroughCache(), ZEL_OK);
    responder.answer(leaf, root, {.status = OcspStatus::Revoked});
    EXPECT_EQ(statusThroughCache(), ZEL_OK);
    // No hits in the OCSP cache means that the second success came from the cached verdict.
    EXPECT_THAT(env.get(ZEL_OCSPCACHE_STATS), HasSubstr("hits=0,"));

    sleepMilliseconds(3000);
    EXPECT_EQ(statusThroughCache(), ZEL_ERROR_CERT_VALIDATION);
}

TEST_F(Ocsp, ThreadsShareASmallCache) {
    // Initialised before the threads start, so they share one ready cache instead of racing to set
    // it up.
    ASSERT_EQ(env.set(ZEL_OCSP_CLIENT_CACHE_SIZE, 2).init(), ZEL_OK);
    std::vector<std::jthread> threads;
    // Four peers compete for two entries, so entries keep being pushed out, and an answer handed
    // to the wrong peer would show as the wrong verdict.
    for (const OcspStatus status : {OcspStatus::Good, OcspStatus::Revoked, OcspStatus::Good, OcspStatus::Revoked}) {
        const Identity peer = issue(root, {responder.accessExtension()});
        responder.answer(peer, root, {.status = status});
        threads.emplace_back([=, this] {
            for (int i = 0; i < 10; ++i) EXPECT_EQ(judge(env, peer), status == OcspStatus::Good ? kGood : kRevoked);
        });
    }
    // Destroying a jthread joins it, so the counters are read after the last judgement.
    threads.clear();
    EXPECT_THAT(env.get(ZEL_OCSPCACHE_STATS), HasSubstr("entries=2,"));
}

TEST_F(Ocsp, ACrlSettlesWhatTheResponderDoesNot) {
    // The list revokes nobody, so a good verdict for a peer that the responder does not know must
    // rest on it.
    const HttpServer lists([&](const HttpRequest&) { return HttpReply{makeCrl(root)}; });
    const Identity both = issue(root, {responder.accessExtension(), {"crlDistributionPoints", "URI:" + lists.url()}});
    env.set(ZEL_LDAP_SERVER, "URI");
    responder.answer(both, root, {.status = OcspStatus::Revoked});
    EXPECT_EQ(judge(env, both), kRevoked);
    // A revoked answer is final, so the list is not even fetched.
    EXPECT_TRUE(lists.requests().empty());
    responder.answer(both, root, {.status = OcspStatus::Unknown});
    EXPECT_EQ(judge(env, both), kGood);
}

}  // namespace
}  // namespace zel::test
