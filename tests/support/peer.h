#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "support/handles.h"

// Other programs, and the loopback sockets that reach them. Every wait is bounded.

namespace zel::test {

/// A shell command that runs beside the test, and is killed with all its children at the end of its scope.
class Process {
public:
    explicit Process(const std::string& command);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    /// Feeds its standard input.
    void type(std::string_view text);
    void closeInput();
    /// Its standard output and error so far.
    std::string output() const;
    /// Waits until the output holds `text`; fails, showing the output, if the program ends or time runs out first.
    testing::AssertionResult prints(std::string_view text);
    /// Waits for its end, and gives the exit status; -1 if it was killed or time ran out.
    int wait();

private:
    bool ended();

    std::string outputFile_;
    pid_t pid_ = -1;
    int input_ = -1;
    int exitStatus_ = -1;
    bool ended_ = false;
};

/// Runs a command to its end, expecting success, and gives its output.
std::string runCommand(const std::string& command);

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ~Descriptor();

    operator int() const { return fd_; }
    void setNonBlocking() const;

private:
    int fd_;
};

/// A listening TCP socket on a free loopback port.
class Listener {
public:
    Listener();
    int port() const { return port_; }
    int descriptor() const { return socket_; }
    Descriptor accept() const;

private:
    Descriptor socket_;
    int port_ = 0;
};

sockaddr_in loopback(int port);
/// A loopback port, free for TCP and UDP, that no other test is given while this process lives.
int freePort();
/// Connects to a loopback port, waiting for its server to come up.
Descriptor connectTo(int port);
/// A UDP socket on a loopback port, 0 taking any, and connected to `peerPort` unless that is 0.
Descriptor udpSocket(int ownPort, int peerPort = 0);

/// Repeats a call on a non-blocking descriptor while it gives an event, waiting for the descriptor in between.
int pump(int fd, const std::function<int()>& call);

}  // namespace zel::test
