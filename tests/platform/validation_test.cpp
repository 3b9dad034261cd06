/*
 * Checks how certificate chains are judged, using keys and certificates made on the spot.
 * Typically a root issues a CA and the CA a leaf; the root goes to managerFor() as trust anchor
 * and the CA to validate() as a helper. The manager builds a path, and the test compares the
 * status and, in places, the path or the record that the manager keeps of its last validation. A
 * table covers variations of a good chain, and separate tests cover path search, name matching,
 * logging, revocation and threads.
 */
#include <gmock/gmock.h>

#include <thread>

#include "platform/base/text.h"
#include "platform/validation/validator.h"
#include "support/pki.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;
using Status = ValidationStatus;

// Generating an RSA-2048 key takes far longer than a P-256 one, and a chain needs several. Other
// kinds pass unchanged, but RSA-2048 cannot be asked for through here. Specs that bring their own
// private key bypass this.
CertificateSpec quick(CertificateSpec spec = {}) {
    if (spec.key == KeyKind::Rsa2048) spec.key = KeyKind::P256;
    return spec;
}

CertificateSpec with(const std::string& extension, const std::string& value) {
    return {.extensions = {{extension, value}}};
}

// The empty second list means that the store offers no intermediates, so a CA has to reach
// validate() through its helpers.
ZELVALManager managerFor(const CertificateChain& anchors, const ValidationOptions& options = {},
                         std::shared_ptr<const RevocationChecker> revocation = {}) {
    return ZELVALManager(std::make_shared<ZELValidator>(ZELValidator{{anchors, {}}, options, std::move(revocation)}));
}

// The parts after expected have defaults, so a row spells out just what departs from a good chain.
// Values are positional: empty braces stand for an unchanged root, CA, leaf or set of options.
struct ChainCase {
    const char* name;
    Status expected;
    CertificateSpec root = {};
    CertificateSpec ca = {};
    CertificateSpec leaf = {};
    ValidationOptions options = {};
};

std::vector<ChainCase> chainCases() {
    const CertificateSpec expired{.notBefore = -48h, .notAfter = -24h};
    // 05 00 is a DER NULL. The content does not matter: the validator does not know the
    // identifier, and the critical mark alone must cause the refusal.
    const CertificateSpec unknownCritical = with("1.2.3.4", "critical,DER:05:00");
    const CertificateSpec mlDsa{.key = KeyKind::MlDsa87};
    // The three lax specs hold extensions without the critical mark. PKIX mode refuses them,
    // unless the matching option allows it.
    const CertificateSpec laxCa = with("basicConstraints", "CA:TRUE");
    const CertificateSpec laxNames = with("nameConstraints", "permitted;DNS:localhost");
    const CertificateSpec laxInhibit = with("inhibitAnyPolicy", "0");
    const CertificateSpec policy = with("certificatePolicies", "1.2.5");
    const CertificateSpec repeatedPolicy = with("certificatePolicies", "1.2.5,1.2.5");
    // A count of 0 demands an acceptable policy from this certificate on. The CA names 1.2.5
    // itself, so the outcome depends on whether the leaf does too.
    const CertificateSpec demandsPolicy{
        .extensions = {{"policyConstraints", "requireExplicitPolicy:0"}, {"certificatePolicies", "1.2.5"}}};
    const CertificateSpec clientOnly = with("extendedKeyUsage", "clientAuth");
    // Some rows carry two faults and settle which is reported: an unknown critical extension gives
    // way to an expired date or a name that is not permitted. Path length counts the CAs below:
    // pathlen:0 on the root is exceeded by the CA, but on the CA it is met, as just a leaf
    // follows.
    return {
        {"good", Status::Ok},
        {"weak algorithms",
         Status::Ok,
         {.key = KeyKind::Rsa512},
         {.key = KeyKind::Dsa1024, .hash = "MD5"},
         {.hash = "SHA1"}},
        {"rare algorithms", Status::Ok, {.key = KeyKind::RsaPss2048}, {.key = KeyKind::Ed25519}},
        {"forged rare algorithm", Status::SignatureMismatch, {}, {.key = KeyKind::Ed25519}, {.corruptSignature = true}},
        {"SHA-3", Status::Ok, {.key = KeyKind::Rsa1024}, {.hash = "SHA3-256"}},
        {"forged SHA-3", Status::SignatureMismatch, {}, {}, {.hash = "SHA3-256", .corruptSignature = true}},
        {"ML-DSA throughout", Status::Ok, mlDsa, mlDsa, mlDsa},
        {"ML-DSA under a rare algorithm", Status::Ok, {.key = KeyKind::Ed25519}, mlDsa},
        {"forged ML-DSA", Status::SignatureMismatch, {}, mlDsa, {.corruptSignature = true}},
        {"constrained ML-DSA",
         Status::NameExcluded,
         mlDsa,
         {.key = KeyKind::MlDsa87, .extensions = {{"nameConstraints", "critical,excluded;DNS:localhost"}}},
         mlDsa},
        {"forged leaf", Status::SignatureMismatch, {}, {}, {.corruptSignature = true}},
        {"forged CA", Status::SignatureMismatch, {}, {.corruptSignature = true}},
        {"expired leaf", Status::CertExpired, {}, {}, expired},
        {"expired CA", Status::CertExpired, {}, expired},
        {"expired root", Status::CertExpired, expired},
        {"not yet valid", Status::CertNotYetValid, {}, {}, {.notBefore = 1h}},
        {"reversed dates", Status::BadValidityRange, {}, {}, {.notBefore = 1h, .notAfter = -1h}},
        {"not a CA", Status::BasicConstraintsNotCa, {}, with("basicConstraints", "CA:FALSE")},
        {"no basic constraints", Status::NonCaSigned, {}, with("basicConstraints", "")},
        {"version 1 CA", Status::NonCaSigned, {}, {.version1 = true}},
        {"version 1 root", Status::Ok, {.version1 = true}},
        {"version 1 root, strict", Status::NonCaSigned, {.version1 = true}, {}, {}, {.strictBasicConstraints = true}},
        {"plain certificate as root",
         Status::NonCaSigned,
         {.extensions = {{"basicConstraints", ""}, {"keyUsage", ""}}}},
        {"may not sign", Status::NoSignAuth, {}, with("keyUsage", "digitalSignature")},
        {"path length", Status::BasicConstraintsPathLengthExceeded, with("basicConstraints", "CA:TRUE,pathlen:0")},
        {"path length just met", Status::Ok, {}, with("basicConstraints", "CA:TRUE,pathlen:0")},
        {"path length on a leaf, strict",
         Status::PathLengthWithNonCa,
         {},
         {},
         with("basicConstraints", "CA:FALSE,pathlen:0"),
         {.strictBasicConstraints = true}},
        {"name not permitted", Status::NameNotPermitted, {}, with("nameConstraints", "permitted;DNS:example.org")},
        {"name excluded", Status::NameExcluded, with("nameConstraints", "excluded;IP:127.0.0.0/255.0.0.0")},
        {"repeated extension", Status::DuplicateExtensions, {}, {}, with("2.5.29.17", "DER:30:03:82:01:61")},
        {"malformed extension", Status::AsnError, {}, {}, with("keyUsage", "DER:05:00")},
        {"unknown critical", Status::UnknownCriticalExtensions, {}, unknownCritical},
        {"unknown critical hides no date", Status::CertExpired, {}, unknownCritical, expired},
        {"unknown critical hides no name",
         Status::NameNotPermitted,
         {},
         with("nameConstraints", "permitted;DNS:a"),
         unknownCritical},

        {"policy met", Status::Ok, {}, demandsPolicy, policy},
        {"policy missing", Status::CertPoliciesNotAcceptable, {}, demandsPolicy},
        {"policy ignored", Status::Ok, {}, demandsPolicy, {}, {.ignorePolicies = true}},
        {"initial policy met", Status::Ok, {}, policy, policy, {.initialPolicies = {"1.2.4", "1.2.5"}}},
        {"initial policy missed",
         Status::CertPoliciesNotAcceptable,
         {},
         policy,
         policy,
         {.initialPolicies = {"1.2.4"}}},
        {"bad CA policy", Status::BadCertPolicies, {}, repeatedPolicy},
        {"bad CA policy ignored", Status::Ok, {}, repeatedPolicy, {}, {.ignoreCaPolicyErrors = true}},

        {"lax CA", Status::Ok, {}, laxCa},
        {"lax CA, PKIX", Status::CaMissingCriticalBasicConstraint, {}, laxCa, {}, {.pkixMode = true}},
        {"lax CA allowed", Status::Ok, {}, laxCa, {}, {.pkixMode = true, .allowNoncriticalBasicConstraints = true}},
        {"lax names, PKIX", Status::NameConstraintsNotCritical, {}, laxNames, {}, {.pkixMode = true}},
        {"lax names allowed",
         Status::Ok,
         {},
         laxNames,
         {},
         {.pkixMode = true, .allowNoncriticalNameConstraints = true}},
        {"lax inhibit, PKIX", Status::InhibitAnyPolicyNotCritical, {}, laxInhibit, {}, {.pkixMode = true}},
        {"lax inhibit allowed",
         Status::Ok,
         {},
         laxInhibit,
         {},
         {.pkixMode = true, .allowNoncriticalInhibitAnyPolicy = true}},

        {"wrong purpose", Status::ExtKeyUsageBadAuth, {}, {}, clientOnly, {.checkExtendedKeyUsage = true}},
        {"wrong purpose, not critical", Status::Ok, {}, {}, clientOnly, {.checkCriticalExtendedKeyUsage = true}},
        {"wrong purpose, critical",
         Status::ExtKeyUsageBadAuth,
         {},
         {},
         with("extendedKeyUsage", "critical,clientAuth"),
         {.checkCriticalExtendedKeyUsage = true}},
    };
}

TEST(Validation, GivesEachChainItsCode) {
    for (const ChainCase& test : chainCases()) {
        SCOPED_TRACE(test.name);
        const Identity root = makeRoot(quick(test.root));
        const Identity ca = root.issueCa(quick(test.ca));
        const CertificateChain helpers = {root.parsed(), ca.parsed()};
        const CertificatePtr leaf = ca.issue(quick(test.leaf)).parsed();
        ZELVALManager manager = managerFor({root.parsed()}, test.options);
        EXPECT_EQ(manager.validate(leaf, helpers).status, test.expected) << manager.record().log;

        const CertificationPath built = manager.buildChain(leaf, helpers);
        // Path building checks signatures but not dates, names, policies or purposes, so a chain
        // refused for one of those still yields its 3 certificates. A bad signature on the leaf or
        // the CA leaves none.
        EXPECT_EQ(built.certificates.size(), test.expected == Status::SignatureMismatch ? 0U : 3U);
    }
}

TEST(Validation, AConstrainedCaCannotVouchForOtherHostsInAnyForm) {
    const Identity root = makeRoot(quick());
    const Identity ca =
        root.issueCa(quick(with("nameConstraints", "critical,permitted;DNS:own.test,excluded;DNS:secret.in.own.test")));
    // Without a DNS alternative name the common name counts if it looks like a host, which "A.
    // Person" does not. A wildcard is judged by what it could cover: *.in.own.test would match the
    // excluded secret.in.own.test, and *own.test also names outside own.test. A bare host in an
    // email, URI or otherName field is held to the constraints too.
    const struct {
        const char* commonName;
        const char* alternativeName;
        Status expected;
    } cases[] = {
        {"*.own.test", "", Status::Ok},
        {"A. Person", "", Status::Ok},
        {"*.other.test", "DNS:*.OWN.test,email:a@other.test,URI:https://other.test", Status::Ok},
        {"www.other.test", "", Status::NameNotPermitted},
        {"*.other.test", "", Status::NameNotPermitted},
        {"*own.test", "", Status::NameNotPermitted},
        {"*.in.own.test", "", Status::NameExcluded},
        {"leaf", "DNS:*.in.own.test", Status::NameExcluded},
        {"leaf", "email:www.other.test", Status::NameNotPermitted},
        {"leaf", "URI:www.other.test", Status::NameNotPermitted},
        {"leaf", "URI::www.other.test", Status::NameNotPermitted},
        {"leaf", "otherName:1.3.6.1.5.5.7.8.7;IA5STRING:www.other.test", Status::NameNotPermitted},
    };
    // The third case passes despite its foreign common name: a DNS alternative name is present and
    // takes its place, and OWN.test matches own.test regardless of case.
    for (const auto& [commonName, alternativeName, expected] : cases) {
        const Identity leaf = ca.issue(
            quick({.subject = concat("CN=", commonName), .extensions = {{"subjectAltName", alternativeName}}}));
        EXPECT_EQ(managerFor({root.parsed()}).validate(leaf.parsed(), CertificateChain{ca.parsed()}).status, expected)
            << commonName << ' ' << alternativeName;
    }
}

TEST(Validation, TrustsOnlyItsAnchors) {
    const Identity root = makeRoot(quick({.subject = "CN=Root"}));
    const Identity ca = root.issueCa(quick());
    const CertificatePtr leaf = ca.issue(quick()).parsed();
    ZELVALManager manager = managerFor({root.parsed()});
    EXPECT_EQ(manager.validate(leaf).status, Status::NoChainBuilt);

    const auto withStore = [&](const CertificateChain& anchors, const CertificateChain& intermediates) {
        return ZELVALManager(std::make_shared<ZELValidator>(ZELValidator{{anchors, intermediates}, {}, {}}))
            .validate(leaf);
    };
    const CertificatePtr anchor = root.parsed();
    EXPECT_THAT(withStore({anchor}, {ca.parsed()}).certificates, testing::ElementsAre(anchor, testing::_, leaf));
    // Lying among the intermediates does not make the root trusted; without an anchor there is no
    // path.
    EXPECT_EQ(withStore({}, {root.parsed(), ca.parsed()}).status, Status::NoChainBuilt);

    // This root has the anchor's name but another key. The issuer name therefore leads to the real
    // anchor, whose key does not fit the signature, and the status is a mismatch instead of a
    // missing chain.
    const Identity impostor = makeRoot(quick({.subject = "CN=Root", .extensions = {{"subjectKeyIdentifier", ""}}}));
    EXPECT_EQ(manager.validate(impostor.issue(quick()).parsed(), CertificateChain{impostor.parsed()}).status,
              Status::SignatureMismatch);

    const CertificatePtr selfSigned = makeSelfSigned(quick()).parsed();
    EXPECT_EQ(manager.validate(selfSigned).status, Status::NoChainBuilt);
    EXPECT_EQ(managerFor({selfSigned}).validate(selfSigned).status, Status::Ok);
}

TEST(Validation, TriesOtherPathsUpToTheLimit) {
    const Identity root = makeRoot(quick());
    const Identity ca = root.issueCa(quick({.subject = "CN=CA"}));
    // It has the name and key of ca but expired a minute ago, so the leaf's signature fits both.
    const Identity old = root.issueCa({.subject = "CN=CA", .notAfter = -1min, .privateKey = ca.privateKey});
    const CertificatePtr leaf = ca.issue(quick()).parsed();
    const CertificateChain helpers = {old.parsed(), ca.parsed()};
    // The expired CA comes first among the helpers, so the first path fails and a further attempt
    // finds the current one. With a limit of one attempt, the status of the expired path stands.
    EXPECT_EQ(managerFor({root.parsed()}).validate(leaf, helpers).status, Status::Ok);
    EXPECT_EQ(managerFor({root.parsed()}, {.maxChainAttempts = 1}).validate(leaf, helpers).status, Status::CertExpired);
}

TEST(Validation, EndsOnHelpersThatAllNameOneAnother) {
    const Identity loop = makeRoot(quick({.subject = "CN=Loop"}));
    CertificateChain helpers;
    // The 40 certificates share one name and one key, so any of them can pass as the issuer of any
    // other, and the possible orders are far too many to walk through. No anchor exists, yet the
    // search has to end.
    while (helpers.size() < 40)
        helpers.push_back(makeRoot({.subject = "CN=Loop", .privateKey = loop.privateKey}).parsed());
    EXPECT_EQ(managerFor({}, {.maxChainAttempts = 0}).validate(loop.issue(quick()).parsed(), helpers).status,
              Status::NoChainBuilt);
}

TEST(Validation, FollowsTheNameMatchingRuleAndTheRole) {
    const Identity root = makeRoot(quick({.subject = "CN=Root"}));
    // Same key as root but the name in capitals, so the leaf's issuer is CN=ROOT while the anchor
    // is CN=Root. Binary matching keeps them apart; the default rule ignores case and finds the
    // anchor.
    const Identity shouting = makeRoot({.subject = "CN=ROOT", .privateKey = root.privateKey});
    const CertificatePtr leaf = shouting.issue(quick(with("extendedKeyUsage", "clientAuth"))).parsed();
    EXPECT_EQ(managerFor({root.parsed()}, {.binaryNameMatching = true}).validate(leaf).status, Status::NoChainBuilt);

    ZELVALManager manager = managerFor({root.parsed()}, {.checkExtendedKeyUsage = true});
    // A server checks the certificates of clients, so clientAuth becomes the right purpose.
    // Without this call the same option refuses such a leaf, as the table above shows.
    manager.setServer(true);
    EXPECT_EQ(manager.validate(leaf).status, Status::Ok);
}

TEST(Validation, LogsTheLastValidationAndNoTagsOfThePeer) {
    const Identity root = makeRoot(quick());
    // The subject imitates the log's own tags. Unescaped, it would read as a further entry that
    // reports no error.
    const Identity ca = root.issueCa(quick({.subject = "CN=[Error=]0[", .notAfter = -1min}));
    ZELVALManager manager = managerFor({root.parsed()});
    manager.validate(ca.issue(quick()).parsed(), CertificateChain{ca.parsed()});
    // In the log an opening bracket turns into \5B and an equals sign gets a backslash, while
    // failedSubject keeps the brackets and escapes just the equals sign.
    EXPECT_EQ(manager.record().log, "[Error=]ZELVAL_ERR_CERT_EXPIRED[Info=][Subject=]CN=\\5BError\\=]0\\5B[End]\n");
    EXPECT_EQ(manager.record().failedSubject, "CN=[Error\\=]0[");
    EXPECT_EQ(validationStatusFromName("ZELVAL_ERR_CERT_EXPIRED"), Status::CertExpired);

    manager.validate(root.issue(quick()).parsed());
    EXPECT_EQ(manager.record().log, "[Error=]0[Info=][Subject=]CN=localhost[End]\n");
    EXPECT_EQ(manager.record().failedSubject, "");
}

TEST(Validation, RevocationOutranksAnUnknownCriticalExtension) {
    // Leaves are told from CAs by their missing basic constraints. A CA passes with a note in the
    // manager's record, to which a checker can add entries of its own.
    struct RevokesLeaves : RevocationChecker {
        Status check(const Certificate& certificate, const Certificate&, ZELVALManager& manager) const override {
            if (!certificate.basicConstraints()) return Status::RevokedCert;
            manager.record().add(Status::Ok, "undetermined", certificate);
            return Status::Ok;
        }
    };
    const Identity root = makeRoot(quick());
    const Identity ca = root.issueCa(quick());
    const CertificatePtr leaf = ca.issue(quick(with("1.2.3.4", "critical,DER:05:00"))).parsed();
    ZELVALManager manager = managerFor({root.parsed()}, {}, std::make_shared<RevokesLeaves>());
    // The leaf is revoked and also has an unknown critical extension; revocation has to be the
    // status reported. The log starts with the CA's entry, so the checker saw the CA before it
    // refused the leaf.
    EXPECT_EQ(manager.validate(leaf, CertificateChain{ca.parsed()}).status, Status::RevokedCert);
    EXPECT_THAT(manager.record().log, testing::StartsWith("[Error=]0[Info=]undetermined[Subject=]CN=Test CA"));
}

TEST(Validation, ThreadsShareOneValidatorAndFreshCertificates) {
    const Identity root = makeRoot(quick());
    const Identity ca = root.issueCa(
        quick({.extensions = {{"policyConstraints", "requireExplicitPolicy:0"}, {"certificatePolicies", "1.2.5"}}}));
    const Identity good = root.issue(quick()), bad = ca.issue(quick());
    // The copies made in the threads share one validator through its shared pointer, so four
    // threads use it at once.
    const ZELVALManager shared = managerFor({root.parsed()});
    // Declared after what the lambdas capture by reference: the threads are joined when the vector
    // is destroyed, before the manager and the certificates are.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            ZELVALManager own = shared;
            EXPECT_EQ(own.validate(bad.parsed(), CertificateChain{ca.parsed()}).status,
                      Status::CertPoliciesNotAcceptable);
            EXPECT_EQ(own.validate(good.parsed()).status, Status::Ok);
        });
    }
}

}  // namespace
}  // namespace zel::test
