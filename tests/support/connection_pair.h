#pragma once

#include <condition_variable>
#include <mutex>
#include <ostream>

#include "support/handles.h"
#include "support/pipe.h"

namespace zel::test {

/// A status from each end.
struct Outcome {
    int client = ZEL_OK;
    int server = ZEL_OK;

    bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Outcome& outcome);

inline constexpr Outcome kSuccess;

/// A client socket and a server socket, joined in memory; a DTLS socket sends one datagram per write over the same
/// pipes. Nothing ever hangs: inside `run` a read waits until data
/// comes or none can come any more, which it sees as the end of the stream; elsewhere it would block.
///
///     Environment clients, servers;
///     ConnectionPair pair(clients.client().only(Protocol::Tls12), servers.server().only(Protocol::Tls12));
///     pair.toClient.onMessage = dropping(HandshakeType::Certificate);
///     EXPECT_EQ(pair.handshake().client, ZEL_ERROR_BAD_MESSAGE);
class ConnectionPair {
public:
    ConnectionPair(Environment& clientEnvironment, Environment& serverEnvironment);

    /// Runs both handshakes: on a thread each, or by turns if both environments use handshake events.
    Outcome handshake();
    /// Runs the tasks at once, each on a thread of its own, over blocking pipes.
    void run(const std::vector<std::function<void()>>& tasks);
    /// Calls each function by turns, over pipes that do not block, until it gives something other than an event or a
    /// would-block, or nothing moves any more.
    Outcome alternate(const std::function<int()>& clientStep, const std::function<int()>& serverStep);

    /// The client asks for `operation`, and writes once that succeeds; gives its status and that of the server's
    /// read, which ends with the client's data.
    Outcome renegotiate(int operation = ZEL_MISC_RENEGOTIATE_NEW_SESSION);

    /// Sends `data` in each direction in turn, and checks that it arrives.
    testing::AssertionResult exchange(std::string_view data = "ping");

    Pipe toServer;
    Pipe toClient;
    Socket client;
    Socket server;

private:
    /// What a socket's callbacks get as user data.
    struct End {
        ConnectionPair* pair;
        Pipe* in;
        Pipe* out;
    };

    static int read(int fd, void* buffer, int length, void* userData);
    static int write(int fd, const void* buffer, int length, void* userData);
    static int readDatagram(void* connection, int fd, void* buffer, int length, void* userData);
    static int writeDatagram(zel_handle socket, int fd, const void* buffer, int length, void* userData);
    bool stalled() const;

    const bool eventDriven_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t running_ = 0;
    std::vector<const Pipe*> awaited_;
    uint64_t activity_ = 0;
};

}  // namespace zel::test
