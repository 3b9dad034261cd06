// CRLs from HTTP distribution points, and what a CRL must be to count.

#include "revocation/verdict.h"
#include "support/crl.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace zel::test {
namespace {

// Tests publish replies on a local web server and judge certificates whose distribution point is a
// URL on it, mostly leaf with /root.crl.
class HttpCrl : public testing::Test {
protected:
    // "URI" in place of a host name turns on fetching from the URLs in certificates; "uri" does
    // not.
    HttpCrl() { env.client().set(ZEL_LDAP_SERVER, "URI"); }

    // Replaces the target's earlier reply, so a test can serve one list after another. The lock is
    // for the server's handler, which reads the map.
    void publish(HttpReply reply, const std::string& target = "/root.crl") {
        const std::lock_guard lock(mutex);
        published[target] = std::move(reply);
    }
    std::pair<std::string, std::string> pointAt(const std::string& target) const {
        return {"crlDistributionPoints", "URI:" + server.url(target)};
    }

    std::mutex mutex;
    std::map<std::string, HttpReply> published;
    // Declared after the mutex and the map, which its handler uses, so it is destroyed before
    // them. It comes before leaf, which needs its URL.
    const HttpServer server{[this](const HttpRequest& request) {
        const std::lock_guard lock(mutex);
        return published.contains(request.target) ? published[request.target] : HttpReply{.status = 404};
    }};
    const Identity& root = sharedRoot();
    const Identity leaf = issue(root, {pointAt("/root.crl")});
    Environment env;
};

TEST_F(HttpCrl, AHandshakeRefusesARevokedServer) {
    const Identity revoked = issue(root, {pointAt("/root.crl")});
    // The revoked certificate is the second of three, so the search must go past the first entry.
    publish({makeCrl(root, {.revoked = {issue(root), revoked, sharedIdentity()}})});
    Environment goodServers, revokedServers;
    EXPECT_EQ(ConnectionPair(env.only(Protocol::Tls13), goodServers.server(leaf).only(Protocol::Tls13)).handshake(),
              kSuccess);
    EXPECT_EQ(ConnectionPair(env, revokedServers.server(revoked).only(Protocol::Tls13)).handshake().client,
              ZEL_ERROR_BAD_CERT);
    EXPECT_EQ(judge(env, revoked), kRevoked);
}

// A web server of another make answers in its own way: HTTP/1.0, and the connection closes after each reply.
TEST_F(HttpCrl, AStandardWebServerServesTheList) {
    const TempDir site;
    // Chosen before the server starts, because the URL goes into the certificates and the revoked
    // one into the list it serves.
    const int port = freePort();
    const std::pair<std::string, std::string> point{"crlDistributionPoints",
                                                    concat("URI:http://127.0.0.1:", port, "/root.crl")};
    const Identity good = issue(root, {point}), revoked = issue(root, {point});
    site.write("root.crl", asText(makeCrl(root, {.revoked = {revoked}})));
    // The -u keeps Python from holding back its output, which the next line waits for.
    Process web(concat("python3 -u -m http.server ", port, " --bind 127.0.0.1 --directory ", site.path()));
    ASSERT_TRUE(web.prints("Serving HTTP"));

    for (const Protocol version : {Protocol::Tls12, Protocol::Tls13}) {
        SCOPED_TRACE(nameOf(version));
        Environment clients, goodServers, revokedServers;
        clients.client().set(ZEL_LDAP_SERVER, "URI").only(version);
        EXPECT_EQ(ConnectionPair(clients, goodServers.server(good).only(version)).handshake(), kSuccess);
        ConnectionPair refusal(clients, revokedServers.server(revoked).only(version));
        EXPECT_EQ(refusal.handshake().client, ZEL_ERROR_BAD_CERT);
        EXPECT_EQ(refusal.client.get(ZEL_LAST_VALIDATION_ERROR_INCLUDING_WARNINGS), ZELVAL_ERROR_REVOKED_CERT);
    }
    EXPECT_TRUE(web.prints("GET /root.crl HTTP/1.1\" 200"));
}

TEST_F(HttpCrl, BelievesOnlyACurrentCompleteListOfTheIssuer) {
    const auto scoped = [](const std::string& scope, std::vector<Identity> revoked = {}) {
        return CrlSpec{.revoked = std::move(revoked),
                       .extensions = {{"issuingDistributionPoint", "critical," + scope}}};
    };
    // The forged list names the root as issuer but is signed by leaf. A list for one reason cannot
    // clear a certificate, which may be revoked for another, hence kNoCrl; if the certificate is
    // on it, that is enough for kRevoked. A list for authorities says nothing about leaf, which is
    // not one.
    const std::tuple<const char*, CrlSpec, Verdict> cases[] = {
        {"plain", {}, kGood},
        {"forged", {.signer = leaf}, refused(ZELVAL_ERROR_SIGNATURE_MISMATCH)},
        {"stale", {.thisUpdate = -2h, .nextUpdate = -1min}, refused(ZELVAL_ERROR_CRL_EXPIRED)},
        {"early", {.thisUpdate = 30min}, refused(ZELVAL_ERROR_CRL_NOT_YET_VALID)},
        {"delta", {.extensions = {{"2.5.29.27", "critical,DER:02:01:01"}}}, kNoCrl},
        {"this point", scoped("onlyuser:TRUE,fullname:URI:" + server.url("/root.crl")), kGood},
        {"other point", scoped("fullname:URI:" + server.url("/other.crl")), refused(ZELVAL_ERROR_DIST_PTS_DONT_MATCH)},
        {"authorities only", scoped("onlyCA:TRUE"), kNoCrl},
        {"one reason", scoped("onlysomereasons:keyCompromise"), kNoCrl},
        {"one reason, listed", scoped("onlysomereasons:keyCompromise", {leaf}), kRevoked},
    };
    for (const auto& [name, spec, verdict] : cases) {
        publish({makeCrl(root, spec)});
        EXPECT_EQ(judge(env, leaf), verdict) << name;
    }
    publish({makeCrl(root, scoped("indirectCRL:TRUE"))});
    EXPECT_EQ(judge(env, leaf).reason, ZELVAL_ERROR_INDIRECT_CRL_NOT_SUPPORTED);
    // The other root has the same private key, so the signature fits and the issuer gives the list
    // away.
    publish({makeCrl(makeRoot({.privateKey = root.privateKey}))});
    EXPECT_EQ(judge(env, leaf), refused(ZELVAL_ERROR_DIST_PTS_DONT_MATCH)) << "another issuer's";

    // The CA may sign certificates, but its keyUsage leaves out cRLSign, so its own list does not
    // count.
    const Identity ca = root.issueCa({.key = KeyKind::P256, .extensions = {{"keyUsage", "critical,keyCertSign"}}});
    publish({makeCrl(ca)}, "/ca.crl");
    EXPECT_EQ(judge(env, issue(ca, {pointAt("/ca.crl")})), refused(ZELVAL_ERROR_NO_SIGN_AUTH));
}

TEST_F(HttpCrl, ADeadSlowOrOversizedPointGivesNoCrl) {
    const std::string deadPoint = concat("URI:http://127.0.0.1:", freePort(), "/");
    const Bytes crl = makeCrl(root);
    // The limit is exactly the size of the empty list, so that one passes and a list with one
    // entry is too large.
    env.set(ZEL_HTTP_CDP_TIMEOUT, 1).set(ZEL_HTTP_CDP_MAX_RESPONSE_SIZE, static_cast<int>(crl.size()));
    EXPECT_EQ(judge(env, leaf), kNoCrl);
    EXPECT_EQ(judge(env, issue(root, {{"crlDistributionPoints", deadPoint}})), kNoCrl);
    publish({crl});
    // The dead point comes first, and the next one in the same extension is tried after it.
    EXPECT_EQ(judge(env, issue(root, {{"crlDistributionPoints", deadPoint + ",URI:" + server.url("/root.crl")}})),
              kGood);
    publish({makeCrl(root, {.revoked = {sharedIdentity()}})});
    EXPECT_EQ(judge(env, leaf), kNoCrl);
    // One byte short stays within the limit but is no whole list.
    publish({Bytes(crl.begin(), crl.end() - 1)});
    EXPECT_EQ(judge(env, leaf), kNoCrl);
    publish({.hang = true});
    EXPECT_EQ(judgeAfterTimeout(env, leaf), kNoCrl);
}

// Whatever brings in HTTP brings in the distribution points, with or without a directory server.
TEST_F(HttpCrl, FollowsAPointWithoutAnLdapServer) {
    publish({makeCrl(root, {.revoked = {leaf}})});
    constexpr Verdict kRefused{ZEL_ERROR_BAD_CERT, ZELVAL_ERROR_REVOKED_CERT};
    const struct {
        const char* what;
        void (*configure)(Environment&);
        Verdict verdict;
    } cases[] = {
        {"OCSP", [](Environment& clients) { clients.set(ZEL_OCSP_ENABLE); }, kRefused},
        {"a library", [](Environment& clients) { clients.set(ZEL_LIBCURLNAME, "libcurl.so.4"); }, kRefused},
        {"points disabled", [](Environment& clients) { clients.set(ZEL_OCSP_ENABLE).set(ZEL_URI_CDP_DISABLE); },
         kUndetermined},
        {"no HTTP", [](Environment&) {}, kGood},
    };
    for (const auto& [what, configure, verdict] : cases) {
        SCOPED_TRACE(what);
        const size_t requestsBefore = server.requests().size();
        for (const Protocol version : {Protocol::Tls12, Protocol::Tls13}) {
            Environment clients, servers;
            configure(clients.client());
            ConnectionPair pair(clients.only(version), servers.server(leaf).only(version));
            const int status = pair.handshake().client;
            EXPECT_EQ((Verdict{status, pair.client.get(ZEL_LAST_VALIDATION_ERROR_INCLUDING_WARNINGS)}), verdict);
        }
        // Each connection has new environments and so fetches for itself: one request for each of
        // the two versions where the list is used, and none elsewhere. The difference is taken
        // because server counts on through all cases.
        EXPECT_EQ(server.requests().size() - requestsBefore, verdict == kRefused ? 2U : 0U);
    }
}

TEST_F(HttpCrl, FetchesOnlyWhenTheSettingsAndTheSchemeAllow) {
    const Bytes crl = makeCrl(root, {.revoked = {leaf}});
    publish({crl});
    Environment lowerCase, disabled;
    EXPECT_EQ(judge(lowerCase.client().set(ZEL_LDAP_SERVER, "uri"), leaf), kNoCrl);
    EXPECT_EQ(judge(disabled.client().set(ZEL_LDAP_SERVER, "URI").set(ZEL_URI_CDP_DISABLE), leaf), kUndetermined);
    EXPECT_TRUE(server.requests().empty());

    const std::string file = "file://" + writeTemporaryFile(crl);
    // This new certificate is not on the list, so reading the file would give kGood.
    EXPECT_EQ(judge(env, issue(root, {{"crlDistributionPoints", "URI:" + file}})), kUndetermined);
    // The list in the file names leaf, so following the redirect to it would give kRevoked.
    publish({.status = 302, .headers = "Location: " + file + "\r\n"});
    EXPECT_EQ(judge(env, leaf), kNoCrl);
}

TEST_F(HttpCrl, GoesThroughTheProxy) {
    // A proxy is sent the whole URL as request target, so that is the key here. Names under
    // .invalid do not resolve, so the list can come through the proxy alone.
    publish({makeCrl(root)}, "http://crl.invalid/root.crl");
    env.set(ZEL_HTTP_PROXY_SERVER_NAME, "127.0.0.1").set(ZEL_HTTP_PROXY_SERVER_PORT, server.port());
    EXPECT_EQ(judge(env, issue(root, {{"crlDistributionPoints", "URI:http://crl.invalid/root.crl"}})), kGood);
}

TEST_F(HttpCrl, CachesAListButNotAForgery) {
    env.set(ZEL_HTTP_CRL_CACHE_SIZE, 4).set(ZEL_CRL_CACHE_SIZE, 1);
    const Identity revoked = issue(root, {pointAt("/root.crl")});
    publish({makeCrl(root, {.signer = leaf})});
    EXPECT_NE(judge(env, leaf), kGood);
    publish({makeCrl(root, {.revoked = {revoked}})});
    EXPECT_EQ(judge(env, leaf), kGood);
    EXPECT_EQ(judge(env, revoked), kRevoked);
    // One request for the forgery and one for the real list, which the last verdict takes from the
    // cache. Had the forgery been kept, leaf could not have turned out good.
    EXPECT_EQ(server.requests().size(), 2U);
    EXPECT_THAT(env.get(ZEL_CRLCACHE_STATS), HasSubstr("CRL cache via CDP URI:     size=4, entries=1, hits=1,"));
}

TEST_F(HttpCrl, OverrulingAMissingCrlHidesNothingElse) {
    zel_cert_validation_callback lenient{};
    // Accepts whatever certificate it is asked about, so the refusals below are not its to
    // overrule.
    lenient.validate = [](const unsigned char*, int) { return 0; };
    lenient.certificates = ZEL_CERTIFICATES_AS_RECEIVED;
    env.set(ZEL_CERT_VALIDATION_CALLBACK, &lenient);

    // Nothing is published at /missing.crl, so the CA's own status stays unknown, while the
    // certificates below it have a list.
    const Identity ca = root.issueCa({.key = KeyKind::P256, .extensions = {pointAt("/missing.crl")}});
    const Identity good = issue(ca, {pointAt("/ca.crl")}), revoked = issue(ca, {pointAt("/ca.crl")});
    publish({makeCrl(ca, {.revoked = {revoked}})}, "/ca.crl");
    // The missing list is overruled but stays on record as the reason.
    EXPECT_EQ(judge(env, good), (Verdict{ZEL_OK, ZELVAL_ERROR_NO_CRLS_FOR_CRL_DIST_PTS}));
    EXPECT_EQ(judge(env, revoked), kRevoked);
    EXPECT_NE(judge(env, issue(ca, {pointAt("/ca.crl"), {"1.2.3.4", "critical,DER:05:00"}})).status, ZEL_OK);
}

}  // namespace
}  // namespace zel::test
