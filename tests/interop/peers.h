#pragma once

#include <functional>
#include <span>

#include "support/peer.h"

// Other implementations as peers. The servers present `identity`; the clients trust `sharedRoot()` alone, and fail if
// the server's chain does not validate. `options` go on the command line.

namespace zel::test {

/// These two send what is typed, and print what arrives.
std::string opensslServer(int port, const Identity& identity, const std::string& options = {});
std::string opensslClient(int port, const std::string& options = {});
/// The options that give an openssl command a key.
std::string opensslKey(const Identity& identity);

/// Echoes lines.
std::string gnutlsServer(int port, const Identity& identity, const std::string& priority,
                         const std::string& options = {});
/// Sends what is typed, and prints what arrives.
std::string gnutlsClient(int port, const std::string& priority, const std::string& options = {});
std::string gnutlsKey(const Identity& identity);

/// Makes a directory for the -d option of NSS's tools, with `sharedIdentity()` as "server" and its root.
std::string nssDatabase();

/// See Peer.java. The server requires a client certificate.
std::string javaPeer(const std::string& role, int port, const Identity& identity, const std::string& protocol,
                     int connections = 1);

/// Our end of a TCP connection with a peer.
struct Link {
    Link(Environment& environment, Descriptor descriptor) : fd(std::move(descriptor)), socket(environment, fd) {}

    Descriptor fd;
    Socket socket;
};

/// Lets `spoilArrivingRecords` reach `socket`, which must not have begun its handshake. One socket at a time.
void exposeArrivingRecords(Socket& socket);
/// Changes the bodies of the records that arrive until `change` says that it has done its work.
void spoilArrivingRecords(std::function<bool(std::span<uint8_t> body)> change);
/// A change that zeroes the `count` bytes that follow `marker`.
std::function<bool(std::span<uint8_t>)> zeroingAfter(Bytes marker, size_t count);

/// Sends a line each way: to and from a peer that is typed at, and through one that echoes.
testing::AssertionResult converses(Socket& socket, Process& peer, const std::string& word = "hello");
testing::AssertionResult isEchoed(Socket& socket, const std::string& word = "hello");

}  // namespace zel::test
