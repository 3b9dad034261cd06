/*
 * Follows handles from opening to closing, including misuse along the way. The first tests show
 * that null, foreign, mismatched and closed handles are refused, and the next ones what init
 * demands of key stores, stash files and passwords. The last ones cover the delayed close, where
 * the environment ends only with its last socket and then calls the application back. Those tests
 * share the counter closeCalls, which has to be reset before each use.
 */
#include <sys/stat.h>

#include <latch>
#include <thread>

#include "api/call_frame.h"
#include "api/socket_guards.h"
#include "support/connection_pair.h"

namespace zel::test {
namespace {

TEST(Handles, NullAndWrongKindAreRefused) {
    Environment environment;
    Socket socket(environment.client());
    // Real, readable memory that never was a handle, as opposed to a null pointer.
    char junk[16] = "not a handle";
    int count = 0;
    // The loop variable is a copy, so closing through its address cannot touch the handle inside
    // socket.
    for (zel_handle bad : {zel_handle{}, zel_handle{junk}, socket.handle}) {
        // Starts out non-null, so that the check below can see the failed open clear it.
        zel_handle opened = junk;
        EXPECT_EQ(zel_environment_init(bad), ZEL_INVALID_HANDLE);
        EXPECT_EQ(zel_environment_close(&bad), ZEL_INVALID_HANDLE);
        EXPECT_EQ(zel_secure_soc_open(bad, &opened), ZEL_INVALID_HANDLE);
        EXPECT_EQ(opened, nullptr);
    }
    for (zel_handle bad : {zel_handle{}, zel_handle{junk}, environment.handle}) {
        EXPECT_EQ(zel_secure_soc_init(bad), ZEL_INVALID_HANDLE);
        EXPECT_EQ(zel_secure_soc_read(bad, junk, 1, &count), ZEL_INVALID_HANDLE);
        EXPECT_EQ(zel_secure_soc_peek(bad, junk, 1, &count), ZEL_INVALID_HANDLE);
        EXPECT_EQ(zel_secure_soc_write(bad, junk, 1, &count), ZEL_INVALID_HANDLE);
        EXPECT_EQ(zel_secure_soc_misc(bad, ZEL_MISC_SEND_CLOSE), ZEL_INVALID_HANDLE);
        EXPECT_EQ(zel_secure_soc_close(&bad), ZEL_INVALID_HANDLE);
    }
    EXPECT_EQ(zel_environment_open(nullptr), ZEL_INVALID_HANDLE);
    EXPECT_EQ(zel_environment_close(nullptr), ZEL_INVALID_HANDLE);
    EXPECT_EQ(zel_secure_soc_open(environment, nullptr), ZEL_INVALID_HANDLE);
    EXPECT_EQ(zel_secure_soc_close(nullptr), ZEL_INVALID_HANDLE);
    EXPECT_EQ(zel_validate_certificate_chain(socket, nullptr, 0), ZEL_INVALID_PARAMETER);
    EXPECT_EQ(zel_validate_certificate_chain(socket, junk, 0), ZEL_INVALID_PARAMETER);

    // Closing clears socket.handle, so the old value is copied first to show that it is refused
    // afterwards too.
    const zel_handle stale = socket;
    EXPECT_EQ(socket.close(), ZEL_OK);
    EXPECT_EQ(socket.handle, nullptr);
    EXPECT_EQ(zel_secure_soc_init(stale), ZEL_INVALID_HANDLE);
}

TEST(Handles, ACallThatMeetsAFinishedCloseFindsNoMutex) {
    Environment environment;
    Socket socket(environment.client());
    // Keeps the object alive past the close, as a call on another thread would that looked the
    // handle up just before.
    const std::shared_ptr<ZELSSLSocHandle> kept = asSocket(socket)->shared_from_this();
    // Taking the lock reports failure by throwing, and this turns the exception into a status that
    // can be compared.
    const auto guardStatus = [&] {
        return catchToStatus([&] {
            const ZELSSLSOCLocker guard(*kept);
            return ZEL_OK;
        });
    };
    EXPECT_EQ(guardStatus(), ZEL_OK);
    ASSERT_EQ(socket.close(), ZEL_OK);
    EXPECT_EQ(guardStatus(), ZEL_INVALID_STATE);
}

TEST(EnvironmentLife, InitialisesOnceAndOnlyWithAStore) {
    Environment environment;
    zel_handle socket = nullptr;
    // The failed init does not use the environment up: once it has a store, the same one
    // initialises.
    EXPECT_EQ(environment.init(), ZEL_KEYRING_OPEN_ERROR);
    EXPECT_EQ(zel_secure_soc_open(environment, &socket), ZEL_INVALID_STATE);
    EXPECT_EQ(environment.client().init(), ZEL_OK);
    EXPECT_EQ(environment.init(), ZEL_INVALID_STATE);
}

TEST(EnvironmentLife, StashFileMustBePrivate) {
    const std::string store = TestStore().trust(sharedRoot()).file();
    // The first line alone is the password, without its carriage return. If the rest counted, the
    // first init below would fail.
    const std::string stash = writeTemporaryFile(asBytes(std::string(kStorePassword) + "\r\nsecond line\n"));
    const auto initWith = [&](zel_enum_id option, int value) {
        Environment environment;
        return environment.set(ZEL_KEYRING_FILE, store).set(ZEL_KEYRING_STASH_FILE, stash).set(option, value).init();
    };
    EXPECT_EQ(initWith(ZEL_STRICT_KEYFILE_ERRORS, ZEL_TRUE), ZEL_OK);
    EXPECT_NE(initWith(ZEL_CC_MODE_CONTROL, ZEL_CC_MODE_DISABLE_STASH_FILE_ON), ZEL_OK);
    // Now group and others may read the stash, which is enough to have it ignored or refused. The
    // strict option changes only which error is reported.
    chmod(stash.c_str(), 0644);
    EXPECT_EQ(initWith(ZEL_STRICT_KEYFILE_ERRORS, ZEL_FALSE), ZEL_ERROR_BAD_KEYFILE_PASSWORD);
    EXPECT_EQ(initWith(ZEL_STRICT_KEYFILE_ERRORS, ZEL_TRUE), ZEL_KEYRING_OPEN_ERROR);
}

TEST(EnvironmentLife, StrongPasswordsCanBeEnforced) {
    // "Sh0rt" mixes its characters but has only five, and the last one is long enough but has no
    // capital letter.
    const std::pair<const char*, int> cases[] = {
        {kStorePassword, ZEL_OK},
        {"Sh0rt", ZEL_ERROR_BAD_KEYFILE_PASSWORD},
        {"all-in-lower-case-1", ZEL_ERROR_BAD_KEYFILE_PASSWORD},
    };
    for (const auto& [password, status] : cases) {
        Environment environment;
        // The store is made with the same password, so a refusal comes from the strength rule and
        // not from a wrong password.
        environment.store(TestStore(password).trust(sharedRoot())).set(ZEL_KEYRING_PW, password);
        EXPECT_EQ(environment.set(ZEL_CC_MODE_CONTROL, ZEL_CC_MODE_ENFORCE_STRONG_PWD_ON).init(), status) << password;
    }
}

// Atomic, because the callback runs on whichever thread completes the close.
std::atomic<int> closeCalls;

// Counts first and then throws. The closing calls must still return ZEL_OK, so the exception may
// not get through to them.
void countCloseAndThrow(zel_handle) {
    ++closeCalls;
    throw std::runtime_error("from the application");
}

// Resets the counter too, so call it before the close that is to be counted.
Environment& closingLate(Environment& environment) {
    closeCalls = 0;
    return environment.set(ZEL_ENVIRONMENT_CLOSE_OPTIONS, ZEL_DELAYED_ENVIRONMENT_CLOSE)
        .set(ZEL_ENVIRONMENT_CLOSE_CALLBACK, countCloseAndThrow);
}

TEST(EnvironmentLife, TheLastSocketCompletesADelayedClose) {
    Environment clients, servers;
    Socket(closingLate(clients.client())).close();
    EXPECT_EQ(closeCalls, 0) << "no close is pending yet";

    ConnectionPair pair(clients, servers.server());
    ASSERT_EQ(pair.handshake(), kSuccess);
    // A repeated close during the delay is accepted as well, and the handle is not cleared yet.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(zel_environment_close(&clients.handle), ZEL_OK);
    // Takes the handle out of the wrapper, which no longer owns an environment that the last
    // socket will finish.
    EXPECT_NE(std::exchange(clients.handle, nullptr), nullptr);
    EXPECT_EQ(closeCalls, 0);
    // From the close onwards the socket can do no more work, yet it still has to be closed, and
    // that is what triggers the callback.
    EXPECT_EQ(pair.client.write("x"), ZEL_INVALID_STATE);
    EXPECT_EQ(pair.client.close(), ZEL_OK);
    EXPECT_EQ(closeCalls, 1);
}

// Runs in the middle of a close. Attribute calls and opening a socket must return
// ZEL_INVALID_STATE and not hang, while closing again is harmless and gives ZEL_OK.
void callBackIn(zel_handle environment) {
    const char* value = nullptr;
    int length = 0;
    zel_handle socket = nullptr;
    EXPECT_EQ(zel_attribute_get_buffer(environment, ZEL_SIDCACHE_STATS, &value, &length), ZEL_INVALID_STATE);
    EXPECT_EQ(zel_attribute_set_buffer(environment, ZEL_SSL_EXTN_SESSIONTICKET_KEY, "key", 0), ZEL_INVALID_STATE);
    EXPECT_EQ(zel_secure_soc_open(environment, &socket), ZEL_INVALID_STATE);
    EXPECT_EQ(zel_environment_close(&environment), ZEL_OK);
    ++closeCalls;
}

TEST(EnvironmentLife, TheCloseCallbackMayCallBackIn) {
    Environment environment;
    environment.server().set(ZEL_SSL_EXTN_SESSIONTICKET_KEY_KEYLABEL, "server");
    ASSERT_EQ(environment.set(ZEL_ENVIRONMENT_CLOSE_CALLBACK, callBackIn).init(), ZEL_OK);
    closeCalls = 0;
    EXPECT_EQ(zel_environment_close(&environment.handle), ZEL_OK);
    // The close made inside the callback did not start a second callback.
    EXPECT_EQ(closeCalls, 1);
}

TEST(EnvironmentLife, ADelayedCloseMayRaceItsSocketsOnOtherThreads) {
    constexpr int kSockets = 4;
    // Repeated, because one round may happen to miss the interesting interleavings.
    for (int round = 0; round < 20; ++round) {
        Environment environment;
        ASSERT_EQ(closingLate(environment.client()).init(), ZEL_OK);
        // One place for each socket thread and one for this thread, so the close cannot begin
        // before all four sockets are open.
        std::latch opened(kSockets + 1);
        std::vector<std::jthread> threads;
        for (int i = 0; i < kSockets; ++i) {
            threads.emplace_back([&] {
                // Destroyed as soon as the latch opens, so its close races with that of the
                // environment.
                const Socket socket(environment);
                opened.arrive_and_wait();
            });
        }
        opened.arrive_and_wait();
        // Safe to empty here, as the threads last read the environment before they arrived at the
        // latch.
        zel_handle handle = std::exchange(environment.handle, nullptr);
        EXPECT_EQ(zel_environment_close(&handle), ZEL_OK);
        // Joins the threads. Only then are all sockets gone, and whoever came last must have
        // called back exactly once.
        threads.clear();
        EXPECT_EQ(closeCalls, 1);
    }
}

}  // namespace
}  // namespace zel::test
