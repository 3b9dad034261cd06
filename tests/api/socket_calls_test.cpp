/*
 * Drives the socket calls of two connected ends and checks the status each call returns before,
 * during and after a handshake, on closing and on transport errors. SocketCalls repeats its tests
 * for TLS 1.2 and TLS 1.3 over a ConnectionPair, whose transport can be told to fail through its
 * beforeRead and beforeWrite hooks. ThreadInTransport builds on it with real descriptors and a
 * thread that waits in a read, to show which calls that reader holds up or turns away. The
 * SocketOperations tests choose their own versions and environments.
 */
#include <sys/socket.h>

#include <future>
#include <thread>

#include "support/peer.h"
#include "support/two_environments.h"

namespace zel::test {
namespace {

class SocketCalls : public testing::TestWithParam<Protocol>, protected TwoEnvironments {
protected:
    SocketCalls() : TwoEnvironments(GetParam()) {}

    bool tls13() const { return version == Protocol::Tls13; }
};

INSTANTIATE_TEST_SUITE_P(, SocketCalls, testing::Values(Protocol::Tls12, Protocol::Tls13),
                         [](const auto& info) { return nameOf(info.param); });

TEST_P(SocketCalls, ArgumentsAndStateAreChecked) {
    ConnectionPair pair(clients, servers);
    char buffer[4];
    int count = 0;
    EXPECT_EQ(pair.client.read().status, ZEL_INVALID_STATE);
    EXPECT_EQ(pair.client.write("x"), ZEL_INVALID_STATE);
    // The state is checked ahead of the operation's number: 109 gives ZEL_INVALID_STATE here, and
    // ZEL_MISC_INVALID_ID once the handshake is done.
    EXPECT_EQ(pair.client.misc(109), ZEL_INVALID_STATE);
    ASSERT_EQ(pair.handshake(), kSuccess);

    EXPECT_EQ(zel_secure_soc_read(pair.client, buffer, -1, nullptr), ZEL_INVALID_BUFFER_SIZE);
    // A read of length 0 asks how many bytes are waiting, so it is an error without a count to put
    // the answer in. Peeking has no such form and refuses the length itself.
    EXPECT_EQ(zel_secure_soc_read(pair.client, buffer, 0, nullptr), ZEL_INVALID_PARAMETER);
    EXPECT_EQ(zel_secure_soc_peek(pair.client, buffer, 0, &count), ZEL_INVALID_BUFFER_SIZE);
    EXPECT_EQ(zel_secure_soc_write(pair.client, nullptr, 1, &count), ZEL_INVALID_PARAMETER);
    // The one result here that depends on the version: an empty write succeeds in TLS 1.3 and is
    // refused in TLS 1.2.
    EXPECT_EQ(pair.client.write(""), tls13() ? ZEL_OK : ZEL_INVALID_BUFFER_SIZE);
    EXPECT_EQ(pair.client.misc(109), ZEL_MISC_INVALID_ID);
    EXPECT_EQ(pair.client.misc(ZEL_MISC_TEST_FIRST_FAILURE), ZEL_INTERNAL_ERROR);
    EXPECT_EQ(pair.client.misc(ZEL_MISC_SEND_SESSION_TICKET), ZEL_INVALID_STATE);
    EXPECT_EQ(pair.server.misc(ZEL_MISC_REQUEST_CLIENT_CERT), ZEL_INVALID_STATE);
    // The refused calls must leave the connection as it was, so data still has to pass.
    EXPECT_TRUE(pair.exchange());
}

TEST_P(SocketCalls, PeekingAndCountingLeaveTheData) {
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    // Asks for the number of bytes ready to be read, without taking them. Starting from -1 makes a
    // count that the call left untouched stand out from a real 0.
    const auto waiting = [&] {
        int count = -1;
        EXPECT_EQ(zel_secure_soc_read(pair.server, nullptr, 0, &count), ZEL_OK);
        return count;
    };
    ASSERT_EQ(pair.client.write("abcdef"), ZEL_OK);
    // The record is still in the transport, and counting doesn't fetch it. The peek below does,
    // after which all six bytes are counted.
    EXPECT_EQ(waiting(), 0);

    char buffer[4];
    int count = 0;
    // Peeking copies four of the six bytes and consumes none, so the count stays 6. Reading two
    // leaves 4, and the next read returns those, starting at the "c".
    EXPECT_EQ(zel_secure_soc_peek(pair.server, buffer, sizeof buffer, &count), ZEL_OK);
    EXPECT_EQ(std::string(buffer, count), "abcd");
    EXPECT_EQ(waiting(), 6);
    EXPECT_EQ(pair.server.read(2).data, "ab");
    EXPECT_EQ(waiting(), 4);
    EXPECT_EQ(pair.server.read().data, "cdef");
    EXPECT_EQ(pair.server.read().status, ZEL_WOULD_BLOCK);
}

TEST_P(SocketCalls, CloseNotifyEndsBothSides) {
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    EXPECT_EQ(pair.client.misc(ZEL_MISC_SEND_CLOSE), ZEL_OK);
    // The end that sent the close can't send anything more, whether data or new keys. The
    // receiving end is told of the close by one read; the read after that finds no connection.
    EXPECT_EQ(pair.client.write("x"), ZEL_ERROR_SSL_CLOSED);
    EXPECT_EQ(pair.client.misc(ZEL_MISC_REFRESH_KEYS), ZEL_ERROR_SSL_CLOSED);
    EXPECT_EQ(pair.server.read().status, ZEL_ERROR_SOCKET_CLOSED);
    EXPECT_EQ(pair.server.read().status, ZEL_INVALID_STATE);
}

TEST_P(SocketCalls, ClosingTheSocketSendsNothing) {
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    // Closing the handle adds no close notify to the transport. An end that wants its peer to be
    // told has to call ZEL_MISC_SEND_CLOSE first.
    EXPECT_EQ(pair.client.close(), ZEL_OK);
    EXPECT_TRUE(pair.toServer.empty());
}

TEST_P(SocketCalls, ATransportErrorKeepsTheConnectionUnlessToldOtherwise) {
    // Set for the servers alone, so that the same EIO has two outcomes: the client reports it and
    // carries on, while the server loses its connection.
    servers.set(ZEL_CC_MODE_CONTROL, ZEL_CC_MODE_ENFORCE_RIP_ON);
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    pair.toClient.beforeRead = pair.toServer.beforeRead = [] { return EIO; };
    EXPECT_EQ(pair.client.read().status, ZEL_ERROR_IO);
    // Just the client's direction is repaired. The server can still write, because its output goes
    // through toClient, but its own read below fails on toServer.
    pair.toClient.beforeRead = nullptr;
    EXPECT_EQ(pair.server.write("still there"), ZEL_OK);
    EXPECT_EQ(pair.client.read().data, "still there");

    EXPECT_EQ(pair.server.read().status, ZEL_ERROR_IO);
    EXPECT_EQ(pair.server.write("x"), ZEL_INVALID_STATE);
}

TEST_P(SocketCalls, AFailedHandshakeStaysFailed) {
    // The client is given a newly made root, which didn't issue the server's certificate, so the
    // handshake fails at the client with BadCertificate.
    clients.client(makeRoot()).set(ZEL_USE_IO_EVENTS_HANDSHAKE);
    ConnectionPair pair(clients, servers.set(ZEL_USE_IO_EVENTS_HANDSHAKE));
    const int status = pair.handshake().client;
    // An event means "call again" and isn't a failure, so both it and ZEL_OK have to be ruled out
    // before the calls below say anything about a failed handshake.
    ASSERT_TRUE(status != ZEL_OK && !isEvent(status)) << status;
    EXPECT_EQ(pair.client.init(), ZEL_INVALID_STATE);
    EXPECT_EQ(pair.client.read().status, ZEL_INVALID_STATE);
    EXPECT_EQ(pair.client.write("secret"), ZEL_INVALID_STATE);
    for (const int operation : {ZEL_MISC_REFRESH_KEYS, ZEL_MISC_RENEGOTIATE_NEW_SESSION, ZEL_MISC_SEND_CLOSE}) {
        EXPECT_EQ(pair.client.misc(operation), ZEL_INVALID_STATE);
    }
    // The alert can still be read after all the refused calls, and none of them replaced it.
    EXPECT_EQ(pair.client.alertSent(), toWire(Alert::BadCertificate));
}

TEST_P(SocketCalls, NothingIsSentOnAHandshakeThatBlocked) {
    // Tickets and post-handshake authentication are enabled so that a refusal below comes from the
    // unfinished handshake and not from a feature that is switched off.
    servers.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE).set(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE);
    clients.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE).set(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE);
    for (const int operation : {ZEL_MISC_REFRESH_KEYS, ZEL_MISC_RENEGOTIATE_NEW_SESSION, ZEL_MISC_SEND_SESSION_TICKET,
                                ZEL_MISC_REQUEST_CLIENT_CERT}) {
        ConnectionPair pair(clients, servers);
        // One init at each end leaves both partway through the handshake, each waiting for the
        // other. Every operation gets a new pair, so an earlier refusal can't influence it.
        ASSERT_EQ(pair.client.init(), ZEL_WOULD_BLOCK);
        ASSERT_EQ(pair.server.init(), ZEL_WOULD_BLOCK);
        EXPECT_EQ(pair.server.misc(operation), ZEL_INVALID_STATE) << operation;
        EXPECT_NE(pair.server.write("early"), ZEL_OK);
        EXPECT_EQ(pair.client.misc(operation), ZEL_INVALID_STATE) << operation;
    }
}

TEST_P(SocketCalls, WithoutTheMutexAFailingReadMayMeetOtherCalls) {
    clients.set(ZEL_USE_SOC_MUTEX, ZEL_USE_SOC_MUTEX_OFF);
    for (int round = 0; round < 10; ++round) {
        ConnectionPair pair(clients, servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        ASSERT_EQ(pair.server.misc(ZEL_MISC_SEND_CLOSE), ZEL_OK);
        // Polls an attribute until the query fails, which happens once the read below has met the
        // close notify and ended the connection. The thread is declared after the pair, so it is
        // joined before the pair is destroyed.
        const std::jthread other([&] {
            int version = 0;
            while (zel_attribute_get_enum(pair.client, ZEL_PROTOCOL_USED, &version) == ZEL_OK)
                std::this_thread::yield();
            EXPECT_EQ(pair.client.write("late"), ZEL_INVALID_STATE);
        });
        EXPECT_EQ(pair.client.read().status, ZEL_ERROR_SOCKET_CLOSED);
    }
}

TEST_P(SocketCalls, AnOperationFirstCompletesTheWaitingHandshake) {
    ConnectionPair pair(clients.set(ZEL_USE_IO_EVENTS_HANDSHAKE), servers.set(ZEL_USE_IO_EVENTS_HANDSHAKE));
    // With handshake events on, an unfinished handshake is something that a later call may
    // complete. Here misc takes the place of the client's init and alternates with the server's
    // until both succeed; in the blocked handshake above, without events, the same operation is
    // refused.
    ASSERT_EQ(pair.client.init(), ZEL_EVENT_IO_WANT_READ);
    EXPECT_EQ(pair.alternate([&] { return pair.client.misc(ZEL_MISC_SEND_CLOSE); }, [&] { return pair.server.init(); }),
              kSuccess);
    EXPECT_EQ(pair.server.read().status, ZEL_ERROR_SOCKET_CLOSED);
}

TEST_P(SocketCalls, SecondKeyIsSelectedOnlyIfItExists) {
    Environment withSecond;
    withSecond.server()
        .only(GetParam())
        .store(TestStore().addKey("first", sharedIdentity()).addKey("second", sharedIdentity(KeyKind::P256), false));
    // The environment without a second key answers with a label error, the other one with success.
    // Either way the connection has to go on working.
    for (Environment* environment : {&servers, &withSecond}) {
        ConnectionPair pair(clients, *environment);
        ASSERT_EQ(pair.handshake(), kSuccess);
        EXPECT_EQ(pair.server.misc(ZEL_MISC_SELECT_SECOND_KEY),
                  environment == &servers ? ZEL_ERROR_BAD_KEYFILE_LABEL : ZEL_OK);
        EXPECT_TRUE(pair.exchange());
    }
}

TEST(SocketOperations, SessionsCanBeFoundRemovedAndRenamed) {
    Environment clients, servers;
    ConnectionPair pair(clients.client().only(Protocol::Tls12), servers.server().only(Protocol::Tls12));
    ASSERT_EQ(pair.handshake(), kSuccess);
    // Kept for comparison: removing the session from the cache leaves the connection's ID alone,
    // while replacing the ID must change it.
    const std::string id = pair.server.get(ZEL_SID_VALUE);
    EXPECT_EQ(pair.server.misc(ZEL_MISC_CHECK_SESSION_CACHED), ZEL_OK);
    EXPECT_EQ(pair.server.misc(ZEL_MISC_UNCACHE_SESSION), ZEL_OK);
    EXPECT_EQ(pair.server.misc(ZEL_MISC_CHECK_SESSION_CACHED), ZEL_INVALID_SESSION);
    EXPECT_EQ(pair.server.get(ZEL_SID_VALUE), id);
    EXPECT_EQ(pair.server.misc(ZEL_MISC_REPLACE_SESSION_ID), ZEL_OK);
    EXPECT_NE(pair.server.get(ZEL_SID_VALUE), id);

    EXPECT_EQ(pair.client.misc(ZEL_MISC_CHECK_SESSION_CACHED), ZEL_OK);
    // On the client, a session whose ID was replaced is no longer found in the cache, although it
    // was a moment before.
    EXPECT_EQ(pair.client.misc(ZEL_MISC_REPLACE_SESSION_ID), ZEL_OK);
    EXPECT_EQ(pair.client.misc(ZEL_MISC_CHECK_SESSION_CACHED), ZEL_INVALID_SESSION);
}

TEST(SocketOperations, OwnCertificateIsValidated) {
    Environment environment;
    const Identity expired =
        sharedRoot().issue({.notBefore = -std::chrono::days(2), .notAfter = -std::chrono::days(1)});
    // The label set on the socket selects the certificate to be checked, so one unconnected socket
    // can go through a valid, an expired and an unknown one.
    Socket socket(environment.store(TestStore().addKey("good", sharedIdentity()).addKey("old", expired, false)));
    EXPECT_EQ(socket.set(ZEL_KEYRING_LABEL, "good").misc(ZEL_MISC_VALIDATE_OWN_CERT), ZEL_OK);
    EXPECT_EQ(socket.set(ZEL_KEYRING_LABEL, "old").misc(ZEL_MISC_VALIDATE_OWN_CERT), ZEL_ERROR_BAD_DATE);
    EXPECT_NE(socket.set(ZEL_KEYRING_LABEL, "none").misc(ZEL_MISC_VALIDATE_OWN_CERT), ZEL_OK);
}

TEST(SocketOperations, NoUsableVersionIsRefusedBeforeAnythingIsSent) {
    Environment clients, servers;
    // The client may use TLS 1.1 alone and its suite list for that version is "NONE", so init has
    // nothing to offer and must fail before a byte reaches the transport.
    ConnectionPair pair(clients.client().only(Protocol::Tls11).suites(Protocol::Tls11, "NONE"), servers.server());
    EXPECT_EQ(pair.client.init(), ZEL_ERROR_NO_CIPHERS);
    EXPECT_TRUE(pair.toServer.empty());
}

TEST(SocketOperations, AnOperationThatWaitedToWriteReportsHowItsFlushEnded) {
    Environment clients, servers;
    clients.client().only(Protocol::Tls13);
    servers.server().only(Protocol::Tls13).set(ZEL_USE_IO_EVENTS).set(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE);
    for (const int failure : {0, EPIPE}) {
        ConnectionPair pair(clients, servers);
        ASSERT_EQ(pair.handshake(), kSuccess);
        // EAGAIN holds back the ticket's record, so the operation stops with
        // ZEL_EVENT_IO_WANT_WRITE and its output pending. The next operation flushes that first:
        // with 0 the flush succeeds and the call returns ZEL_OK, with EPIPE it returns
        // ZEL_ERROR_IO.
        pair.toClient.beforeWrite = [] { return EAGAIN; };
        ASSERT_EQ(pair.server.misc(ZEL_MISC_SEND_SESSION_TICKET), ZEL_EVENT_IO_WANT_WRITE);
        pair.toClient.beforeWrite = [failure] { return failure; };
        EXPECT_EQ(pair.server.misc(ZEL_MISC_CHECK_SESSION_CACHED), failure ? ZEL_ERROR_IO : ZEL_OK) << failure;
    }
}

/// Two connected ends over real, blocking descriptors; the client has a thread waiting in a read.
class ThreadInTransport : public SocketCalls {
protected:
    // Connects both ends and returns once the reader is about to call recv. The server's init
    // needs its own thread, because each end blocks until the other answers. The assertions leave
    // this function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void connect() {
        const Listener listener;
        clientFd.emplace(connectTo(listener.port()));
        serverFd.emplace(listener.accept());
        client.emplace(clients, *clientFd);
        server.emplace(servers, *serverFd);
        zel_io_callbacks callbacks{noteAndReceive, nullptr, nullptr, nullptr, nullptr};
        client->set(ZEL_IO_CALLBACK, &callbacks);
        auto accepted = std::async(std::launch::async, [&] { return server->init(); });
        ASSERT_EQ(client->init(), ZEL_OK);
        ASSERT_EQ(accepted.get(), ZEL_OK);

        // The handshake went through noteAndReceive as well and left the flag true. It has to be
        // cleared before the reader starts: otherwise the wait below would return at once, and
        // clearing it later could wipe out the reader's own signal.
        receiving = false;
        // The thread gets a copy of the handle and so doesn't touch the Socket object, which the
        // test keeps using meanwhile.
        reader = std::async(std::launch::async, [handle = client->handle] {
            char byte;
            int count;
            return zel_secure_soc_read(handle, &byte, 1, &count);
        });
        receiving.wait(false);
    }

    // The callback is a plain function with no fixture to refer to, hence the static flag. The
    // flag is raised before recv, so the waiting test may resume slightly before the reader really
    // blocks.
    static int noteAndReceive(int fd, void* buffer, int length, void*) {
        receiving = true;
        receiving.notify_all();
        return static_cast<int>(recv(fd, buffer, length, 0));
    }

    static inline std::atomic<bool> receiving;
    // Members are destroyed in reverse order: the reader's future, which waits for its thread as
    // it comes from std::async, then the sockets, and last the descriptors they use.
    std::optional<Descriptor> clientFd, serverFd;
    std::optional<Socket> client, server;
    std::future<int> reader;
};

INSTANTIATE_TEST_SUITE_P(, ThreadInTransport, testing::Values(Protocol::Tls12, Protocol::Tls13),
                         [](const auto& info) { return nameOf(info.param); });

TEST_P(ThreadInTransport, AdmitsAWriterButNoSecondReader) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // The waiting thread occupies the reading side, so a second read or init is turned away at
    // once instead of queueing behind it.
    EXPECT_EQ(client->read().status, ZEL_INVALID_HANDLE);
    EXPECT_EQ(client->init(), ZEL_INVALID_HANDLE);
    // In TLS 1.2 new keys take another handshake, which has to read; in TLS 1.3 a key update is a
    // message that can simply be sent, so no refusal is expected there.
    if (!tls13()) {
        EXPECT_EQ(client->misc(ZEL_MISC_REFRESH_KEYS), ZEL_INVALID_HANDLE);
    }
    EXPECT_EQ(client->write("out"), ZEL_OK);
    EXPECT_EQ(server->read().data, "out");
    // One byte is what the reader asked for, so this ends its wait and lets the thread finish.
    EXPECT_EQ(server->write("!"), ZEL_OK);
    EXPECT_EQ(reader.get(), ZEL_OK);
}

TEST_P(ThreadInTransport, AConnectionDroppedUnderAWaitingReadOutlastsIt) {
    clients.set(ZEL_CC_MODE_CONTROL, ZEL_CC_MODE_ENFORCE_RIP_ON);
    ASSERT_NO_FATAL_FAILURE(connect());
    // With the sending half shut down, the next write fails while recv goes on waiting. The mode
    // set above makes that failure drop the connection under the reader, so what the reader still
    // uses has to last until the server's byte wakes it.
    shutdown(*clientFd, SHUT_WR);
    EXPECT_EQ(client->write("lost"), ZEL_ERROR_IO);
    EXPECT_EQ(server->write("!"), ZEL_OK);
    EXPECT_EQ(reader.get(), ZEL_INVALID_STATE);
    EXPECT_EQ(client->read().status, ZEL_INVALID_STATE);
    EXPECT_EQ(client->close(), ZEL_OK);
}

TEST_P(ThreadInTransport, MakesACloseTimeOut) {
    clients.set(ZEL_CLOSELOCK_TIMEOUT, tls13() ? -1 : 100);
    ASSERT_NO_FATAL_FAILURE(connect());
    // A close that times out must leave the connection intact: the server's byte still reaches the
    // reader, and the second close succeeds once that read is over.
    EXPECT_EQ(client->close(), ZEL_ERROR_TIMEOUT);
    EXPECT_EQ(server->write("!"), ZEL_OK);
    EXPECT_EQ(reader.get(), ZEL_OK);
    EXPECT_EQ(client->close(), ZEL_OK);
}

TEST_P(ThreadInTransport, MakesACloseWait) {
    ASSERT_NO_FATAL_FAILURE(connect());
    auto closer = std::async(std::launch::async, [&] { return client->close(); });
    // No timeout is set here, so the close is still waiting after 50 ms. The server's close notify
    // ends the read, and that lets the close finish.
    EXPECT_EQ(closer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(server->misc(ZEL_MISC_SEND_CLOSE), ZEL_OK);
    EXPECT_EQ(reader.get(), ZEL_ERROR_SOCKET_CLOSED);
    EXPECT_EQ(closer.get(), ZEL_OK);
}

TEST_P(ThreadInTransport, MakesACloseWaitForAWriterToo) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // Far more than the two ends' buffers hold while the server reads nothing.
    constexpr int kBufferSize = 64 << 10;
    setsockopt(*clientFd, SOL_SOCKET, SO_SNDBUF, &kBufferSize, sizeof kBufferSize);
    setsockopt(*serverFd, SOL_SOCKET, SO_RCVBUF, &kBufferSize, sizeof kBufferSize);
    // 1,048,576 bytes against buffers of 65,536 each. Even where the system doubles the requested
    // sizes, as Linux does, the two hold 262,144, a quarter of the data, so the write has to
    // block.
    const std::string data(1 << 20, 'd');
    auto writer = std::async(std::launch::async, [&] {
        int count = 0;
        return std::pair(zel_secure_soc_write(client->handle, data.data(), static_cast<int>(data.size()), &count),
                         count);
    });
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    auto closer =
        std::async(std::launch::async, [handle = client->handle]() mutable { return zel_secure_soc_close(&handle); });
    EXPECT_EQ(closer.wait_for(std::chrono::milliseconds(250)), std::future_status::timeout);

    // Emptying the transport lets the write complete in full. The reader still holds up the close,
    // until the close notify below ends its read as well.
    EXPECT_EQ(server->readExactly(data.size()).data.size(), data.size());
    EXPECT_EQ(writer.get(), std::pair(static_cast<int>(ZEL_OK), static_cast<int>(data.size())));
    EXPECT_EQ(server->misc(ZEL_MISC_SEND_CLOSE), ZEL_OK);
    EXPECT_EQ(reader.get(), ZEL_ERROR_SOCKET_CLOSED);
    EXPECT_EQ(closer.get(), ZEL_OK);
    // The close went through a copy, so the Socket still holds the old handle, which must not be
    // used again.
    client->handle = nullptr;
}

TEST_P(SocketCalls, ManyThreadsShareAnEnvironment) {
    // Both environments are initialized before the threads start, so the threads share finished
    // environments and create just their own pairs. The vector joins its threads at the end of the
    // test, before the fixture's environments are destroyed.
    ASSERT_EQ(clients.init(), ZEL_OK);
    ASSERT_EQ(servers.init(), ZEL_OK);
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                ConnectionPair pair(clients, servers);
                pair.client.set(ZEL_PEER_ID, "server");
                ASSERT_EQ(pair.handshake(), kSuccess);
                EXPECT_TRUE(pair.exchange());
            }
        });
    }
}

}  // namespace
}  // namespace zel::test
