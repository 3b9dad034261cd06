/*
 * Runs shell commands beside a test and opens the loopback sockets that reach them. A command's
 * input comes through a pipe, while its output and errors go to one temporary file that is read
 * afresh on each look, so the test need not drain anything. Waiting means polling, either a
 * condition every 2 ms or a descriptor, for about a minute at most.
 */
#include "support/peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/base/clock.h"
#include "support/temp_dir.h"

namespace zel::test {
namespace {

constexpr int kPatienceMilliseconds = 60'000;

bool waitUntil(const std::function<bool()>& done) {
    const int64_t deadline = monotonicMilliseconds() + kPatienceMilliseconds;
    while (!done()) {
        if (monotonicMilliseconds() > deadline) return false;
        sleepMilliseconds(2);
    }
    return true;
}

bool ready(int fd, short events) {
    pollfd request{fd, events, 0};
    return poll(&request, 1, kPatienceMilliseconds) == 1;
}

template <class Address>
bool bindTo(int fd, const Address& address) {
    return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

Descriptor newSocket(int family, int type) {
    return Descriptor(socket(family, type | SOCK_CLOEXEC, 0));
}

void configureStream(int fd) {
    const int on = 1;
    // Blocking reads and writes fail after 60 seconds instead of hanging the test.
    const timeval limit{kPatienceMilliseconds / 1000, 0};
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace

Process::Process(const std::string& command) : outputFile_(temporaryPath(".out")) {
    // Writing to a program that has ended then fails with EPIPE, which `type` reports, instead of
    // killing the test.
    signal(SIGPIPE, SIG_IGN);
    int ends[2];
    // Without O_CLOEXEC another child could inherit the writing end, and this one would not see
    // the end of its input. The dup2 below clears the flag on the copy.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    const Descriptor childEnd(ends[0]);
    input_ = ends[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile_.c_str(), O_WRONLY | O_CREAT, 0600);
    // Runs after the open above, so both streams share one file and one offset and do not
    // overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The shell leads a group of its own, numbered by its pid, which lets the destructor kill what
    // it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const char* arguments[] = {"sh", "-c", command.c_str(), nullptr};
    const int error = posix_spawnp(&pid_, "sh", &actions, &attributes, const_cast<char**>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) throw std::runtime_error("cannot run " + command);
}

Process::~Process() {
    closeInput();
    kill(-pid_, SIGKILL);
    // A child that `ended` has already reaped cannot be waited for again.
    if (!ended_) waitpid(pid_, nullptr, 0);
}

void Process::type(std::string_view text) {
    EXPECT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size())) << output();
}

void Process::closeInput() {
    if (input_ >= 0) close(std::exchange(input_, -1));
}

std::string Process::output() const {
    return readFile(outputFile_);
}

bool Process::ended() {
    int status = 0;
    if (!ended_ && waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return ended_;
}

testing::AssertionResult Process::prints(std::string_view text) {
    const auto printed = [&] { return output().find(text) != std::string::npos; };
    waitUntil([&] { return printed() || ended(); });
    // Looks once more, because the text may have come between the last look and the end of the
    // program.
    if (printed()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no \"" << text << "\" in:\n" << output();
}

int Process::wait() {
    waitUntil([this] { return ended(); });
    return exitStatus_;
}

std::string runCommand(const std::string& command) {
    Process process(command);
    // A command that reads its input then sees the end of it at once.
    process.closeInput();
    EXPECT_EQ(process.wait(), 0) << command << '\n' << process.output();
    return process.output();
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) close(fd_);
}

void Descriptor::setNonBlocking() const {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

Listener::Listener() : socket_(newSocket(AF_INET, SOCK_STREAM)) {
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    EXPECT_TRUE(bindTo(socket_, address) && listen(socket_, SOMAXCONN) == 0 &&
                getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0);
    port_ = ntohs(address.sin_port);
}

Descriptor Listener::accept() const {
    Descriptor connection(ready(socket_, POLLIN) ? accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC) : -1);
    EXPECT_GE(connection, 0) << "nobody connected";
    configureStream(connection);
    return connection;
}

sockaddr_in loopback(int port) {
    return {AF_INET, htons(static_cast<uint16_t>(port)), {htonl(INADDR_LOOPBACK)}, {}};
}

int freePort() {
    // Below the range that the kernel hands out by itself. An abstract socket name reserves the number among tests.
    constexpr int kFirst = 20000;
    constexpr int kCount = 10000;
    // Held until the process exits; closing a descriptor would give its name up.
    static std::vector<Descriptor> reservations;
    for (int i = 0; i < kCount; ++i) {
        // Process 12345 starts at 22345 and wraps after 29999, so each port is tried once, and
        // processes running side by side begin at different ones.
        const int port = kFirst + (getpid() + i) % kCount;
        sockaddr_un name{AF_UNIX, {}};
        // The leading zero byte makes the name abstract: it exists in no directory, and goes away
        // with its socket.
        std::snprintf(name.sun_path + 1, sizeof name.sun_path - 1, "zelssl-test-port-%d", port);
        Descriptor reservation = newSocket(AF_UNIX, SOCK_DGRAM);
        // Both probe sockets are temporaries that close after this condition, leaving the port
        // free for the caller; only the name stays bound.
        if (bindTo(reservation, name) && bindTo(newSocket(AF_INET, SOCK_STREAM), loopback(port)) &&
            bindTo(newSocket(AF_INET, SOCK_DGRAM), loopback(port))) {
            reservations.push_back(std::move(reservation));
            return port;
        }
    }
    throw std::runtime_error("no free port");
}

Descriptor connectTo(int port) {
    Descriptor connection = newSocket(AF_INET, SOCK_STREAM);
    const sockaddr_in address = loopback(port);
    EXPECT_TRUE(waitUntil([&] {
        return connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    })) << "nobody listens on port "
        << port;
    configureStream(connection);
    return connection;
}

Descriptor udpSocket(int ownPort, int peerPort) {
    Descriptor fd = newSocket(AF_INET, SOCK_DGRAM);
    EXPECT_TRUE(bindTo(fd, loopback(ownPort))) << ownPort;
    if (peerPort != 0) {
        const sockaddr_in peer = loopback(peerPort);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer), 0) << peerPort;
    }
    return fd;
}

int pump(int fd, const std::function<int()>& call) {
    int status = call();
    while (isEvent(status)) {
        // On a timeout the event itself is returned, which tells the caller that the call did not
        // finish. Events other than these two repeat the call at once.
        if (status == ZEL_EVENT_IO_WANT_READ && !ready(fd, POLLIN)) break;
        if (status == ZEL_EVENT_IO_WANT_WRITE && !ready(fd, POLLOUT)) break;
        status = call();
    }
    return status;
}

}  // namespace zel::test
