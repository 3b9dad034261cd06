/*
 * Drives a Transport over a bare socket handle whose I/O callbacks are scripted through `onCall`,
 * and checks how their answers turn into an error, a retry or a kept position. Outgoing bytes pass
 * from the queue through flush to the write callback; incoming ones pass from the read callback
 * into readHeader and readBody. Two tests swap in the default callbacks over a real socket pair,
 * and others check what may happen to the queue, the socket mutex and the connection while a
 * callback runs. The last test leaves the transport aside and counts records with UsageCounter
 * against limits switched on in the environment.
 */
#include "connection/transport.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <latch>

#include "connection/usage_counter.h"
#include "settings/soc_handle.h"
#include "tls13/record/record_processor.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// Sets errno as a failing system call would, so a callback can return the result directly or throw
// it with errno already in place.
int failWith(int error) {
    errno = error;
    return -1;
}

/// A socket without a connection, whose callbacks both go to `onCall`.
class TransportTest : public testing::Test {
protected:
    TransportTest() {
        // The callbacks are plain function pointers and cannot capture `this`, so they find the
        // running test through this static pointer.
        current = this;
        socket.d_settings.d_ioRead = [](int, void* buffer, int length, void*) {
            return current->onCall({static_cast<char*>(buffer), static_cast<size_t>(length)});
        };
        socket.d_settings.d_ioWrite = [](int, const void* buffer, int length, void*) {
            return current->onCall({const_cast<char*>(static_cast<const char*>(buffer)), static_cast<size_t>(length)});
        };
    }
    ~TransportTest() override {
        // In a test without a real socket both ends are still -1, and close merely fails on them.
        for (const int fd : ends) close(fd);
    }

    /// Changes to the default callbacks, over a socket pair that does not block.
    void useRealSocket() {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
        socket.d_fd = ends[0];
        socket.d_settings.d_ioRead = defREAD;
        socket.d_settings.d_ioWrite = defWRITE;
    }

    void queue(std::string_view record, bool join = false) { transport.lockQueue().add(asBytes(record), join); }

    /// Sends `data` in "records" of a thousand bytes.
    Transfer send(std::string_view data) {
        // The transport calls this back with what remains of `data`. Each call queues at most 1000
        // bytes and reports how many it took, so 5102 bytes become five full records and one of
        // 102.
        return transport.send(asBytes(data), TransportStyle::Classic, [this](ByteView rest, bool) -> Transfer {
            const ByteView record = rest.first(std::min<size_t>(rest.size(), 1000));
            transport.lockQueue().add(record);
            return record.size();
        });
    }

    static inline TransportTest* current;
    std::function<int(std::span<char>)> onCall;
    int ends[2] = {-1, -1};
    ZELSSLEnvHandle environment;
    ZELSSLSocHandle socket{environment};
    Transport transport{socket};
};

TEST_F(TransportTest, WhatACallbackAnswersDecidesTheResult) {
    const struct {
        const char* name;
        std::function<int()> answer;
        Error read, write, tls13Read, tls13Write;
    } cases[] = {
        {"closed", [] { return 0; }, Error::SocketClosed, Error::Io, Error::CoreSocketClosed, Error::CoreSocketClosed},
        {"-30", [] { return -30; }, Error::WouldBlock, Error::WouldBlock, Error::WantRead, Error::WantWrite},
        {"EAGAIN", [] { return failWith(EAGAIN); }, Error::WouldBlock, Error::WouldBlock, Error::WantRead,
         Error::WantWrite},
        {"reset", [] { return failWith(ECONNRESET); }, Error::Io, Error::Io, Error::CoreIo, Error::CoreIo},
        {"stale errno", [] { return -1; }, Error::Io, Error::Io, Error::CoreIo, Error::CoreIo},
        {"throws", []() -> int { throw 1; }, Error::Io, Error::Io, Error::CoreIo, Error::CoreIo},
        {"throws with EAGAIN", []() -> int { throw failWith(EAGAIN); }, Error::WouldBlock, Error::WouldBlock,
         Error::WantRead, Error::WantWrite},
        {"too much", [] { return 6; }, Error::Io, Error::Io, Error::CoreIo, Error::CoreIo},
    };
    // This one record serves the whole table, because no case lets a byte move: even "too much"
    // claims 6 where 5 were asked for, and must be refused rather than counted.
    queue("hello");
    for (const auto& c : cases) {
        onCall = [&](std::span<char>) { return c.answer(); };
        // Leaves a misleading errno behind. The "stale errno" case returns -1 without setting it
        // and must still give Io, so an old EAGAIN may not be taken for the callback's own.
        errno = EAGAIN;
        EXPECT_EQ(transport.readHeader(), c.read) << c.name;
        EXPECT_EQ(transport.flush(), c.write) << c.name;
        EXPECT_EQ(tls13RecordProcessor::fromTransport(transport.readHeader(TransportStyle::Tls13)), c.tls13Read)
            << c.name;
        EXPECT_EQ(tls13RecordProcessor::fromTransport(transport.flush(TransportStyle::Tls13)), c.tls13Write) << c.name;
    }
    // With I/O events on, the classic style also names the direction it waits for, instead of the
    // plain WouldBlock seen above.
    environment.d_useIoEvents = true;
    onCall = [](std::span<char>) { return -30; };
    EXPECT_EQ(transport.readHeader(), Error::WantRead);
    EXPECT_EQ(transport.flush(), Error::WantWrite);
}

TEST_F(TransportTest, EachRecordIsOneRequestUnlessJoined) {
    std::vector<std::string> requests;
    onCall = [&](std::span<char> bytes) {
        requests.emplace_back(bytes.begin(), bytes.end());
        // The second request has one byte taken and the third would block; the others are taken
        // whole.
        return requests.size() == 2 ? 1 : requests.size() == 3 ? -30 : static_cast<int>(bytes.size());
    };
    queue("one");
    queue("two");
    // Joined to "two", which is still waiting, so both go out in a single request, "twothree".
    queue("three", true);
    EXPECT_EQ(transport.flush(), Error::WouldBlock);
    EXPECT_TRUE(transport.writeBlocked());
    // Queued behind a partly written request. The retry must offer "wothree" again unchanged and
    // send the alert separately, since a record that is not joined never shares a request.
    queue("alert");
    EXPECT_TRUE(transport.flush().ok());
    EXPECT_THAT(requests, ElementsAre("one", "twothree", "wothree", "wothree", "alert"));
    EXPECT_FALSE(transport.writeBlocked() || transport.hasUnsent());
}

TEST_F(TransportTest, ARepeatedSendGoesOnAfterWhatWasTaken) {
    std::string data;
    for (int i = 0; data.size() < 5100; ++i) data += std::to_string(i);
    std::string wire;
    int calls = 0;
    onCall = [&](std::span<char> bytes) {
        // Every third call fails, with EINTR on calls 3 and 9 and EAGAIN on calls 6 and 12, so
        // interruptions fall inside records as well as between them. A record of 1000 bytes needs
        // four successful calls: three of 333 and one of a single byte.
        if (++calls % 3 == 0) return failWith(calls % 2 == 0 ? EAGAIN : EINTR);
        const size_t count = std::min<size_t>(bytes.size(), 333);
        wire.append(bytes.data(), count);
        return static_cast<int>(count);
    };
    EXPECT_TRUE(send(data).result.failed());
    // Seven bytes cannot continue a send that has already taken more. The refusal must also leave
    // the position alone, or the bytes on the wire would differ below.
    EXPECT_EQ(send("shorter").result, Error::InvalidBufferSize);
    // Starts as a failure so that the loop is entered. About thirty calls suffice, so the limit of
    // 100 only stops a send that makes no progress.
    Transfer sent = Error::WouldBlock;
    while (sent.result.failed() && calls < 100) sent = send(data);
    // The final call reports the whole length, including what earlier failed calls had taken.
    EXPECT_EQ(sent.count, data.size());
    EXPECT_EQ(wire, data);
}

TEST_F(TransportTest, AHandlerIsToldTheProgressAndItsRefusalLosesNothing) {
    static std::vector<std::array<int, 3>> asked;
    // The handler cannot capture either, so its record is static and has to be emptied in case the
    // test is repeated in one process.
    asked.clear();
    socket.d_settings.d_ioWouldBlock = [](zel_handle, int, int writing, long, int wanted, int done) {
        asked.push_back({writing, wanted, done});
        // Zero tells the transport to try again, and -1 makes it give up. Only the second question
        // is refused, which ends the first readHeader with two header bytes already in.
        return asked.size() == 2 ? -1 : 0;
    };
    // A header announcing two bytes of body. The length is given explicitly because the header
    // contains a zero byte, which would otherwise end the string.
    const std::string_view stream("\x17\x03\x03\x00\x02hi", 7);
    size_t position = 0, calls = 0;
    onCall = [&](std::span<char> buffer) {
        if (++calls % 2 == 0) return -30;
        buffer[0] = stream.at(position++);
        return 1;
    };
    EXPECT_EQ(transport.readHeader(), Error::Io);
    ASSERT_TRUE(transport.readHeader().ok() && transport.readBody().ok());
    EXPECT_EQ(asText(transport.body()), "hi");
    EXPECT_EQ(asked[1], (std::array{0, 5, 2}));
    // Progress is counted per call: the second readHeader wants just the three missing bytes and
    // has one of them when it is asked.
    EXPECT_EQ(asked[2], (std::array{0, 3, 1}));
}

TEST_F(TransportTest, TheTls13StyleNeverWaitsForATimeOutOrAHandler) {
    static int asked = 0;
    asked = 0;
    // Returning 0 would ask for another try, so a transport that consulted this handler would go
    // on instead of reporting WantRead or WantWrite.
    socket.d_settings.d_ioWouldBlock = [](zel_handle, int, int, long, int, int) { return ++asked, 0; };
    socket.d_settings.d_skioTimeout = 60'000;
    // A request for all 5 bytes gets 2, and the request for the remaining 3 would block, in both
    // directions.
    onCall = [](std::span<char> buffer) { return buffer.size() == 5 ? 2 : -30; };
    queue("hello");
    EXPECT_EQ(tls13RecordProcessor::fromTransport(transport.readHeader(TransportStyle::Tls13)), Error::WantRead);
    EXPECT_EQ(tls13RecordProcessor::fromTransport(transport.flush(TransportStyle::Tls13)), Error::WantWrite);
    EXPECT_EQ(asked, 0);
    // The two bytes that did move each way count.
    std::vector<size_t> requests;
    onCall = [&](std::span<char> buffer) {
        requests.push_back(buffer.size());
        return static_cast<int>(buffer.size());
    };
    EXPECT_TRUE(transport.readHeader(TransportStyle::Tls13).ok());
    EXPECT_TRUE(transport.flush(TransportStyle::Tls13).ok());
    EXPECT_THAT(requests, ElementsAre(3, 3));
}

TEST_F(TransportTest, ATimeOutIsMeasuredInMillisecondsAndKeepsThePosition) {
    useRealSocket();
    socket.d_settings.d_skioTimeout = 50;
    // Three of the five header bytes: enough to start the read, but not to finish it before the
    // time-out.
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport.readHeader(), Error::Io);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

    // Nobody reads the other end, so 4 MiB cannot fit in the socket's buffers and the flush runs
    // into the time-out with part of the record unsent.
    queue(std::string(4 << 20, 'x'));
    EXPECT_EQ(transport.flush(), Error::Io);
    EXPECT_TRUE(transport.hasUnsent());

    socket.d_settings.d_skioTimeout = 999;
    // Supplies the missing two bytes while readHeader is already waiting. "abcde" then shows that
    // the time-out above did not discard "abc".
    const auto late = std::async(std::launch::async, [this] {
        std::this_thread::sleep_for(20ms);
        return write(ends[1], "de", 2);
    });
    EXPECT_TRUE(transport.readHeader().ok());
    EXPECT_EQ(asText(transport.headerBytes()), "abcde");
}

TEST_F(TransportTest, TheDefaultCallbacksSurviveAClosedPeer) {
    useRealSocket();
    // The exchange leaves -1 behind, so the destructor does not close a descriptor number that may
    // by then belong to something else.
    close(std::exchange(ends[1], -1));
    queue("hello");
    for (const bool waiting : {false, true}) {
        socket.d_settings.d_ioRead = waiting ? defREAD_VKN : defREAD;
        socket.d_settings.d_ioWrite = waiting ? defWRITE_VKN : defWRITE;
        EXPECT_EQ(transport.readHeader(), Error::SocketClosed);
        // Writing to a closed peer normally raises SIGPIPE, which would end the test program; the
        // default callbacks must turn it into an ordinary error.
        EXPECT_EQ(transport.flush(), Error::Io);
    }
}

TEST_F(TransportTest, ARecordQueuedDuringACallbackLeavesAfterTheOneBeingWritten) {
    std::latch inside(1), proceed(1);
    std::string wire;
    onCall = [&](std::span<char> bytes) {
        wire += bytes[0];
        // Holds the first writer inside its callback after the "d", with "ata" still to go, until
        // the test has queued the other records.
        if (wire.size() == 1) {
            inside.count_down();
            proceed.wait();
        }
        return 1;
    };
    const auto writer = [&](std::string_view data) {
        // Queueing and flushing happen under the socket mutex, as for a real caller. The transport
        // lets go of it during the callback, or the test's own lock below would never be granted.
        const std::lock_guard lock(socket.d_socMutex);
        queue(data);
        return transport.flushInTurn();
    };
    auto first = std::async(std::launch::async, writer, "data");
    inside.wait();
    {
        const std::lock_guard lock(socket.d_socMutex);
        queue("-alert");
        // Succeeds although nothing of the alert has been written yet: the writer already at work
        // will send it after its own record.
        EXPECT_TRUE(transport.flush().ok());
    }
    auto second = std::async(std::launch::async, writer, "-more");
    // Unlike flush, flushInTurn waits until the write under way is over, so the second writer
    // cannot finish while the first is held.
    EXPECT_EQ(second.wait_for(20ms), std::future_status::timeout);
    proceed.count_down();
    EXPECT_TRUE(first.get().ok() && second.get().ok());
    EXPECT_EQ(wire, "data-alert-more");
}

TEST_F(TransportTest, ACallbackRunsWithoutTheSocketMutexWhichComesBackAsOftenAsItWasHeld) {
    const auto takeMutex = [this] { const std::lock_guard lock(socket.d_socMutex); };
    onCall = [&](std::span<char> bytes) {
        // Has to be tried from another thread, since the mutex is recursive and this thread could
        // take it again even if it were still held.
        EXPECT_EQ(std::async(std::launch::async, takeMutex).wait_for(5s), std::future_status::ready);
        return static_cast<int>(bytes.size());
    };
    for (const TransportStyle style : {TransportStyle::Classic, TransportStyle::Tls13}) {
        // Declared outside the lock's scope because the future of std::async waits for its task
        // when destroyed; inside, it would wait for a mutex that this thread still holds.
        std::future<void> other;
        {
            const std::lock_guard outer(socket.d_socMutex);
            {
                const std::lock_guard inner(socket.d_socMutex);
                queue("data");
                EXPECT_TRUE(transport.flush(style).ok());
                EXPECT_TRUE(transport.readHeader(style).ok());
                transport.releaseRecord();
            }
            // Still held once, by this thread.
            other = std::async(std::launch::async, takeMutex);
            EXPECT_EQ(other.wait_for(20ms), std::future_status::timeout);
        }
        EXPECT_EQ(other.wait_for(5s), std::future_status::ready);
    }
}

TEST_F(TransportTest, LosingTheConnectionDuringACallbackEndsTheCall) {
    char standIn = 0;
    // A shared pointer with an empty owner is not null yet owns nothing, so the callback can drop
    // the connection without anything being deleted.
    socket.d_sslHandle.reset({std::shared_ptr<void>(), reinterpret_cast<SSLHandle*>(&standIn)});
    onCall = [&](std::span<char> buffer) {
        socket.d_sslHandle.reset();
        return static_cast<int>(buffer.size());
    };
    // The callback delivered every byte asked for, but the connection is gone when it returns, and
    // that must outweigh the successful read.
    EXPECT_EQ(transport.readHeader(), Error::InvalidState);
}

TEST_F(TransportTest, UsageLimitsHoldFromTheirExactRecordOnIfSwitchedOn) {
    const struct {
        bool ZELSSLEnvHandle::*setting;
        CipherKind cipher;
        uint64_t allowed;
    } cases[] = {
        {&ZELSSLEnvHandle::d_enforceRc4Restriction, CipherKind::Rc4, 67108864},
        {&ZELSSLEnvHandle::d_enforceGcmRestriction, CipherKind::AesGcm, 0xFFFFFFFF},
        {&ZELSSLEnvHandle::d_enforceGcmRestrictionEx, CipherKind::AesGcm, 23726566},
    };
    // The switches stay on from case to case, so the order matters: the lower AES-GCM limit comes
    // last, as it would otherwise refuse the larger count that the other case expects to pass.
    for (const auto& c : cases) {
        EXPECT_TRUE(UsageCounter(c.allowed, 0).advanceSequence(socket, c.cipher).ok());
        environment.*c.setting = true;
        // Starting one below the limit, the first record still passes and the next is refused.
        // With the switch off, the line before went past the same count.
        UsageCounter counter(c.allowed - 1, 0);
        EXPECT_TRUE(counter.advanceSequence(socket, c.cipher).ok());
        EXPECT_EQ(counter.advanceSequence(socket, c.cipher), Error::ByteCountExhausted);
        EXPECT_TRUE(counter.advanceSequence(socket, CipherKind::AesCcm).ok());
    }

    // The high-water mark is reported once, by the second record after 23710180, and not again by
    // the third. The second number is the Triple DES count, two short of 2^35: adding 1 passes,
    // and adding 1 more reaches 2^35 and is refused.
    UsageCounter counter(23710180, (uint64_t{1} << 35) - 2);
    for (const bool due : {false, true, false})
        EXPECT_TRUE(counter.advanceSequence(socket, CipherKind::AesGcm).ok() && counter.takeHighWater() == due);
    environment.d_enforceTdeaRestriction = true;
    EXPECT_TRUE(counter.CheckTDEAExhaustion(socket, CipherKind::TripleDes, 1).ok());
    EXPECT_EQ(counter.CheckTDEAExhaustion(socket, CipherKind::TripleDes, 1), Error::ByteCountExhausted);
    // The sequence number itself must not wrap to zero, and this holds without any cipher or
    // switch.
    EXPECT_EQ(UsageCounter(UINT64_MAX, 0).advanceSequence(socket, CipherKind::Null), Error::SequenceNumberExhausted);
}

}  // namespace
}  // namespace zel::test
