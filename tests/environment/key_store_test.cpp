// Initialisation, and which key a connection ends up with.

#include <gmock/gmock.h>

#include "common/exception.h"
#include "support/connection_pair.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// Times are relative to the moment of issue, so a certificate made from this ended a day before.
const CertificateSpec kExpired{.notBefore = -48h, .notAfter = -24h};

Identity named(const std::string& name, CertificateSpec spec = {}) {
    spec.subject = "CN=" + name;
    return sharedRoot().issue(spec);
}

/// The certificate that a client sees, or nothing if the handshake fails.
Bytes presentedBy(
    Environment& servers, const std::function<void(ConnectionPair&)>& prepare = [](auto&) {}) {
    // The client is limited to TLS 1.2, so the servers have to allow that version. An empty result
    // can also mean that the client rejected the certificate, not just that the server failed.
    Environment clients;
    ConnectionPair pair(clients.client().only(Protocol::Tls12), servers);
    // Runs before the handshake, while options of the two sockets can still be set.
    prepare(pair);
    return pair.handshake() == kSuccess ? pair.client.peerCertificate() : Bytes();
}

Environment& serving(Environment& environment, const TestStore& store) {
    return environment.store(store).set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION).only(Protocol::Tls12);
}

TEST(KeyStore, EachFailureHasItsStatusAndLeavesRoomForAnotherTry) {
    // Builds a new store on each call, because the add functions change the store they are called
    // on and one case must not leak into the next.
    const auto good = [] { return TestStore().addKey("server", sharedIdentity()); };
    Bytes cut = good().bytes();
    cut.resize(cut.size() / 2);
    const Bytes notDer(40, 'x');

    // The limits show in pairs with the good store used further down: a pre-shared key of 15 bytes
    // is refused and one of 16 accepted, a DH group of 1024 bits is refused and the default one
    // accepted. The path of the missing file is never written to.
    const std::tuple<const char*, std::string, const char*, int> cases[] = {
        {"wrong password", good().file(), "wrong", ZEL_ERROR_BAD_KEYFILE_PASSWORD},
        {"missing", temporaryPath(), kStorePassword, ZEL_KEYRING_OPEN_ERROR},
        {"cut", writeTemporaryFile(cut), kStorePassword, ZEL_KEYFILE_INVALID_FORMAT},
        {"small DH group", good().addDhParameters(1024).file(), kStorePassword, ZEL_INVALID_PARAMETER},
        {"broken DH group", good().addSecret("defaultDhParams", SecretKind::DhParameters, notDer).file(),
         kStorePassword, ZEL_INVALID_PARAMETER},
        {"short PSK", good().addPreSharedKey(Bytes(15, 1)).file(), kStorePassword, ZEL_INVALID_PARAMETER},
    };
    for (const auto& [name, file, password, status] : cases) {
        SCOPED_TRACE(name);
        Environment servers;
        servers.set(ZEL_KEYRING_FILE, file);
        // The second attempt must fail with the same status, which shows that the first did not
        // leave the environment half initialised or count it as done.
        for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(servers.set(ZEL_KEYRING_PW, password).init(), status);

        // The same environment now gets a good store. Both the initialisation and a real handshake
        // must work, so nothing of the failed store may remain.
        EXPECT_EQ(serving(servers, good().addDhParameters().addPreSharedKey(Bytes(16, 1))).init(), ZEL_OK);
        EXPECT_EQ(presentedBy(servers), sharedIdentity().certificate);
    }
}

TEST(KeyStore, AnUnusableKeyStopsAServerButNotAClient) {
    const Identity expiredCa = sharedRoot().issueCa(kExpired);
    Identity mismatched = named("a");
    // The certificate keeps its own public key but is stored with the private key of another, so
    // the two halves do not belong together.
    mismatched.privateKey = sharedIdentity(KeyKind::Rsa3072).privateKey;

    struct Case {
        const char* name;
        TestStore store;
        const char* label;
        int status;
    };
    // Labels are compared with regard to case, so "A" does not find "a". The two cases of an
    // expired issuer differ in the store: with its own key there, the issuer is found and its date
    // reported, otherwise it is passed over and the chain counts as incomplete.
    const Case cases[] = {
        {"unknown label", TestStore().addKey("a", named("a")), "A", ZEL_ERROR_BAD_KEYFILE_LABEL},
        {"label of a certificate", TestStore().trust(sharedRoot(), "a"), "a", ZEL_ERROR_BAD_KEYFILE_LABEL},
        {"two keys, no default", TestStore().addKey("a", named("a"), false).addKey("b", named("b"), false), "",
         ZEL_ERROR_BAD_KEYFILE_LABEL},
        {"expired", TestStore().addKey("a", named("a", kExpired)), "a", ZEL_ERROR_BAD_DATE},
        {"not valid yet", TestStore().addKey("a", named("a", {.notBefore = 1h})), "a", ZEL_ERROR_BAD_DATE},
        {"expired issuer with its key", TestStore().addKey("ca", expiredCa).addKeyAlone("a", expiredCa.issue()), "a",
         ZEL_ERROR_BAD_DATE},
        {"expired issuer, skipped", TestStore().addKey("a", expiredCa.issue()), "a", ZEL_ERROR_CERT_VALIDATION},
        {"no issuer", TestStore().addKeyAlone("a", named("a")), "a", ZEL_ERROR_CERT_VALIDATION},
        {"another's private key", TestStore().addKey("a", mismatched), "a", ZEL_ERROR_CERT_VALIDATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment environment, peers;
        serving(environment, TestStore(c.store)).set(ZEL_KEYRING_LABEL, c.label);
        // The socket's initialisation and the password check must agree on the status, since both
        // have to find the same key and judge its chain.
        EXPECT_EQ(Socket(environment).init(), c.status);
        EXPECT_EQ(zel_validate_password(environment, c.label, kStorePassword), c.status);

        Environment clients;
        // The client gets the same faulty key, and the shared root so that it can verify its peer.
        // It needs no key of its own here, so the handshake succeeds in every case.
        clients.store(TestStore(c.store).trust(sharedRoot())).only(Protocol::Tls12).set(ZEL_KEYRING_LABEL, c.label);
        EXPECT_EQ(ConnectionPair(clients, peers.server().only(Protocol::Tls12)).handshake(), kSuccess);
    }
}

TEST(KeyStore, ChoosesByDefaultMarkLabelAndUsage) {
    const Identity a = named("a"), b = named("b"), c = named("c");
    const Identity both = named("both", {.extensions = {{"extendedKeyUsage", "serverAuth,clientAuth"}}});
    const Identity one = named("one", {.extensions = {{"extendedKeyUsage", "serverAuth"}}});

    Environment single;
    // The only key of a store is used even though it is not marked as default.
    EXPECT_EQ(presentedBy(serving(single, TestStore().addKey("a", a, false))), a.certificate);

    Environment servers;
    // "a" and "b" are both marked as default, and "twice" names two keys, which the usage filter
    // has to tell apart.
    serving(servers, TestStore()
                         .addKey("a", a)
                         .addKey("b", b)
                         .addKey("twice", both, false)
                         .addKey("twice", one, false)
                         .addKey("c", c, false));
    EXPECT_EQ(presentedBy(servers), b.certificate) << "the last that is marked";

    // Among keys of one label the later one wins unless the filter prefers another. The filter
    // wants all the usages listed, by name or OID: clientAuth together with 1.3.6.1.5.5.7.3.1,
    // which is serverAuth, fits only "both". When no key fits, as with codeSigning, the choice
    // falls back to the later one instead of failing.
    const std::tuple<const char*, const char*, const Identity&> cases[] = {
        {"c", "", c},
        {"twice", "", one},
        {"twice", "serverAuth", one},
        {"twice", "clientAuth,1.3.6.1.5.5.7.3.1", both},
        {"twice", "codeSigning", one},
    };
    for (const auto& [label, usages, expected] : cases) {
        const auto prepare = [&, label = label, usages = usages](ConnectionPair& pair) {
            pair.server.set(ZEL_KEYRING_LABEL, label);
            // An empty text means that the filter is not set at all.
            if (*usages) pair.server.set(ZEL_FILTER_BY_EXTENDEDKEYUSAGE, usages);
        };
        EXPECT_EQ(presentedBy(servers, prepare), expected.certificate) << label << " " << usages;
    }

    const auto byName = [](ConnectionPair& pair) {
        // The list holds pairs of server name and key label, each ended by a terminator. The
        // client asks in another case to show that host names, unlike labels, are compared without
        // regard to it.
        pair.server.set(ZEL_SSL_EXTN_SERVERNAME_LIST, terminated("c.example") + terminated("c"));
        pair.client.set(ZEL_SSL_EXTN_SERVERNAME_REQUEST, terminated("C.Example"));
    };
    EXPECT_EQ(presentedBy(servers, byName), c.certificate);
}

TEST(KeyStore, ChecksAPassword) {
    Environment environment;
    environment.server();
    // The key store has not been opened yet. Creating the socket below initialises the
    // environment, after which the same call succeeds.
    EXPECT_EQ(zel_validate_password(environment, "server", kStorePassword), ZEL_INVALID_STATE);
    const Socket socket(environment);
    EXPECT_EQ(zel_validate_password(environment, "server", kStorePassword), ZEL_OK);
    // An empty label stands for the default key. An empty password, in contrast, is a wrong one,
    // and a null password is an invalid argument.
    EXPECT_EQ(zel_validate_password(socket, "", kStorePassword), ZEL_OK);
    EXPECT_EQ(zel_validate_password(socket, "server", ""), ZEL_ERROR_BAD_KEYFILE_PASSWORD);
    EXPECT_EQ(zel_validate_password(socket, "server", nullptr), ZEL_INVALID_PARAMETER);
    EXPECT_EQ(zel_validate_password(nullptr, "server", ""), ZEL_INVALID_HANDLE);
}

// The expiry callbacks are plain functions and cannot capture, so they write to this global. It is
// cleared before each part that checks it.
std::vector<std::string> reports;

TEST(KeyStore, ReportsCertificatesThatHaveExpiredOrSoonWill) {
    reports.clear();
    const zel_cert_expiry_callback expired = [](zel_handle, const char* label) { reports.emplace_back(label); };
    const zel_cert_pending_expiry_callback pending = [](zel_handle, const char* label, int days) {
        // The parentheses matter: label and " in " are both C strings, which cannot be added, so
        // one std::string has to be formed first.
        reports.push_back(label + (" in " + std::to_string(days)));
    };
    Environment servers;
    // 228 hours are nine and a half days, reported as 9 whole days. The half day keeps the number
    // steady however long the test takes. The expired root has no key, which shows that trusted
    // certificates are examined too.
    serving(servers, TestStore().trust(makeRoot(kExpired), "old").addKey("soon", named("soon", {.notAfter = 228h})));
    ASSERT_EQ(servers.set(ZEL_CERT_EXPIRY_CALLBACK, expired).set(ZEL_CERT_PENDING_EXPIRY_CALLBACK, pending).init(),
              ZEL_OK);
    EXPECT_THAT(reports, ElementsAre("old", "soon in 9"));

    reports.clear();
    // Set on a socket, the callback reports on the key that the connection uses, so "old" does not
    // appear again. The result of the handshake is ignored, as just the report matters.
    presentedBy(servers, [&](ConnectionPair& pair) {
        pair.server.set(ZEL_CERT_PENDING_EXPIRY_CALLBACK, pending).set(ZEL_CERT_PENDING_EXPIRY_DAYS, 10);
    });
    EXPECT_THAT(reports, ElementsAre("soon in 9"));
}

TEST(Initialisation, GoesOnWithoutAnAcceleratorThatIsNotThere) {
    Environment environment;
    // Asking for an absent accelerator is not an error. The option reads as off after
    // initialisation, and that is how an application can learn that it is not in use.
    environment.client().set(ZEL_ACCELERATOR_NCIPHER_NF, ZEL_ACCELERATOR_NCIPHER_NF_ON).set(ZEL_CRYPTOTEST_ENABLE);
    EXPECT_EQ(environment.init(), ZEL_OK);
    EXPECT_EQ(environment.get(ZEL_ACCELERATOR_NCIPHER_NF), ZEL_ACCELERATOR_NCIPHER_NF_OFF);
}

TEST(Initialisation, NeverPretendsToBeInFipsMode) {
    ZELKRYCompositeAlgorithmFactory factory;
    // Attaching the provider directly tells whether this machine has it, so the test holds on both
    // kinds of machine: initialisation must report ZEL_ERROR_FIPS_NOT_SUPPORTED exactly when the
    // provider cannot be attached.
    const bool installed =
        catchToResult([&] { factory.attachImpl(ZELKRYCompositeAlgorithmFactory::Provider::Fips); }).ok();
    Environment environment;
    environment.client().set(ZEL_YRB_FIPS_MODE_PROCESSING, ZEL_YRB_FIPS_MODE_PROCESSING_ON);
    EXPECT_EQ(environment.init() == ZEL_ERROR_FIPS_NOT_SUPPORTED, !installed);
}

// Some operations are open only before initialisation and others only after it, so the order of
// the calls below is the point of the test.
TEST(Initialisation, DecidesWhichOperationsAreOpen) {
    Environment environment;
    const auto run = [&](int operation) { return zel_environment_misc(&environment.handle, operation); };
    EXPECT_EQ(run(ZEL_ENV_MISC_RUN_VALIDATION_QUEUE), ZEL_INVALID_STATE);
    EXPECT_EQ(run(ZEL_ENV_MISC_TEST_INT_EXCEPTION), ZEL_ERROR_UNEXPECTED_INT_EXCEPTION);
    EXPECT_EQ(run(103), ZEL_MISC_INVALID_ID);

    // Two values compete with the default: 7 set on the handle and 8 in the process environment.
    // Reopening the defaults must drop the first and not take up the second, which gives 86400.
    // The variable is removed at once, since it would affect every later test of the process.
    environment.set(ZEL_V3_SESSION_TIMEOUT, 7);
    setenv("ZEL_V3_SESSION_TIMEOUT", "8", 1);
    EXPECT_EQ(run(ZEL_ENV_MISC_REOPEN_DEFAULTS), ZEL_OK);
    unsetenv("ZEL_V3_SESSION_TIMEOUT");
    EXPECT_EQ(environment.get(ZEL_V3_SESSION_TIMEOUT), 86400);

    ASSERT_EQ(environment.client().init(), ZEL_OK);
    // Initialisation swaps the two: the validation queue can now be run, and the defaults can no
    // longer be reopened.
    EXPECT_EQ(run(ZEL_ENV_MISC_RUN_VALIDATION_QUEUE), ZEL_OK);
    EXPECT_EQ(run(ZEL_ENV_MISC_REOPEN_DEFAULTS), ZEL_INVALID_STATE);
    EXPECT_EQ(zel_environment_misc(nullptr, ZEL_ENV_MISC_RUN_VALIDATION_QUEUE), ZEL_INVALID_HANDLE);
}

}  // namespace
}  // namespace zel::test
