/*
 * Runs TLS handshakes whose private keys stay on SoftHSM tokens behind PKCS#11, and checks the
 * statuses, certificates and mechanisms that come out. A test first makes its tokens, then points
 * environments at them by label, then connects these to a peer. To watch or disturb what the
 * library asks of the driver, a test puts lambdas into the driver's function table, and most of
 * these call on through the original entries. Such a lambda must convert to a plain function
 * pointer, so it captures nothing and keeps its state in static variables, which are reset where
 * an earlier value would matter.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "platform/base/text.h"
#include "support/suites.h"
#include "tokens/soft_token.h"

namespace zel::test {
namespace {

using testing::ElementsAre;

class TokenKeys : public SoftTokens {
protected:
    // The later calls of serveFromToken name these two labels: token "hsm", item "key".
    CK_SLOT_ID makeServerToken(KeyKind kind = KeyKind::Rsa2048) {
        return makeToken("hsm", {{"key", sharedIdentity(kind)}});
    }

    // Makes a new client for each call, so nothing a client keeps passes from one handshake to the
    // next. The server environment is the caller's and may serve many calls. The suite restricts
    // the client alone; a test that wants the server restricted does so itself.
    static Outcome connect(Environment& servers, Protocol version = Protocol::Tls12, const char* suite = nullptr) {
        Environment clients;
        clients.client().only(version);
        if (suite) clients.suites(version, suite);
        ConnectionPair pair(clients, servers);
        return pair.handshake();
    }

    /// Of each signature and decryption from now on.
    static void recordMechanisms() {
        // The list is static and outlives a handshake, so a second recording would otherwise start
        // with the mechanisms of the first.
        used.clear();
        driver().C_SignInit = [](CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
            // Noted before the call goes on, so an operation that the token refuses is listed too.
            used.push_back(mechanism->mechanism);
            return original().C_SignInit(session, mechanism, key);
        };
        driver().C_DecryptInit = [](CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
            used.push_back(mechanism->mechanism);
            return original().C_DecryptInit(session, mechanism, key);
        };
    }

    // Static because the lambdas above have no fixture object to reach it through.
    static inline std::vector<CK_MECHANISM_TYPE> used;
};

TEST_F(TokenKeys, AuthenticateServersAndClients) {
    const struct {
        KeyKind key;
        Protocol version;
        const char* suite;
    } cases[] = {
        {KeyKind::Rsa2048, Protocol::Tls13, nullptr},   {KeyKind::Rsa2048, Protocol::Tls12, kEcdheSuite},
        {KeyKind::Rsa2048, Protocol::Tls12, kRsaSuite}, {KeyKind::Rsa2048, Protocol::Tls10, kRsaSuite},
        {KeyKind::P256, Protocol::Tls13, nullptr},      {KeyKind::P256, Protocol::Tls12, kEcdsaSuite},
        {KeyKind::P384, Protocol::Tls12, kEcdsaSuite},  {KeyKind::P521, Protocol::Tls13, nullptr},
    };
    std::map<KeyKind, Identity> users;
    std::vector<TokenItem> serverItems, clientItems;
    // Both tokens hold one item for each kind of key, labelled with the kind's text, so the loop
    // below can pick an item by the same text.
    for (const KeyKind key : {KeyKind::Rsa2048, KeyKind::P256, KeyKind::P384, KeyKind::P521}) {
        users[key] = sharedRoot().issue({.subject = "CN=user", .key = key});
        serverItems.push_back({concat(key), sharedIdentity(key)});
        clientItems.push_back({concat(key), users[key]});
    }
    makeToken("hsm", serverItems);
    makeToken("card", clientItems);

    for (const auto& [key, version, suite] : cases) {
        SCOPED_TRACE(concat(nameOf(version), ", key ", key));
        Environment clients, servers;
        // The server demands a client certificate, so one handshake uses a key from both tokens.
        serveFromToken(servers, "hsm", concat(key))
            .only(version)
            .set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
        // The keyring label names the token, a colon, and then the item on it.
        useToken(clients.client(), "card").only(version).set(ZEL_KEYRING_LABEL, concat("card:", key));
        if (suite) clients.suites(version, suite), servers.suites(version, suite);
        ConnectionPair pair(clients, servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_TRUE(pair.exchange());
        // Four items lie on each token, so comparing certificates shows that the label picked the
        // right one and not just a usable one.
        EXPECT_EQ(pair.client.peerCertificate(), sharedIdentity(key).certificate);
        EXPECT_EQ(pair.server.peerCertificate(), users[key].certificate);
    }
}

TEST_F(TokenKeys, AWrongDriverLabelOrPinGivesItsStatus) {
    makeServerToken();
    // Each call has an environment of its own, so a failed attempt leaves no state in the next
    // one's environment.
    const auto status = [](std::string_view label, std::string_view pin, const char* path = ZELSSL_SOFTHSM) {
        Environment environment;
        return useToken(environment.client(), label, pin).set(ZEL_PKCS11_DRIVER_PATH, path).init();
    };
    EXPECT_EQ(status("hsm", kPin, "/no/such/driver.so"), ZEL_ERROR_PKCS11_LIBRARY_NOTLOADED);
    // zlib loads as a library but has no PKCS#11 entry point, so this fails at a later step than a
    // missing path and must give the same status.
    EXPECT_EQ(status("hsm", kPin, "libz.so.1"), ZEL_ERROR_PKCS11_LIBRARY_NOTLOADED);
    // A label must match as a whole. "hs" is only the start of "hsm".
    EXPECT_EQ(status("hs", kPin), ZEL_ERROR_PKCS11_TOKEN_LABELMISMATH);
    EXPECT_EQ(status("hsm", "wrong-pin"), ZEL_ERROR_PKCS11_TOKEN_BADPASSWORD);
    EXPECT_EQ(status("hsm", ""), ZEL_ERROR_PKCS11_TOKEN_BADPASSWORD);
    EXPECT_EQ(status("hsm", kPin), ZEL_OK);

    // The replaced entry stays in the table for the calls that follow. A locked PIN is told apart
    // from a wrong one, and the device error below from both.
    driver().C_Login = [](auto...) -> CK_RV { return CKR_PIN_LOCKED; };
    EXPECT_EQ(status("hsm", kPin), ZEL_ERROR_PKCS11_DEVICE);
    driver().C_Login = [](auto...) -> CK_RV { return CKR_DEVICE_ERROR; };
    EXPECT_EQ(status("hsm", kPin), ZEL_ERROR_PKCS11_DEVICE_SEVERE);
    // The comma writes a count of zero and then returns success: the driver works but offers no
    // slot.
    driver().C_GetSlotList = [](CK_BBOOL, CK_SLOT_ID*, CK_ULONG* size) -> CK_RV { return *size = 0, CKR_OK; };
    EXPECT_EQ(status("hsm", kPin), ZEL_ERROR_PKCS11_TOKEN_NOTPRESENT);
    EXPECT_EQ(status("", ""), ZEL_OK);
}

TEST_F(TokenKeys, AKeyThatDoesNotFitItsCertificateIsRefused) {
    std::vector<TokenItem> items;
    for (const KeyKind key : {KeyKind::Rsa2048, KeyKind::P256}) {
        items.push_back({concat(key), sharedIdentity(key)});
        // The new key is of the same kind as the certificate's, so a check of the key type alone
        // would let it pass. The two have to be compared by value.
        items.back().identity.privateKey = sharedRoot().issue({.key = key}).privateKey;
    }
    makeToken("hsm", items);
    for (const TokenItem& item : items) {
        Environment servers;
        EXPECT_EQ(connect(serveFromToken(servers, "hsm", item.label)).server, ZEL_ERROR_CERT_VALIDATION);
    }
}

TEST_F(TokenKeys, OnlyMarkedCertificatesAreAnchorsOnRequest) {
    const Identity marked = makeRoot(), unmarked = makeRoot();
    // Neither certificate has a key on the token. They differ in the last flag alone, the mark
    // that the setting looks for.
    makeToken("anchors", {{"marked", marked, false, true}, {"unmarked", unmarked, false, false}});
    const auto accepts = [](const Identity& root, bool onlyTrusted) {
        Environment clients, servers;
        useToken(clients.client(), "anchors").set(ZEL_PKCS11_ONLY_TRUSTED, onlyTrusted);
        // The server's certificate comes from the given root, so the handshake succeeds only if
        // the client took that root from the token as an anchor.
        return ConnectionPair(clients, servers.server(root.issue())).handshake() == kSuccess;
    };
    EXPECT_TRUE(accepts(unmarked, false));
    EXPECT_TRUE(accepts(marked, true));
    EXPECT_FALSE(accepts(unmarked, true));
}

TEST_F(TokenKeys, EnvironmentsShareADriverButNotALogin) {
    makeServerToken();
    // On the heap so that it can be destroyed in the middle of the test, while the others live on.
    auto first = std::make_unique<Environment>();
    ASSERT_EQ(serveFromToken(*first, "hsm", "key").init(), ZEL_OK);
    Environment guesser, second;
    // In PKCS#11 a login holds for all sessions that an application has with a token. The first
    // environment is logged in here, so a wrong PIN must be refused by more than the token's being
    // open.
    EXPECT_EQ(useToken(guesser.client(), "hsm", "token-pin-4321").init(), ZEL_ERROR_PKCS11_TOKEN_BADPASSWORD);
    ASSERT_EQ(serveFromToken(second, "hsm", "key").only(Protocol::Tls12).init(), ZEL_OK);
    // Ending the first environment must neither log the second one out nor stop the driver under
    // it. The handshake below needs the key and would fail.
    first.reset();
    EXPECT_EQ(connect(second), kSuccess);
}

TEST_F(TokenKeys, ADriverThatTheApplicationStartedIsLeftRunning) {
    makeServerToken();
    // The environment below finds the driver already running, which must not count as an error.
    ASSERT_EQ(driver().C_Initialize(nullptr), CKR_OK);
    {
        Environment servers;
        EXPECT_EQ(serveFromToken(servers, "hsm", "key").init(), ZEL_OK);
    }
    // Success proves that the environment did not finalise the driver when its scope ended; a
    // second C_Finalize would report that the driver is not initialised.
    EXPECT_EQ(driver().C_Finalize(nullptr), CKR_OK);
}

TEST_F(TokenKeys, ConcurrentHandshakesTakeTurnsWithFewSessions) {
    makeServerToken(KeyKind::P256);
    static std::atomic<int> opened;
    opened = 0;
    driver().C_OpenSession = [](auto... arguments) -> CK_RV {
        // The first two calls open a session and later ones are refused as if the token had run
        // out. Closing a session does not lower the count, so the library has to keep and share
        // what it got.
        return ++opened > 2 ? CKR_SESSION_COUNT : original().C_OpenSession(arguments...);
    };
    Environment clients, servers;
    ASSERT_EQ(clients.client().only(Protocol::Tls13).init(), ZEL_OK);
    ASSERT_EQ(serveFromToken(servers, "hsm", "key").only(Protocol::Tls13).init(), ZEL_OK);
    // Put in after both environments are initialised. The delay holds a session long enough for
    // the eight threads to want more than two at once.
    driver().C_Sign = [](auto... arguments) -> CK_RV {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return original().C_Sign(arguments...);
    };
    std::vector<std::jthread> threads(8);
    for (std::jthread& thread : threads) {
        thread = std::jthread([&] {
            for (int i = 0; i < 5; ++i) EXPECT_EQ(ConnectionPair(clients, servers).handshake(), kSuccess);
        });
    }
    // Destroying a std::jthread joins it, so the handshakes are over before the count is read.
    threads.clear();
    // A third attempt shows that the refusal did occur. Without it the test would pass without any
    // thread having had to wait.
    EXPECT_GT(opened, 2);
}

TEST_F(TokenKeys, ConcurrentEnvironmentsComeAndGo) {
    makeServerToken(KeyKind::P256);
    std::vector<std::jthread> threads(4);
    for (std::jthread& thread : threads) {
        thread = std::jthread([] {
            for (int i = 0; i < 5; ++i) {
                // Made, used and destroyed in each round, so one thread may start or stop its use
                // of the driver while another is signing. The threads are joined when the vector
                // goes, before the fixture does.
                Environment servers;
                EXPECT_EQ(connect(serveFromToken(servers, "hsm", "key").only(Protocol::Tls13), Protocol::Tls13),
                          kSuccess);
            }
        });
    }
}

TEST_F(TokenKeys, SurviveAResetButNeverRepeatARefusedPin) {
    const CK_SLOT_ID slot = makeServerToken();
    Environment servers;
    ASSERT_EQ(serveFromToken(servers, "hsm", "key").only(Protocol::Tls13).init(), ZEL_OK);
    // Closing all sessions of a slot also ends the login. The next handshake has to open a session
    // and log in again by itself.
    driver().C_CloseAllSessions(slot);
    EXPECT_EQ(connect(servers, Protocol::Tls13), kSuccess);

    static int logins;
    logins = 0;
    // Resets once more, since the session that the last handshake opened would otherwise serve and
    // no login would be tried.
    driver().C_CloseAllSessions(slot);
    driver().C_Login = [](auto...) -> CK_RV { return ++logins, CKR_PIN_INCORRECT; };
    for (int i = 0; i < 3; ++i) EXPECT_NE(connect(servers, Protocol::Tls13).server, ZEL_OK);
    // The first handshake tries the PIN and is refused; the other two fail without trying.
    // Repeating a wrong PIN could lock the token.
    EXPECT_EQ(logins, 1);
}

TEST_F(TokenKeys, GetThePinAtEachUseIfTheyWantIt) {
    makeToken("hsm", {{.label = "key", .identity = sharedIdentity(), .alwaysAuthenticate = true}});
    Environment servers;
    serveFromToken(servers, "hsm", "key").only(Protocol::Tls13);
    // One login is not enough for such a key, so the second handshake on the same environment
    // shows that the PIN is given again.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(connect(servers, Protocol::Tls13), kSuccess);
}

TEST_F(TokenKeys, ConcurrentCallsNeverEnterADriverThatCannotLock) {
    makeServerToken(KeyKind::P256);
    static std::atomic<int> inside;
    // Non-null arguments ask the driver for locking, which it refuses. Only the plain start is
    // left, and then the caller has to keep its threads apart.
    driver().C_Initialize = [](void* arguments) {
        return arguments ? CKR_CANT_LOCK : original().C_Initialize(nullptr);
    };
    driver().C_Sign = [](auto... arguments) -> CK_RV {
        // The count goes above 1 if a second thread enters while the first one sleeps, and the
        // sleep makes that overlap likely.
        EXPECT_EQ(++inside, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --inside;
        return original().C_Sign(arguments...);
    };
    Environment servers;
    ASSERT_EQ(serveFromToken(servers, "hsm", "key").only(Protocol::Tls13).init(), ZEL_OK);
    std::vector<std::jthread> threads(4);
    for (std::jthread& thread : threads) {
        thread = std::jthread([&] { EXPECT_EQ(connect(servers, Protocol::Tls13), kSuccess); });
    }
}

TEST_F(TokenKeys, TheSettingsAndTheTokenChooseTheMechanism) {
    makeServerToken();
    const auto mechanisms = [](Protocol version, const char* suite, zel_enum_id setting, bool on) {
        Environment servers;
        serveFromToken(servers, "hsm", "key").only(version).set(setting, on);
        if (suite) servers.suites(version, suite);
        // Recording starts after the settings are made and just before the handshake. A single
        // element in the result means that the token did one operation for it.
        recordMechanisms();
        EXPECT_EQ(connect(servers, version, suite), kSuccess);
        return used;
    };
    // The first chooses between signing a finished hash and letting the token hash as well. The
    // second chooses between raw RSA, where the padding is left for the library to check, and
    // decryption with the padding removed by the token.
    const auto direct = ZEL_PKCS11_USE_MECH_DIRECT, guard = ZEL_PKCS11_RSAPADDING_PROTECTION_ENABLE;
    // Which hash is used depends on the signature scheme agreed in the handshake, so any of the
    // three will do.
    const auto hashAndPss = testing::AnyOf(CKM_SHA256_RSA_PKCS_PSS, CKM_SHA384_RSA_PKCS_PSS, CKM_SHA512_RSA_PKCS_PSS);
    EXPECT_THAT(mechanisms(Protocol::Tls13, nullptr, direct, false), ElementsAre(CKM_RSA_PKCS_PSS));
    EXPECT_THAT(mechanisms(Protocol::Tls13, nullptr, direct, true), ElementsAre(hashAndPss));
    EXPECT_THAT(mechanisms(Protocol::Tls12, kRsaSuite, guard, true), ElementsAre(CKM_RSA_X_509));
    EXPECT_THAT(mechanisms(Protocol::Tls12, kRsaSuite, guard, false), ElementsAre(CKM_RSA_PKCS));

    // With plain PSS and raw RSA hidden, the preferred mechanism is missing in both cases below,
    // and the library falls back on the other one instead of failing.
    offerOnly("CKM_RSA_PKCS,CKM_SHA256_RSA_PKCS_PSS,CKM_SHA384_RSA_PKCS_PSS,CKM_SHA512_RSA_PKCS_PSS");
    EXPECT_THAT(mechanisms(Protocol::Tls13, nullptr, direct, false), ElementsAre(hashAndPss));
    EXPECT_THAT(mechanisms(Protocol::Tls12, kRsaSuite, guard, true), ElementsAre(CKM_RSA_PKCS));
}

TEST_F(TokenKeys, ATokensPaddingVerdictNeverReachesThePeer) {
    makeServerToken();
    // Without raw RSA the token checks the padding itself, whatever the guard setting says.
    offerOnly("CKM_RSA_PKCS");
    for (const bool guard : {true, false}) {
        Environment clients, servers;
        clients.client().only(Protocol::Tls12).suites(Protocol::Tls12, kRsaSuite);
        serveFromToken(servers, "hsm", "key").only(Protocol::Tls12).suites(Protocol::Tls12, kRsaSuite);
        servers.set(ZEL_PKCS11_RSAPADDING_PROTECTION_ENABLE, guard);
        // Gives what a failed handshake shows: the server's status and the alert it sent.
        const auto failure = [&] {
            ConnectionPair pair(clients, servers);
            const int status = pair.handshake().server;
            EXPECT_NE(status, ZEL_OK);
            return std::pair(status, pair.server.alertSent());
        };
        driver().C_Decrypt = [](CK_SESSION_HANDLE session, CK_BYTE* in, CK_ULONG size, CK_BYTE* out,
                                CK_ULONG* outSize) {
            const CK_RV result = original().C_Decrypt(session, in, size, out, outSize);
            // The padding was good and the length is right, but one bit of the secret is wrong.
            // Bytes 0 and 1 of a premaster secret hold the version, so byte 10 is a random one.
            out[10] ^= 1;
            return result;
        };
        const auto wrongPremaster = failure();
        driver().C_Decrypt = [](auto... arguments) -> CK_RV {
            // The real call still runs and fills the output; the comma then replaces its result
            // with a padding error.
            return original().C_Decrypt(arguments...), CKR_ENCRYPTED_DATA_INVALID;
        };
        // Both failures must look alike. A difference in status or alert would tell a peer whether
        // its padding was good.
        EXPECT_EQ(failure(), wrongPremaster);
    }
}

TEST_F(TokenKeys, TheDescriptionIsReadOnceOnRequest) {
    static const CK_SLOT_ID* watched;
    static int reads;
    const CK_SLOT_ID slot = makeServerToken();
    // Points at a local variable, so it is valid only until this test returns.
    watched = &slot;
    driver().C_GetTokenInfo = [](CK_SLOT_ID id, CK_TOKEN_INFO* info) {
        // Adds 1 for the watched slot and 0 for any other that the driver lists.
        reads += id == *watched;
        return original().C_GetTokenInfo(id, info);
    };
    for (const bool cached : {true, false}) {
        reads = 0;
        Environment servers;
        ASSERT_EQ(serveFromToken(servers, "hsm", "key").set(ZEL_PKCS11_FORCE_CACHE_TOKEN_INFO, cached).init(), ZEL_OK);
        // With the cache on there must be exactly one read. With it off the count must be
        // something other than one.
        EXPECT_EQ(reads == 1, cached);
    }
}

}  // namespace
}  // namespace zel::test
