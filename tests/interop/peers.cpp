/*
 * Builds the command lines that start OpenSSL, GnuTLS, NSS and Java programs as TLS peers, passes
 * lines between such a peer and our socket, and can damage bytes on their way in. The builders
 * return text for the caller to run, but the NSS helper runs its setup commands itself and returns
 * a directory. Damage goes through a read callback and one pending change kept at file level:
 * exposeArrivingRecords installs the callback and clears the change, so spoilArrivingRecords has
 * to come after it.
 */
#include "interop/peers.h"

#include <sys/socket.h>

#include "platform/base/text.h"

namespace zel::test {
namespace {

std::string rootFile() {
    return sharedRoot().certificateFile();
}

testing::AssertionResult sends(Socket& socket, const std::string& line) {
    const int status = socket.write(line);
    if (status == ZEL_OK) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "write gave " << zel_strerror(status);
}

testing::AssertionResult receives(Socket& socket, const std::string& line) {
    const Received received = socket.readExactly(line.size());
    if (received.status == ZEL_OK && received.data == line) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "read gave " << zel_strerror(received.status) << ": " << received.data;
}

// The pending change, shared by the sockets that have the callback; empty means that reads pass
// unaltered.
std::function<bool(std::span<uint8_t>)> spoil;

// The library asks for a record's header, then for its body, which is longer.
int spoilingRead(int fd, void* buffer, int length, void*) {
    const ssize_t got = recv(fd, buffer, static_cast<size_t>(length), 0);
    // The length asked for, not the length received, tells body from header, so part of a body is
    // offered too. Checking got first keeps an error's -1 from becoming a huge span size, and
    // checking spoil keeps an empty function from being called, which would throw.
    if (got > 0 && static_cast<size_t>(length) > kRecordHeaderLength && spoil &&
        spoil({static_cast<uint8_t*>(buffer), static_cast<size_t>(got)})) {
        spoil = nullptr;
    }
    return static_cast<int>(got);
}

}  // namespace

void exposeArrivingRecords(Socket& socket) {
    // Static, so that the address given to the socket stays valid after the return.
    static zel_io_callbacks spoiling{spoilingRead, nullptr, nullptr, nullptr, nullptr};
    spoil = nullptr;
    socket.set(ZEL_IO_CALLBACK, &spoiling);
}

void spoilArrivingRecords(std::function<bool(std::span<uint8_t> body)> change) {
    spoil = std::move(change);
}

std::function<bool(std::span<uint8_t>)> zeroingAfter(Bytes marker, size_t count) {
    // Copies marker and count, because the closure outlives this call.
    return [=](std::span<uint8_t> body) {
        const auto found = std::ranges::search(body, marker);
        // A marker that is absent, or has too few bytes after it in this body, leaves the body
        // untouched and the change pending. With 20 bytes and a marker ending at offset 14, a
        // count of 6 fits and 7 does not.
        if (found.empty() || static_cast<size_t>(body.end() - found.end()) < count) return false;
        std::fill_n(found.end(), count, 0);
        return true;
    };
}

std::string opensslKey(const Identity& identity) {
    return concat(" -cert ", identity.certificateFile(), " -key ", identity.keyFile(), ' ');
}

std::string opensslServer(int port, const Identity& identity, const std::string& options) {
    // stdbuf makes the output line-buffered, so that a printed line can be seen while the server
    // runs.
    return concat("stdbuf -oL openssl s_server -accept 127.0.0.1:", port, " -CAfile ", rootFile(), opensslKey(identity),
                  options);
}

std::string opensslClient(int port, const std::string& options) {
    return concat("openssl s_client -connect 127.0.0.1:", port, " -verify_return_error -CAfile ", rootFile(), ' ',
                  options);
}

std::string gnutlsKey(const Identity& identity) {
    return concat(" --x509certfile ", identity.chainFile(), " --x509keyfile ", identity.keyFile(), ' ');
}

std::string gnutlsServer(int port, const Identity& identity, const std::string& priority, const std::string& options) {
    return concat("gnutls-serv --echo --port ", port, " --priority ", priority, " --x509cafile ", rootFile(),
                  gnutlsKey(identity), options);
}

std::string gnutlsClient(int port, const std::string& priority, const std::string& options) {
    return concat("gnutls-cli --port ", port, " --priority ", priority, " --x509cafile ", rootFile(), ' ', options,
                  " 127.0.0.1");
}

std::string nssDatabase() {
    const std::string directory = temporaryPath();
    const Identity& identity = sharedIdentity();
    // The && chain stops at the first failure. The key goes in through a PKCS #12 file, whose
    // -name becomes the nickname that NSS tools select with -n.
    runCommand(concat("mkdir ", directory, " && cd ", directory, " && certutil -N -d . --empty-password",
                      " && certutil -A -d . -n root -t CT,, -i ", rootFile(),
                      " && openssl pkcs12 -export -name server -passout pass:x -out key.p12 -in ",
                      identity.certificateFile(), " -inkey ", identity.keyFile(), " && pk12util -d . -i key.p12 -W x"));
    return directory;
}

std::string javaPeer(const std::string& role, int port, const Identity& identity, const std::string& protocol,
                     int connections) {
    return concat("java -XX:TieredStopAtLevel=1 " ZELSSL_SOURCE_DIR "/tests/interop/Peer.java ", role, ' ', port, ' ',
                  protocol, ' ', connections, ' ', rootFile(), ' ', identity.chainFile(), ' ',
                  writeTemporaryFile(identity.privateKey));
}

// The peer must print our line before its own is typed, so a failure shows which direction broke.
testing::AssertionResult converses(Socket& socket, Process& peer, const std::string& word) {
    // The openssl commands take a line that starts with certain letters for an order.
    const std::string ours = "> " + word + "\n";
    const std::string theirs = "< " + word + "\n";
    if (auto sent = sends(socket, ours); !sent) return sent;
    if (auto printed = peer.prints(ours); !printed) return printed;
    peer.type(theirs);
    return receives(socket, theirs);
}

testing::AssertionResult isEchoed(Socket& socket, const std::string& word) {
    if (auto sent = sends(socket, word + "\n"); !sent) return sent;
    return receives(socket, word + "\n");
}

}  // namespace zel::test
