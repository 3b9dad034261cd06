// Peer chains in handshakes: in line, through the status cache, and with validation events.

#include <gmock/gmock.h>

#include <semaphore>
#include <thread>

#include "common/trace.h"
#include "platform/base/text.h"
#include "settings/soc_handle.h"
#include "support/connection_pair.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

// The order carries meaning: configure() turns validation events on for EventsAlone and everything
// after it, and caseName() uses the value as an index into its table of names. A new way must fit
// both.
enum class Way { InLine, Cached, EventsAlone, Queue, Workers };

/// What the done callback does; it is set while no validation is under way.
std::function<void(zel_handle)> whenDone;

// Each way is a mix of three settings: a status cache, validation events and the worker service.
// Queue, for example, gets a cache of 100 and events but no service, so the application has to run
// the queue itself. I/O events are on for every way, so a handshake returns an event instead of
// blocking, and one thread can drive both ends.
void configure(Environment& environment, Protocol version, Way way) {
    environment.only(version).set(ZEL_USE_IO_EVENTS).set(ZEL_USE_IO_EVENTS_HANDSHAKE);
    environment.set(ZEL_VALIDATION_STATUS_CACHE_SIZE, way == Way::InLine || way == Way::EventsAlone ? 0 : 100);
    environment.set(ZEL_USE_VALIDATION_EVENTS, way >= Way::EventsAlone ? ZEL_TRUE : ZEL_FALSE);
    environment.set(ZEL_VALIDATION_SERVICE_ENABLE, way == Way::Workers ? ZEL_TRUE : ZEL_FALSE);
    // The lambda captures nothing, because it has to convert to a plain function pointer. That is
    // why each test passes its own action through the global whenDone.
    const zel_socket_event_callback done = [](zel_handle socket, void*) {
        if (whenDone) whenDone(socket);
    };
    environment.set(ZEL_VALIDATION_DONE_CALLBACK, done);
}

class Validation : public testing::Test {
protected:
    // An earlier test may have left a callback that refers to its own locals, which are gone by
    // now.
    void SetUp() override { whenDone = nullptr; }

    // The servers validate in line whatever the way, so only the client's validation varies
    // between cases.
    void prepare(Protocol version, Way way) {
        configure(clients.client(), version, way);
        configure(trusted.server(), version, Way::InLine);
        configure(untrusted.server(stranger), version, Way::InLine);
    }

    /// A connection whose client has just asked for the server's chain to be validated.
    std::unique_ptr<ConnectionPair> waitingFor(Environment& servers) {
        // The client sends its hello, the server answers with its certificate, and the client then
        // stops with WANT_VALIDATE. This needs a way with validation events. A chain whose verdict
        // is already cached gives the same event, so the event alone does not prove that anything
        // was queued. The checks are EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        auto pair = std::make_unique<ConnectionPair>(clients, servers);
        EXPECT_EQ(pair->client.init(), ZEL_EVENT_IO_WANT_READ);
        EXPECT_EQ(pair->server.init(), ZEL_EVENT_IO_WANT_READ);
        EXPECT_EQ(pair->client.init(), ZEL_EVENT_WANT_VALIDATE);
        return pair;
    }

    int runQueue() { return zel_environment_misc(&clients.handle, ZEL_ENV_MISC_RUN_VALIDATION_QUEUE); }

    // An event only means that the call has to be repeated, so it counts neither as success nor as
    // refusal.
    static bool refused(int status) { return status != ZEL_OK && !isEvent(status); }

    // Issued by a new root instead of the shared one, which is what makes the clients refuse it.
    const Identity stranger = makeRoot().issue();
    Environment clients;
    Environment trusted;
    Environment untrusted;
};

class EveryWay : public Validation, public testing::WithParamInterface<std::tuple<Protocol, Way>> {
protected:
    const Protocol version = std::get<0>(GetParam());
    const Way way = std::get<1>(GetParam());
};

// The second round repeats the first with whatever verdicts the cache then holds. In each round
// the client's socket is also asked to validate a good chain just before the handshake, and that
// success must not be taken for a verdict on the chain the server really sends.
TEST_P(EveryWay, AClientRefusesABadChainWhateverWentBefore) {
    prepare(version, way);
    const Bytes good = sharedIdentity().chainEntries();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ConnectionPair(clients, trusted).handshake(), kSuccess);

        ConnectionPair pair(clients, untrusted);
        ASSERT_EQ(zel_validate_certificate_chain(pair.client, good.data(), static_cast<unsigned>(good.size())), ZEL_OK);
        EXPECT_TRUE(refused(pair.handshake().client));
        // A refused connection must stay unusable: if another init() does not report an error,
        // writing has to fail.
        EXPECT_TRUE(refused(pair.client.init()) || pair.client.write("x") != ZEL_OK);
    }
}

// Both client certificates come from the shared root and differ only in extended key usage, so a
// refusal can only be due to the purpose the server checks. Here the server validates in the way
// under test and the clients in line.
TEST_P(EveryWay, AServerJudgesItsClientsAsClients) {
    const Identity serverOnly = sharedRoot().issue({.extensions = {{"extendedKeyUsage", "serverAuth"}}});
    const Identity clientOnly = sharedRoot().issue({.extensions = {{"extendedKeyUsage", "clientAuth"}}});
    configure(trusted.server(), version, way);
    // Without mandatory client authentication the server would have no client chain to judge.
    trusted.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL).set(ZEL_VALIDATE_EXTENDEDKEYUSAGE_ENABLE);
    configure(clients.store(TestStore().addKey("server", serverOnly).addKey("client", clientOnly)), version,
              Way::InLine);

    for (const auto& [label, accepted] : {std::pair{"client", true}, {"server", false}}) {
        ConnectionPair pair(clients, trusted);
        pair.client.set(ZEL_KEYRING_LABEL, label);
        const int status = pair.handshake().server;
        EXPECT_TRUE(accepted ? status == ZEL_OK : refused(status)) << label << ": " << zel_strerror(status);
    }
}

// The handshake succeeds although the chain is bad, but an explicit validation must still fail.
// The second round shows that neither result spoils the other through the cache: the accepted
// handshake leaves no good verdict behind, and the failed validation does not stop the next
// handshake.
TEST_P(EveryWay, PassThroughVouchesForNothing) {
    prepare(version, way);
    clients.set(ZEL_SERVER_AUTH_TYPE, ZEL_SERVER_AUTH_PASSTHRU);
    const Bytes chain = stranger.chainEntries();
    for (int round = 0; round < 2; ++round) {
        ConnectionPair pair(clients, untrusted);
        EXPECT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(zel_validate_certificate_chain(pair.client, chain.data(), static_cast<unsigned>(chain.size())),
                  ZEL_ERROR_CERT_VALIDATION);
    }
}

std::string caseName(const testing::TestParamInfo<EveryWay::ParamType>& info) {
    // Indexed by the value of Way, so the names must stay in the order of the enum: Way::Queue is
    // 3 and picks "Queue".
    constexpr const char* kWays[] = {"InLine", "Cached", "EventsAlone", "Queue", "Workers"};
    const auto [version, way] = info.param;
    return concat(nameOf(version), kWays[static_cast<int>(way)]);
}

INSTANTIATE_TEST_SUITE_P(, EveryWay,
                         testing::Combine(testing::Values(Protocol::Tls12, Protocol::Tls13),
                                          testing::Values(Way::InLine, Way::Cached, Way::EventsAlone, Way::Queue,
                                                          Way::Workers)),
                         caseName);

TEST_F(Validation, TheApplicationRunsTheQueueInOrder) {
    prepare(Protocol::Tls12, Way::Queue);
    // Results that expire at once must still reach their handshakes.
    clients.set(ZEL_VALIDATION_STATUS_CACHE_ENTRY_LIFETIME, 0);
    std::vector<zel_handle> done;
    whenDone = [&](zel_handle socket) { done.push_back(socket); };

    // The declarators are initialised from left to right, so the requests are queued as good,
    // closed, bad. The closed socket must drop out without disturbing the order of the others.
    const auto good = waitingFor(trusted), closed = waitingFor(trusted), bad = waitingFor(untrusted);
    ASSERT_EQ(closed->client.close(), ZEL_OK);
    // The callbacks run within this call, on this thread, so the vector needs no lock.
    ASSERT_EQ(runQueue(), ZEL_OK);
    EXPECT_THAT(done, testing::ElementsAre(good->client.handle, bad->client.handle));

    EXPECT_EQ(good->client.init(), ZEL_EVENT_WANT_HANDSHAKE);
    EXPECT_EQ(good->handshake(), kSuccess);
    EXPECT_NE(zel_get_last_validation_error(bad->client), 0);
    EXPECT_TRUE(refused(bad->client.init()));
}

// The first two sockets ask before any verdict exists, so both are queued and both get a callback,
// yet their common chain makes one cache entry. The third asks afterwards and is served from the
// cache: the queue has nothing to run for it and the count stays at 2.
TEST_F(Validation, AChainThatIsKnownIsNotQueuedAgain) {
    prepare(Protocol::Tls13, Way::Queue);
    int calls = 0;
    whenDone = [&](zel_handle) { ++calls; };

    const auto first = waitingFor(trusted), second = waitingFor(trusted);
    runQueue();
    EXPECT_EQ(calls, 2);
    // The comma is part of the match, so that 10 or 12 does not pass for 1.
    EXPECT_THAT(clients.get(ZEL_VALSTATUSCACHE_STATS), testing::HasSubstr("write_miss: 1,"));

    const auto third = waitingFor(trusted);
    runQueue();
    EXPECT_EQ(calls, 2);
    for (ConnectionPair* pair : {first.get(), second.get(), third.get()}) {
        EXPECT_EQ(pair->client.init(), ZEL_EVENT_WANT_HANDSHAKE);
    }
}

TEST_F(Validation, ARenegotiationDoesNotInheritTheEarlierVerdict) {
    configure(clients.client(), Protocol::Tls12, Way::Workers);
    configure(trusted.server(), Protocol::Tls12, Way::InLine);
    clients.set(ZEL_ALLOW_ANY_RENEGOTIATION);
    trusted.store(TestStore().addKey("second", stranger).addKey("server", sharedIdentity()));
    // With no session cache the renegotiation cannot resume a session, which would skip the
    // certificate and leave nothing to validate.
    trusted.set(ZEL_ALLOW_ANY_RENEGOTIATION).set(ZEL_V3_SIDCACHE_SIZE, 0);
    ConnectionPair pair(clients, trusted);
    ASSERT_EQ(pair.handshake(), kSuccess);

    ASSERT_EQ(pair.server.misc(ZEL_MISC_SELECT_SECOND_KEY), ZEL_OK);
    ASSERT_EQ(pair.client.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_EVENT_IO_WANT_READ);
    // The server has finished its first handshake, so its side of the renegotiation is driven by
    // reading.
    const Outcome outcome =
        pair.alternate([&] { return pair.client.init(); }, [&] { return pair.server.read().status; });
    EXPECT_TRUE(refused(outcome.client)) << outcome;
    EXPECT_NE(zel_get_last_validation_error(pair.client), 0);
}

// A handshake that finds a verdict in the cache goes on with it, so the socket whose chain a worker validated must
// have its error by then. The cache's exit record is traced on the worker just after the verdict went in.
TEST_F(Validation, AWorkerCachesAVerdictOnlyOnceItsSocketHasTheError) {
    prepare(Protocol::Tls12, Way::Workers);
    static std::binary_semaphore done(0);
    whenDone = [](zel_handle) { done.release(); };
    // Stays at -1 if the hook never sees the cache's exit record, and then the last comparison
    // fails.
    std::atomic<int> errorWhenCached = -1;
    std::atomic<const ZELSSLSocHandle*> socket = nullptr;
    ZELTrace::setFilter(ZELTrace::kEverything, ZELTrace::kEverything);
    ZELTrace::setHook([&](const TraceRecord& record) {
        if (record.level == kTraceExit && record.text == "ZELValStatusCache::cacheValidationStatus()" && socket)
            errorWhenCached = socket.load()->d_lastValidationError.load();
    });
    // The steps of waitingFor() are written out because the hook must know the socket before the
    // init() that starts the validation.
    auto pair = std::make_unique<ConnectionPair>(clients, untrusted);
    socket = asSocket(pair->client);
    EXPECT_EQ(pair->client.init(), ZEL_EVENT_IO_WANT_READ);
    EXPECT_EQ(pair->server.init(), ZEL_EVENT_IO_WANT_READ);
    EXPECT_EQ(pair->client.init(), ZEL_EVENT_WANT_VALIDATE);
    const bool finished = done.try_acquire_for(60s);
    // Removed before the assertion, which may leave the test while the hook still refers to its
    // locals.
    ZELTrace::setHook({});
    ASSERT_TRUE(finished);
    EXPECT_NE(zel_get_last_validation_error(pair->client), 0);
    EXPECT_EQ(errorWhenCached, zel_get_last_validation_error(pair->client));
}

TEST_F(Validation, BusyWorkersGetRoundToEveryRequest) {
    prepare(Protocol::Tls12, Way::Workers);
    // A single worker can be held in a callback, and entries that expire at once keep the second
    // request from being answered by the first one's verdict.
    clients.set(ZEL_VALIDATION_SERVICE_MAXTHREADS, 1).set(ZEL_VALIDATION_STATUS_CACHE_ENTRY_LIFETIME, 0);
    static std::counting_semaphore<> entered(0), proceed(0);
    whenDone = [](zel_handle) {
        entered.release();
        proceed.acquire();
    };

    const auto first = waitingFor(trusted);
    ASSERT_TRUE(entered.try_acquire_for(60s));
    const auto second = waitingFor(trusted);
    // The only worker is still inside the first callback, so the second request must be waiting.
    EXPECT_EQ(second->client.init(), ZEL_EVENT_WANT_VALIDATE);

    // One permit frees the first callback and the other is for the second, which then passes
    // without stopping.
    proceed.release(2);
    ASSERT_TRUE(entered.try_acquire_for(60s));
    EXPECT_EQ(second->client.init(), ZEL_EVENT_WANT_HANDSHAKE);
}

class ClosingWithWorkers : public Validation, public testing::WithParamInterface<zel_enum_value> {};

TEST_P(ClosingWithWorkers, PullsNothingFromUnderThem) {
    prepare(Protocol::Tls13, Way::Workers);
    clients.set(ZEL_ENVIRONMENT_CLOSE_OPTIONS, GetParam()).set(ZEL_VALIDATION_STATUS_CACHE_ENTRY_LIFETIME, 0);
    // The pause keeps workers inside callbacks while sockets and the environment are being closed,
    // and the call afterwards shows whether the socket's handle is still valid.
    whenDone = [](zel_handle socket) {
        std::this_thread::sleep_for(5ms);
        EXPECT_NE(zel_get_last_validation_error(socket), ZEL_INVALID_HANDLE);
    };
    std::vector<std::unique_ptr<ConnectionPair>> pairs;
    for (int i = 0; i < 30; ++i) {
        pairs.push_back(waitingFor(i % 2 ? trusted : untrusted));
        // Every third socket, 10 of the 30, is closed straight after its request, whether that is
        // still queued or already with a worker.
        if (i % 3 == 0) pairs.pop_back();
    }

    // A normal close comes after all sockets are closed, whereas a delayed one is called with 20
    // still open.
    if (GetParam() == ZEL_NORMAL_ENVIRONMENT_CLOSE) pairs.clear();
    EXPECT_EQ(zel_environment_close(&clients.handle), ZEL_OK);
    clients.handle = nullptr;
}

INSTANTIATE_TEST_SUITE_P(, ClosingWithWorkers,
                         testing::Values(ZEL_NORMAL_ENVIRONMENT_CLOSE, ZEL_DELAYED_ENVIRONMENT_CLOSE));

TEST_F(Validation, AWorkersDoneCallbackMayCloseTheLastSocketOfAClosingEnvironment) {
    prepare(Protocol::Tls12, Way::Workers);
    clients.set(ZEL_ENVIRONMENT_CLOSE_OPTIONS, ZEL_DELAYED_ENVIRONMENT_CLOSE);
    static std::counting_semaphore<> closing(0), closed(0);
    clients.set(
        ZEL_ENVIRONMENT_CLOSE_CALLBACK, +[](zel_handle) { closed.release(); });
    // The callback waits until the environment's close has been called, so the socket it closes is
    // the last thing keeping the environment alive. That close then completes on the worker's own
    // thread.
    whenDone = [](zel_handle socket) {
        closing.acquire();
        EXPECT_EQ(zel_secure_soc_close(&socket), ZEL_OK);
        closed.release();
    };

    const auto pair = waitingFor(trusted);
    // The callback closes this socket, so the pair must not close it again.
    pair->client.handle = nullptr;
    EXPECT_EQ(zel_environment_close(&clients.handle), ZEL_OK);
    clients.handle = nullptr;
    closing.release();
    // One permit comes from the environment's close callback and one from the end of the done
    // callback, in either order.
    EXPECT_TRUE(closed.try_acquire_for(60s) && closed.try_acquire_for(60s));
}

// The done callback runs with its socket's guard held. When it closes the environment, the other workers are waited
// for, and one of them may be waiting for that guard.
TEST_F(Validation, ADoneCallbackMayCloseTheEnvironmentWhileAnotherWorkerWantsItsSocket) {
    prepare(Protocol::Tls12, Way::Workers);
    clients.set(ZEL_VALIDATION_SERVICE_MAXTHREADS, 2).set(ZEL_VALIDATION_STATUS_CACHE_ENTRY_LIFETIME, 0);
    static std::counting_semaphore<> closerInside(0), otherInside(0), finished(0);
    static std::atomic<zel_handle> closer = nullptr;
    static zel_handle environment = nullptr;
    // Statics outlive a run of the test, so a repeated run would otherwise find the previous
    // closer.
    closer = nullptr;
    environment = clients.handle;
    whenDone = [](zel_handle socket) {
        // A failed exchange overwrites the expected value, so each call needs its own null.
        zel_handle none = nullptr;
        if (closer.compare_exchange_strong(none, socket)) {
            closerInside.release();
            otherInside.acquire();
            std::this_thread::sleep_for(50ms);  // until the other worker waits for this socket
            EXPECT_EQ(zel_environment_close(&environment), ZEL_OK);
        } else {
            // Whichever socket comes second waits until the first is inside its callback, and then
            // tries to close that first socket, whose guard is held. The closer meanwhile closes
            // the environment, so the two would wait for each other for ever if the guard were
            // kept during that wait.
            closerInside.acquire();
            otherInside.release();
            zel_handle first = closer;
            EXPECT_EQ(zel_secure_soc_close(&first), ZEL_OK);
            EXPECT_EQ(zel_secure_soc_close(&socket), ZEL_OK);
        }
        finished.release();
    };

    // The first socket's chain is good, the other's not, so that neither verdict comes from the cache.
    const auto first = waitingFor(trusted), second = waitingFor(untrusted);
    first->client.handle = second->client.handle = clients.handle = nullptr;  // the callbacks close them
    EXPECT_TRUE(finished.try_acquire_for(20s) && finished.try_acquire_for(20s));
}

}  // namespace
}  // namespace zel::test
